// The page's checks in a real browser (headless Chromium through its DevTools protocol).
// Usage: node check.mjs PAGE_FOLDER DESKTOP_AUTOPLAY_LINES SHOTS_FOLDER
// Environment: CHROMIUM (the browser), PUPPETEER (puppeteer-core's folder), SERVE (the
// static server script), DESKTOP (the desktop game of the same tree). Prints figures; fails (exit 1) on the first broken check.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const [pageDir, desktopLines, shotsDir] = process.argv.slice(2);
const puppeteer = (await import(path.join(process.env.PUPPETEER, "lib/esm/puppeteer/puppeteer-core.js"))).default;
fs.mkdirSync(shotsDir, { recursive: true });

const W = 540, H = 960;  // the game's canvas
const CLASSIC = [270, 640];  // the CLASSIC button's centre, canvas pixels
const BOARD = [270, 430];
let failures = 0;

function ok(what) { console.log("  ok    " + what); }
function fail(what) { console.log("  FAIL  " + what); failures++; }
function check(cond, what) { (cond ? ok : fail)(what); return cond; }
function figure(what) { console.log("  figure " + what); }
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- the server: started here, so the offline check can stop it --------------------------
// It serves a copy of the page, so that a new build can be put in its place.
const served = fs.mkdtempSync(path.join(os.tmpdir(), "ringmerge-page-"));
for (const f of fs.readdirSync(pageDir))
  if (!f.startsWith(".")) fs.cpSync(path.join(pageDir, f), path.join(served, f), { recursive: true });
let server = null, port = 0;
async function startServer() {
  const ready = path.join(os.tmpdir(), "ringmerge-web-port-" + process.pid);
  fs.rmSync(ready, { force: true });
  server = spawn("python3", [process.env.SERVE, served, String(port), "--ready-file", ready],
                 { stdio: "inherit" });
  for (let i = 0; i < 100 && !fs.existsSync(ready); ++i) await sleep(50);
  port = Number(fs.readFileSync(ready, "utf8"));
}
async function stopServer() {
  if (!server) return;
  const gone = new Promise((r) => server.once("exit", r));
  server.kill("SIGTERM");
  await gone;
  server = null;
}
const url = (q = "") => `http://127.0.0.1:${port}/${q}`;

// --- the browser ---------------------------------------------------------------------------
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ringmerge-chromium-"));
const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--use-angle=swiftshader",
              "--enable-unsafe-swiftshader"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM, headless: true, userDataDir: profile, args,
  protocolTimeout: 600000,
});

// A page whose console is watched: anything at error level is a fault.
async function open(context, { phone = false } = {}) {
  const page = await context.newPage();
  if (phone)
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  else
    await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
  page.errors = [];
  page.lines = [];
  page.on("console", (m) => {
    const t = m.text();
    if (m.type() === "error") page.errors.push(t);
    if (t.startsWith("{")) page.lines.push(t);
  });
  page.on("pageerror", (e) => page.errors.push(String(e.message || e)));
  return page;
}

async function waitFirstFrame(page, timeout = 60000) {
  await page.waitForFunction(() => window.ringmerge && window.ringmerge.firstFrame !== null,
                             { timeout, polling: 50 });
  return page.evaluate(() => window.ringmerge.firstFrame);
}
const state = (page) => page.evaluate(() => window.ringmerge.state());
async function waitState(page, pred, timeout, what) {
  const until = Date.now() + timeout;
  let s = await state(page);
  while (!pred(s) && Date.now() < until) {
    await sleep(100);
    s = await state(page);
  }
  check(pred(s), what + " " + JSON.stringify(s));
  return s;
}

// Page coordinates of a point of the game's canvas.
async function at(page, [x, y]) {
  const r = await page.evaluate(() => {
    const b = document.getElementById("canvas").getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  return [r.x + x * r.w / W, r.y + y * r.h / H];
}

// Colours of the canvas in a screenshot, decoded by the browser itself: how many distinct
// ones, and how many pixels of a kind lie in a box (canvas pixels).
async function look(page, file, boxes) {
  const png = await page.screenshot({ path: path.join(shotsDir, file) });
  const b64 = Buffer.from(png).toString("base64");
  return page.evaluate(async (b64, boxes, W, H) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const b = document.getElementById("canvas").getBoundingClientRect();
    const k = img.width / innerWidth;  // screenshot pixels per CSS pixel
    const c = document.createElement("canvas");
    c.width = Math.round(b.width * k);
    c.height = Math.round(b.height * k);
    const g = c.getContext("2d");
    g.drawImage(img, b.left * k, b.top * k, b.width * k, b.height * k, 0, 0, c.width, c.height);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4) colours.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
    const kinds = {
      white: (r, g, bl) => r > 225 && g > 225 && bl > 225,
      orange: (r, g, bl) => r > 200 && g > 120 && g < 200 && bl < 110,
    };
    const counts = boxes.map(([kind, x0, y0, x1, y1]) => {
      let n = 0, all = 0;
      const sx = c.width / W, sy = c.height / H;
      for (let y = Math.floor(y0 * sy); y < y1 * sy; ++y)
        for (let x = Math.floor(x0 * sx); x < x1 * sx; ++x) {
          const i = (y * c.width + x) * 4;
          ++all;
          if (kinds[kind](d[i], d[i + 1], d[i + 2])) ++n;
        }
      return n / all;
    });
    return { colours: colours.size, counts };
  }, b64, boxes, W, H);
}

// The menu as the desktop draws it: the white "RING" over the orange "MERGE", in colour.
async function checkMenu(page, file, where) {
  const m = await look(page, file, [["white", 170, 110, 370, 170], ["orange", 130, 185, 410, 245],
                                    ["orange", 130, 110, 370, 170]]);
  check(m.colours > 60, `${where}: the menu is drawn in many colours (${m.colours})`);
  check(m.counts[0] > 0.2 && m.counts[1] > 0.2 && m.counts[2] < 0.02,
        `${where}: the title's pixels are where they belong (white ${m.counts[0].toFixed(2)}, ` +
        `orange ${m.counts[1].toFixed(2)}, orange over RING ${m.counts[2].toFixed(2)})`);
}

function noErrors(page, where) {
  check(page.errors.length === 0, `${where}: no console errors` +
        (page.errors.length ? ": " + page.errors.slice(0, 5).join(" | ") : ""));
}

// Fires until a shot lands: the launcher takes a few seconds to come in at a round's start.
async function fireUntilShot(page, fire, what) {
  const s0 = await state(page);
  let s = s0;
  for (let i = 0; i < 40 && s.shots <= s0.shots; ++i) {
    await fire();
    await sleep(300);
    s = await state(page);
  }
  check(s.shots > s0.shots, what + " " + JSON.stringify(s));
}

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

try {
  await startServer();

  // --- desktop: menu, a round, pause on hiding, progress kept --------------------------
  console.log("desktop viewport");
  const ctx = browser.defaultBrowserContext();
  let page = await open(ctx);
  // With this seed the pause panel's resume brings a video ad, which must play through
  // after the page was hidden and shown again.
  await page.goto(url("?nointro=1&seed=2"));
  await waitFirstFrame(page);
  await sleep(2500);  // the menu's entrance
  await checkMenu(page, "desktop-menu.png", "desktop");

  const soundState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ?
                                             Module.SDL2.audioContext.state : "none");
  const before = await soundState();
  await page.mouse.click(...(await at(page, CLASSIC)));
  await waitState(page, (s) => s.scene === "GameScene", 10000, "a click on CLASSIC starts a round");
  check((await soundState()) === "running", `sound runs after the first click (before it: ${before})`);
  await fireUntilShot(page, () => page.keyboard.press("Space"), "Space fires an orb");
  await look(page, "desktop-round.png", []);

  // The tab is hidden (phone locked, other tab): the round pauses.
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { get: () => true, configurable: true });
    Object.defineProperty(document, "visibilityState", { get: () => "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await waitState(page, (s) => s.paused === true, 5000, "a hidden page pauses the round");
  await page.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await page.keyboard.press("Escape");
  await waitState(page, (s) => s.paused === false, 5000, "Esc resumes it");

  // Fire until the round ends; the game over screen stores the round.
  for (let i = 0; i < 400 && (await state(page)).scene === "GameScene"; ++i) {
    await page.keyboard.press("Space");
    await sleep(250);
  }
  const over = await waitState(page, (s) => s.scene === "GameOver" && s.playcount >= 1, 20000,
                               "the round ends on the game over screen and counts");
  await sleep(2500);  // the level bar fills
  await look(page, "desktop-gameover.png", []);
  // The page's settings file is the desktop's: the desktop game reads it as its own.
  const dat = await page.evaluate(() => Array.from(FS.readFile("/ringmerge/settings.dat")));
  const deskDir = fs.mkdtempSync(path.join(os.tmpdir(), "ringmerge-settings-"));
  fs.writeFileSync(path.join(deskDir, "settings.dat"), Buffer.from(dat));
  const printed = spawnSync(process.env.DESKTOP, ["--print-settings", "--data-dir", deskDir],
                            { encoding: "utf8" });
  fs.rmSync(deskDir, { recursive: true, force: true });
  const count = /"playcount": (\d+)/.exec(printed.stdout || "");
  check(printed.status === 0 && count && Number(count[1]) === over.playcount,
        `the desktop game reads the page's settings.dat (play count ${count ? count[1] : "?"})`);
  noErrors(page, "desktop");
  await page.reload();
  await waitFirstFrame(page);
  await waitState(page, (s) => s.playcount === over.playcount, 5000,
                  "a reload keeps the play count (" + over.playcount + ")");

  // --- installable: manifest and service worker ----------------------------------------
  const inst = await page.evaluate(async () => {
    const m = await (await fetch("manifest.webmanifest")).json();
    const icons = await Promise.all(m.icons.map(async (i) => {
      const r = await fetch(i.src);
      const img = new Image();
      img.src = URL.createObjectURL(await r.blob());
      await img.decode();
      return img.width + "x" + img.height === i.sizes;
    }));
    const reg = await navigator.serviceWorker.ready;
    return { name: m.name, display: m.display, orientation: m.orientation, start: m.start_url,
             icons: icons.every(Boolean) && icons.length >= 2, sw: reg.active && reg.active.state,
             controlled: !!navigator.serviceWorker.controller };
  });
  check(inst.name === "RingMerge" && inst.display === "standalone" && inst.orientation === "portrait" &&
        inst.start && inst.icons, "the manifest parses, with its icons: " + JSON.stringify(inst));
  check(inst.sw === "activated" && inst.controlled, "the service worker is active and controls the page");
  await page.close();

  // --- phone: touch and a phone's viewport ----------------------------------------------
  console.log("phone viewport (390x844, touch)");
  const phoneCtx = await browser.createBrowserContext();
  page = await open(phoneCtx, { phone: true });
  await page.goto(url("?nointro=1&nosw=1"));
  await waitFirstFrame(page);
  await sleep(2500);
  await checkMenu(page, "phone-menu.png", "phone");
  const scroll = await page.evaluate(() => ({
    scroll: document.scrollingElement.scrollHeight - innerHeight,
    canvas: (() => { const b = document.getElementById("canvas").getBoundingClientRect();
                     return [b.width, b.height, b.left, b.top]; })(),
  }));
  check(scroll.scroll <= 0 && Math.abs(scroll.canvas[0] / scroll.canvas[1] - 9 / 16) < 0.01 &&
        scroll.canvas[0] >= 388, "the canvas fills the phone's width in the game's proportions, no scroll " +
        JSON.stringify(scroll));
  await page.touchscreen.tap(...(await at(page, CLASSIC)));
  await waitState(page, (s) => s.scene === "GameScene", 10000, "a tap on CLASSIC starts a round");
  const board = await at(page, BOARD);
  await fireUntilShot(page, () => page.touchscreen.tap(...board), "a tap on the board fires an orb");
  await look(page, "phone-round.png", []);
  noErrors(page, "phone");
  await phoneCtx.close();

  // --- recording: a second round at the best score is recorded by the browser --------------
  console.log("recording");
  const recCtx = await browser.createBrowserContext();
  page = await open(recCtx);
  await page.goto(url("?nointro=1&nosw=1&seed=3"));
  await waitFirstFrame(page);
  await sleep(2500);
  await page.mouse.click(...(await at(page, [65, 65])));  // the menu's video switch
  await sleep(500);
  await page.mouse.click(...(await at(page, CLASSIC)));
  // A first round left alone scores nothing, so the next one is at the best score at once.
  await waitState(page, (s) => s.scene === "GameOver", 90000, "a round left alone ends");
  await sleep(3000);
  await page.mouse.click(...(await at(page, [270, 740])));  // play again
  await waitState(page, (s) => s.scene === "GameScene", 10000, "a second round starts");
  for (let i = 0; i < 400 && (await state(page)).scene === "GameScene"; ++i) {
    await page.keyboard.press("Space");
    await sleep(250);
  }
  await page.waitForFunction(() => Module.ringmergeClip, { timeout: 30000, polling: 200 })
    .catch(() => {});
  const clip = await page.evaluate(() => Module.ringmergeClip || null);
  check(clip && clip.size > 10000 && /^video\/(mp4|webm)/.test(clip.type),
        "the round is recorded by the browser: " + JSON.stringify(clip));
  await sleep(2000);
  await look(page, "desktop-sharing.png", []);
  noErrors(page, "recording");
  await recCtx.close();

  // --- a browser that keeps nothing (private mode): the game plays on and says so once ---
  console.log("storage refused");
  const privCtx = await browser.createBrowserContext();
  page = await open(privCtx);
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, "indexedDB", { value: undefined, configurable: true });
  });
  await page.goto(url("?nointro=1&nosw=1"));
  await waitFirstFrame(page);
  const note = await page.evaluate(() => {
    const n = document.getElementById("note");
    return n.style.display === "block" ? n.textContent : "";
  });
  check(/progress will not be kept/.test(note), "the page says progress will not be kept: " + note);
  await sleep(2500);  // the menu's entrance
  await page.mouse.click(...(await at(page, CLASSIC)));
  await waitState(page, (s) => s.scene === "GameScene", 10000, "the game plays on from memory");
  noErrors(page, "storage refused");
  await privCtx.close();

  // --- the same game, bit for bit ---------------------------------------------------------
  console.log("autoplay against the desktop");
  const autoCtx = await browser.createBrowserContext();
  page = await open(autoCtx);
  const want = fs.readFileSync(desktopLines, "utf8").split("\n").filter((l) => l.startsWith("{"));
  const t0 = Date.now();
  await page.goto(url("?autoplay=20&seed=5&nosw=1"));
  await page.waitForFunction(() => window.ringmerge && window.ringmerge.ended, { timeout: 900000, polling: 200 });
  figure(`autoplay: 20 rounds in ${((Date.now() - t0) / 1000).toFixed(1)} s in the browser`);
  const same = page.lines.length === want.length && page.lines.every((l, i) => l === want[i]);
  if (!same) {
    for (let i = 0; i < Math.max(want.length, page.lines.length); ++i)
      if (want[i] !== page.lines[i]) {
        console.log(`    line ${i + 1}\n      desktop: ${want[i]}\n      browser: ${page.lines[i]}`);
        break;
      }
  }
  check(same, `?autoplay=20&seed=5 prints exactly the desktop's ${want.length} lines`);
  noErrors(page, "autoplay");
  await autoCtx.close();

  // --- the desktop's replays proved in the page --------------------------------------------
  if (process.env.REPLAYS) {
    console.log("replays proved in the page");
    for (let n = 1; n <= 5; ++n) {
      const file = path.join(process.env.REPLAYS, `round-${String(n).padStart(4, "0")}.replay`);
      const text = fs.readFileSync(file, "utf8").trim();
      const ctx = await browser.createBrowserContext();
      page = await open(ctx);
      await page.goto(url(`?nosw=1#replay=${text}&verify=1`));
      const t1 = Date.now();
      while (page.lines.length === 0 && Date.now() - t1 < 60000) await sleep(100);
      const desktop = want[n - 1].replace(/^\{"round":\d+,/, "{");
      check(page.lines[0] === desktop,
            `#replay= of round ${n} proves in the page as on the desktop` +
            (page.lines[0] === desktop ? "" : `\n      desktop: ${desktop}\n      browser: ${page.lines[0]}`));
      noErrors(page, `replay ${n}`);
      await ctx.close();
    }
  }

  // --- figures ------------------------------------------------------------------------------
  console.log("figures");
  const build = fs.readdirSync(served).find((f) => f.startsWith("b-"));
  let raw = 0, gz = 0;
  for (const f of ["index.html", `${build}/ringmerge.js`, `${build}/ringmerge.wasm`, `${build}/ringmerge.data`]) {
    const bytes = fs.readFileSync(path.join(served, f));
    raw += bytes.length;
    gz += zlib.gzipSync(bytes, { level: 9 }).length;
    figure(`${f}: ${(bytes.length / 1e6).toFixed(2)} MB, ${(zlib.gzipSync(bytes, { level: 9 }).length / 1e6).toFixed(2)} MB gzip`);
  }
  figure(`download: ${(raw / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzip-compressed (goal <= 6 MB)`);

  const firstFrame = async (q) => {
    const times = [];
    for (let i = 0; i < 3; ++i) {
      const c = await browser.createBrowserContext();
      const p = await open(c);
      await p.goto(url(q));
      times.push(await waitFirstFrame(p));
      await c.close();
    }
    return median(times);
  };
  const game = await firstFrame("?nointro=1&nosw=1"), bare = await firstFrame("bare/");
  figure(`first frame of the menu: ${game.toFixed(0)} ms from navigation; bare SDL2 page ` +
         `${bare.toFixed(0)} ms; ${(game / bare).toFixed(2)}x (goal <= 1.5x)`);

  // A watched bot round: frame rate while the board is full and merges cascade.
  const fpsCtx = await browser.createBrowserContext();
  page = await open(fpsCtx);
  await page.goto(url("?autoplay=1&seed=5&watch=1&nointro=1&nosw=1"));
  await waitFirstFrame(page);
  await page.evaluate(() => {
    window.fpsLog = [];
    let frames = 0, since = performance.now();
    const tick = (now) => {
      ++frames;
      if (now - since >= 1000) {
        window.fpsLog.push({ fps: frames * 1000 / (now - since), s: window.ringmerge.state() });
        frames = 0;
        since = now;
      }
      if (!window.ringmerge.ended) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.waitForFunction(() => window.ringmerge.ended || window.fpsLog.length >= 150,
                             { timeout: 300000, polling: 500 });
  const log = await page.evaluate(() => window.fpsLog);
  const inRound = log.filter((e) => e.s.scene === "GameScene");
  const full = inRound.filter((e) => e.s.filled >= 15);
  const all = inRound.map((e) => e.fps);
  if (all.length)
    figure(`frames per second in a watched round: median ${median(all).toFixed(1)}, lowest ` +
           `${Math.min(...all).toFixed(1)} over ${all.length} s`);
  if (full.length)
    figure(`frames per second with 15 or more of 19 slots filled (cascades running): median ` +
           `${median(full.map((e) => e.fps)).toFixed(1)}, lowest ${Math.min(...full.map((e) => e.fps)).toFixed(1)} over ${full.length} s`);
  noErrors(page, "watched round");
  await fpsCtx.close();

  // --- a new build: played at the next visit, its files alone ------------------------------
  console.log("a new build");
  page = await open(ctx);
  await page.goto(url("?nointro=1"));
  await waitFirstFrame(page);
  const oldBuild = fs.readdirSync(served).find((f) => f.startsWith("b-"));
  const newBuild = oldBuild + "n";
  fs.renameSync(path.join(served, oldBuild), path.join(served, newBuild));
  for (const f of ["index.html", "sw.js"]) {
    const p = path.join(served, f);
    fs.writeFileSync(p, fs.readFileSync(p, "utf8").split(oldBuild).join(newBuild));
  }
  await page.reload();
  await waitFirstFrame(page);
  let swap = null;
  for (let i = 0; i < 100; ++i) {
    swap = await page.evaluate(async () => ({
      caches: (await caches.keys()).filter((k) => k.startsWith("ringmerge-")),
      loaded: performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname)
        .filter((p) => /\/b-[^/]+\//.test(p)),
    }));
    if (swap.caches.length === 1 && swap.caches[0] === "ringmerge-" + newBuild) break;
    await sleep(200);
  }
  check(swap.caches.length === 1 && swap.caches[0] === "ringmerge-" + newBuild,
        "the next visit caches the new build in place of the old: " + swap.caches.join(", "));
  check(swap.loaded.length >= 3 && swap.loaded.every((p) => p.startsWith("/" + newBuild + "/")),
        "and loads only the new build's files: " + swap.loaded.join(", "));
  noErrors(page, "new build");

  // --- offline: the server is gone, the page still opens from its cache -------------------
  console.log("offline");
  await stopServer();
  await page.reload();
  await waitFirstFrame(page);
  await sleep(2500);
  await checkMenu(page, "offline-menu.png", "offline");
  noErrors(page, "offline");
} catch (e) {
  fail("the checks stopped: " + (e.stack || e));
} finally {
  await browser.close();
  await stopServer();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(served, { recursive: true, force: true });
}
console.log(failures ? `web checks: ${failures} failed` : "web checks passed");
process.exit(failures ? 1 : 0);
