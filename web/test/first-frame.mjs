// The page's first frame against the bare SDL2 page's, each the median of N fresh visits in
// headless Chromium. Usage: node first-frame.mjs PAGE_FOLDER [N]
// Environment: CHROMIUM, PUPPETEER, SERVE, as for check.mjs. Prints the figure; asserts nothing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [pageDir, runs = "7"] = process.argv.slice(2);
const puppeteer = (await import(path.join(process.env.PUPPETEER, "lib/esm/puppeteer/puppeteer-core.js"))).default;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

const ready = path.join(os.tmpdir(), "ringmerge-ff-port-" + process.pid);
const server = spawn("python3", [process.env.SERVE, pageDir, "0", "--ready-file", ready], { stdio: "inherit" });
for (let i = 0; i < 100 && !fs.existsSync(ready); ++i) await sleep(50);
const port = Number(fs.readFileSync(ready, "utf8"));
fs.rmSync(ready, { force: true });

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ringmerge-chromium-"));
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--use-angle=swiftshader",
              "--enable-unsafe-swiftshader"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true,
                                         userDataDir: profile, args });
async function firstFrame(q) {
  const c = await browser.createBrowserContext();
  const p = await c.newPage();
  await p.setViewport({ width: 540, height: 960, deviceScaleFactor: 1 });
  await p.goto(`http://127.0.0.1:${port}/${q}`);
  await p.waitForFunction(() => window.ringmerge && window.ringmerge.firstFrame !== null,
                          { timeout: 60000, polling: 20 });
  const t = await p.evaluate(() => window.ringmerge.firstFrame);
  await c.close();
  return t;
}
try {
  // In turns, so that a busy machine weighs on each page alike.
  const bare = [], game = [], intro = [];
  for (let i = 0; i < Number(runs); ++i) {
    bare.push(await firstFrame("bare/"));
    game.push(await firstFrame("?nointro=1&nosw=1"));
    intro.push(await firstFrame("?nosw=1"));
  }
  const b = median(bare), g = median(game);
  console.log(`  figure first frame of the menu: ${g.toFixed(0)} ms from navigation; bare SDL2 page ` +
              `${b.toFixed(0)} ms; ${(g / b).toFixed(2)}x (goal <= 1.5x); with the intro ` +
              `${median(intro).toFixed(0)} ms (median of ${runs})`);
} finally {
  await browser.close();
  server.kill("SIGTERM");
  fs.rmSync(profile, { recursive: true, force: true });
}
