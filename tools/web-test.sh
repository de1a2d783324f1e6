#!/bin/sh
# Builds the browser version and checks it in headless Chromium: the menu drawn, a round by
# click, key and touch, pause on a hidden page, progress kept over a reload, the manifest
# and service worker, the page offline, and the bot's rounds against the desktop game of
# this same tree, line for line. Prints the page's size, start-up and frame-rate figures.
# The browser: $RINGMERGE_CHROMIUM, else chromium (or chromium-browser) on PATH.
# Screenshots go to build-web/.build/shots.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

tools/web.sh --no-serve

# The browser and the DevTools client (puppeteer-core from npm, pointed at that browser).
chromium=${RINGMERGE_CHROMIUM:-}
if [ -z "$chromium" ]; then
    chromium=$(command -v chromium || command -v chromium-browser || true)
fi
if [ -z "$chromium" ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends chromium
    chromium=$(command -v chromium)
fi
node_dir="$root/build-web/.build/node"
if [ ! -f "$node_dir/node_modules/puppeteer-core/package.json" ]; then
    command -v npm >/dev/null || {
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
    }
    mkdir -p "$node_dir"
    (cd "$node_dir" && npm install --no-audit --no-fund --loglevel=error puppeteer-core@24)
fi

# The desktop game of this tree, for the line-for-line comparison.
desk=${RINGMERGE_DESKTOP_BUILD:-build-test}
if [ ! -f "$desk/build.ninja" ]; then
    tools/deps.sh
    cmake -S . -B "$desk" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGMERGE_TESTS=OFF
fi
cmake --build "$desk" --target ringmerge
desk=$(cd "$desk" && pwd)
lines=$(mktemp)
play=$(mktemp -d)
trap 'rm -rf "$lines" "$play"' EXIT
"$desk/ringmerge" --headless --autoplay 20 --seed 5 --data-dir "$play" \
    --save-replays "$play/replays" 2>/dev/null >"$lines"

echo "web: checking the page in $("$chromium" --version 2>/dev/null | head -1)"
CHROMIUM="$chromium" PUPPETEER="$node_dir/node_modules/puppeteer-core" \
    SERVE="$root/tools/web-serve.py" DESKTOP="$desk/ringmerge" REPLAYS="$play/replays" \
    node web/test/check.mjs "$root/build-web" "$lines" "$root/build-web/.build/shots"
