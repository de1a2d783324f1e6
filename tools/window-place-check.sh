#!/bin/sh
# Starts the game three times in a window under a window manager with title bars (twm, on
# Xvfb) and checks that each start saves the place it opened at: the window must not creep.
# Usage: tools/window-place-check.sh [game]   (default build-test/ringmerge)
set -e
case "$1" in
    -h | --help)
        echo "usage: tools/window-place-check.sh [game]   (default build-test/ringmerge)"
        exit 0
        ;;
esac
game=${1:-build-test/ringmerge}
"$(dirname "$0")/deps.sh" xvfb twm

tmp=$(mktemp -d)
xvfb=
wm=
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
. "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$tmp" window-place-check
# Title bars on (twm's default), windows where they ask to be, the one core font Xvfb has.
printf 'RandomPlacement\nUsePPosition "on"\n' >"$tmp/twmrc"
for f in TitleFont ResizeFont MenuFont IconFont IconManagerFont; do
    echo "$f \"fixed\"" >>"$tmp/twmrc"
done
twm -display "$DISPLAY" -f "$tmp/twmrc" >/dev/null 2>&1 &
wm=$!
sleep 1

mkdir "$tmp/data"
printf '{"window": {"width": 400, "height": 700, "x": 200, "y": 100}}\n' >"$tmp/data/preferences.json"
for run in 1 2 3; do
    # SIGTERM is the window closed: the game quits as from its window and saves its place.
    SDL_AUDIODRIVER=dummy timeout -s TERM 3 "$game" --data-dir "$tmp/data" --no-intro \
        --log "$tmp/log-$run" >/dev/null 2>&1 || true
    if ! grep -q "First frame presented" "$tmp/log-$run"; then
        echo "window-place-check: start $run showed no window:" >&2
        cat "$tmp/log-$run" >&2
        exit 1
    fi
    place=$(tr -d ' \n' <"$tmp/data/preferences.json" |
        sed -n 's/.*"x":\(-*[0-9]*\).*"y":\(-*[0-9]*\).*/\1,\2/p')
    if [ "$place" != "200,100" ]; then
        echo "window-place-check: after start $run the window was saved at '$place', not 200,100" >&2
        exit 1
    fi
done
echo "window-place-check: three starts under twm, the window stayed at 200,100"
