#!/bin/sh
# Start-up and rest, each figure beside its bare SDL2 reference, the figure before and the goal.
# Start-up to the first presented frame: the game against bench/bare.cpp, which initialises
# video, SDL_ttf and SDL_mixer and presents one frame, opening its window and renderer with the
# same flags and hints as the game (resizable, high-DPI, accelerated with vsync, else software),
# so the two are comparable. Both run in turn under one Xvfb, timed from process creation to a
# marker line each writes at its first present; with a sound device (SDL's dummy driver) and
# without one (ALSA with no cards), with the intro and with --no-intro; with the peak memory
# at that frame. Then the menu at rest against the bare program presenting 60 frames a second
# paced the same way (both through SDL's software renderer, as Xvfb has no GPU), and the
# game's CPU while its window is unmapped (hidden), and minimised by a window manager (twm).
# Then the menu at rest against the bare program drawing a comparable still scene whole every
# frame (a glow, 40 anti-aliased discs, a few labels), on the renderer SDL picks itself
# (OpenGL, Mesa's software GL under Xvfb) and on SDL's software renderer: CPU of a core, the
# median of three turns each.
# Last, a windowed session of the menu at rest and three bot rounds with their game-over
# screens: the longest frame and the frame rate.
# Usage: bench/startup.sh [runs]    (default 15 of each, after one warm-up)
#        bench/startup.sh --rest    (only the menu at rest against the still scene)
set -e
case "$1" in
    -h | --help) echo "usage: bench/startup.sh [runs]    (default 15 of each)"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
only_rest=
if [ "$1" = --rest ]; then only_rest=1; shift; fi
runs=${1:-15}
case $runs in '' | *[!0-9]* | 0) echo "usage: bench/startup.sh [runs] | --rest" >&2; exit 2 ;; esac

tools/deps.sh xvfb xdotool twm
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF >/dev/null
cmake --build build-release --target ringmerge ringmerge_bare ringmerge_bench
bin=build-release

tmp=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
. tools/lib/xvfb.sh
start_xvfb "$tmp" startup
: >"$tmp/alsa.conf"  # no cards, no default device

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

once() {  # once bare|intro|nointro: one start-up, "ms peak-MiB" on stdout
    case $1 in
        bare) set -- "$bin/ringmerge_bare" ;;
        intro) set -- "$bin/ringmerge" --data-dir "$tmp/data" --log - ;;
        nointro) set -- "$bin/ringmerge" --data-dir "$tmp/data" --no-intro --log - ;;
    esac
    "$bin/ringmerge_bench" --first-frame "$@"
}

measure() {  # measure LABEL: runs of each in turn, then lines of figures
    for k in bare intro nointro; do once $k >/dev/null; : >"$tmp/$k"; : >"$tmp/$k.mem"; done
    i=0
    while [ $i -lt "$runs" ]; do
        for k in bare intro nointro; do
            once $k >"$tmp/one"
            cut -d' ' -f1 "$tmp/one" >>"$tmp/$k"
            cut -d' ' -f2 "$tmp/one" >>"$tmp/$k.mem"
        done
        i=$((i + 1))
    done
    bare=$(median "$tmp/bare")
    bmem=$(median "$tmp/bare.mem")
    echo "  $1"
    for k in intro nointro; do
        game=$(median "$tmp/$k")
        gmem=$(median "$tmp/$k.mem")
        awk -v l="$k" -v b="$bare" -v g="$game" -v bm="$bmem" -v gm="$gmem" 'BEGIN {
            printf "    %-8s bare %6.1f ms  game %6.1f ms  ratio %.2f (before 1.8-1.9, goal <= 1.2)", l, b, g, g / b
            printf "   peak memory bare %.1f MiB  game %.1f MiB (+%.1f; before +31)\n", bm, gm, gm - bm }'
    done
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # user + system, in clock ticks
core_while() {  # core_while PID XDOTOOL-COMMAND: the share of a core PID takes after it
    window=$(xdotool search --pid "$1" 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        echo "no window found"
        return
    fi
    xdotool "$2" "$window"
    sleep 1
    t0=$(ticks "$1")
    sleep $rest
    t1=$(ticks "$1")
    awk -v t=$((t1 - t0)) -v hz="$hz" -v s=$rest \
        'BEGIN { printf "%.2f %% of a core (before about 100 %%, goal <= 1 %%)", 100 * t / hz / s }'
}
hz=$(getconf CLK_TCK)
rest=8

cpu_of() {  # cpu_of COMMAND...: clock ticks it takes from 3 s after its start, for $rest s
    "$@" 2>/dev/null &
    pid=$!
    sleep 3  # the game's menu in, and its backdrop faded in
    t0=$(ticks $pid)
    sleep $rest
    ticks $pid | awk -v t0="$t0" '{ print $1 - t0 }'
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
}
still_scene() {  # still_scene LABEL: the menu at rest against the bare still scene, in turns
    : >"$tmp/still.bare"
    : >"$tmp/still.game"
    for i in 1 2 3; do
        cpu_of "$bin/ringmerge_bare" --still $((rest + 5)) >>"$tmp/still.bare"
        cpu_of "$bin/ringmerge" --data-dir "$tmp/data" --no-intro >>"$tmp/still.game"
    done
    awk -v l="$1" -v b="$(median "$tmp/still.bare")" -v g="$(median "$tmp/still.game")" \
        -v hz="$hz" -v s=$rest 'BEGIN {
        printf "  %-26s still scene %3.0f %%  menu %3.0f %% of a core  ratio %.2f (before 1.22-1.40, goal <= 1.1)\n",
            l, 100 * b / hz / s, 100 * g / hz / s, g / b }'
}
rest_figures() {
    export SDL_AUDIODRIVER=dummy
    echo "Menu at rest against a bare SDL2 loop drawing a still scene whole, ${rest} s each, median of 3:"
    unset SDL_RENDER_DRIVER
    renderer=$(SDL_AUDIODRIVER=dummy "$bin/ringmerge" --data-dir "$tmp/data" --no-intro --log "$tmp/renderer.log" >/dev/null 2>&1 &
        pid=$!; sleep 2; kill $pid; wait $pid 2>/dev/null
        sed -n 's/^Renderer: [^ ]* \/ //p' "$tmp/renderer.log" | head -n 1)
    still_scene "default (${renderer:-unknown})"
    export SDL_RENDER_DRIVER=software
    still_scene "software"
    unset SDL_RENDER_DRIVER
}
if [ -n "$only_rest" ]; then
    rest_figures
    exit 0
fi

echo "Start-up to the first presented frame, median of $runs runs each (Xvfb $DISPLAY):"
export SDL_AUDIODRIVER=dummy
measure "sound device (SDL dummy)"
export SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/alsa.conf"
measure "no sound device (ALSA)"
export SDL_AUDIODRIVER=dummy
unset ALSA_CONFIG_PATH

export SDL_RENDER_DRIVER=software
"$bin/ringmerge_bare" --loop $((rest + 3)) 2>/dev/null &
bare=$!
sleep 2
b0=$(ticks $bare)
sleep $rest
b1=$(ticks $bare)
wait $bare
"$bin/ringmerge" --data-dir "$tmp/data" --no-intro 2>/dev/null &
game=$!
sleep 4  # in, and the backdrop faded in
g0=$(ticks $game)
sleep $rest
g1=$(ticks $game)
hidden=$(core_while "$game" windowunmap)
kill $game
wait $game 2>/dev/null || true
# Minimised, as a player does it: under a window manager (twm), which iconifies the window.
# No placing by hand, and the one core font Xvfb has.
printf 'RandomPlacement\nUsePPosition "on"\nNoTitle\n' >"$tmp/twmrc"
for f in TitleFont ResizeFont MenuFont IconFont IconManagerFont; do
    echo "$f \"fixed\"" >>"$tmp/twmrc"
done
twm -display "$DISPLAY" -f "$tmp/twmrc" >/dev/null 2>&1 &
wm=$!
sleep 1
"$bin/ringmerge" --data-dir "$tmp/data" --no-intro 2>/dev/null &
game=$!
sleep 4
minimised=$(core_while "$game" windowminimize)
kill $game $wm 2>/dev/null || true
wait $game $wm 2>/dev/null || true
unset SDL_RENDER_DRIVER
echo "At rest, ${rest} s each, SDL's software renderer:"
awk -v b=$((b1 - b0)) -v g=$((g1 - g0)) -v hz="$hz" -v s=$rest 'BEGIN {
    printf "  menu at rest: bare loop %.0f %%  game %.0f %% of a core  ratio %.2f (before 1.5, goal <= 1.1)\n",
        100 * b / hz / s, 100 * g / hz / s, g / b }'
echo "  window hidden: $hidden"
echo "  window minimised (twm): $minimised"
rest_figures
echo "Smoothness, the game's own renderer (about five minutes):"
"$bin/ringmerge_bench" --session 3 2>/dev/null
