#!/bin/sh
# F11 where the desktop does not grant full screen (Xvfb without a window manager): the window
# keeps its size, the game is laid out for that size and not for the screen's, and the log says
# the switch was refused.
# Usage: tools/fullscreen-check.sh [path/to/ringmerge]   (default build-test/ringmerge)
set -e
case ${1:-} in
    -h | --help)
        echo "usage: tools/fullscreen-check.sh [path/to/ringmerge]"
        exit 0
        ;;
esac
cd "$(dirname "$0")/.."
game=${1:-build-test/ringmerge}
tools/deps.sh xvfb xdotool x11-utils

tmp=$(mktemp -d)
pid=
xvfb=
trap 'kill $pid $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
. tools/lib/xvfb.sh
start_xvfb "$tmp" fullscreen

SDL_AUDIODRIVER=dummy "$game" --data-dir "$tmp/data" --no-intro --window 540x960 \
    --log "$tmp/log" 2>"$tmp/err" &
pid=$!
window=$(timeout 30 xdotool search --sync --pid $pid | head -n 1)
sleep 3  # the menu is in
xdotool key --window "$window" F11
sleep 2
size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
got=$(size)
if [ "$got" != 540x960 ] || ! grep -q "did not make the window full screen" "$tmp/log"; then
    echo "fullscreen: after F11 the window is $got; its log:" >&2
    cat "$tmp/log" >&2
    exit 1
fi
echo "fullscreen: F11 refused without a window manager, the game stays laid out for its window"
