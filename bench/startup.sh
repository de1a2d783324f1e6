#!/bin/sh
# Start-up to the first presented frame: the game against a bare SDL2 program that initialises
# video, SDL_ttf and SDL_mixer and presents one frame. Both run in turn under one Xvfb, timed
# from process creation to a marker line each writes at its first present; with a sound device
# (SDL's dummy driver) and without one (ALSA with no cards). Prints the medians and the ratio.
# Usage: bench/startup.sh [runs]    (default 15 of each, after one warm-up)
set -e
cd "$(dirname "$0")/.."
runs=${1:-15}
case $runs in '' | *[!0-9]* | 0) echo "usage: bench/startup.sh [runs]" >&2; exit 2 ;; esac

tools/deps.sh xvfb
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF >/dev/null
cmake --build build-release --target ringmerge ringmerge_bare ringmerge_bench
bin=build-release

tmp=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
waited=0
while [ ! -s "$tmp/display" ]; do
    if [ $waited -ge 100 ] || ! kill -0 $xvfb 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
: >"$tmp/alsa.conf"  # no cards, no default device

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

once() {  # once bare|game: one start-up, in ms, on stdout
    case $1 in
        bare) set -- "$bin/ringmerge_bare" ;;
        game) set -- "$bin/ringmerge" --data-dir "$tmp/data" ;;
    esac
    "$bin/ringmerge_bench" --first-frame "$@"
}

measure() {  # measure LABEL: runs of each in turn, then one line of figures
    once bare >/dev/null
    once game >/dev/null
    : >"$tmp/bare"
    : >"$tmp/game"
    i=0
    while [ $i -lt "$runs" ]; do
        once bare >>"$tmp/bare"
        once game >>"$tmp/game"
        i=$((i + 1))
    done
    bare=$(median "$tmp/bare")
    game=$(median "$tmp/game")
    awk -v l="$1" -v b="$bare" -v g="$game" \
        'BEGIN { printf "  %-26s bare %7.1f ms   game %7.1f ms   ratio %.2f\n", l, b, g, g / b }'
}

echo "Start-up to the first presented frame, median of $runs runs each (Xvfb $DISPLAY):"
export SDL_AUDIODRIVER=dummy
measure "sound device (SDL dummy)"
export SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/alsa.conf"
measure "no sound device (ALSA)"
