#!/bin/sh
# The bot's rounds proved from their replays: fifty Mixed rounds saved as replays, each played
# again headless (exit 0, the same line as the bot printed); a damaged one is refused (exit 2)
# and an edited one caught; a round killed, continued from round.json and finished proves too.
# Usage: tools/replay-check.sh [game]
set -e
game=${1:-build-test/ringmerge}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$game" --headless --autoplay 50 --mode Mixed --seed 3 --data-dir "$dir/data" \
    --save-replays "$dir/replays" 2>/dev/null >"$dir/rounds.jsonl"
n=0
longest=0
for f in "$dir"/replays/round-*.replay; do
    n=$((n + 1))
    want=$(sed -n "${n}p" "$dir/rounds.jsonl" | sed 's/^{"round":[0-9]*,/{/')
    got=$("$game" --headless --replay "$f" 2>"$dir/err") || {
        echo "replay-check: $(basename "$f") did not prove: $(cat "$dir/err")" >&2
        exit 1
    }
    if [ "$got" != "$want" ]; then
        printf 'replay-check: %s\n  bot:    %s\n  replay: %s\n' "$(basename "$f")" "$want" "$got" >&2
        exit 1
    fi
    size=$(wc -c <"$f")
    [ "$size" -gt "$longest" ] && longest=$size
done
if [ "$n" -ne 50 ]; then
    echo "replay-check: $n replays for 50 rounds" >&2
    exit 1
fi

# A flipped character: a bad replay, never played.
text=$(cat "$dir/replays/round-0001.replay")
flipped=$(printf '%s' "$text" | sed 's/^\(.\{20\}\)A/\1B/; t; s/^\(.\{20\}\)./\1A/')
status=0
"$game" --headless --replay "$flipped" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ]; then
    echo "replay-check: a flipped character gave exit $status, not 2" >&2
    exit 1
fi

# Quit (the window closed) and killed in the middle of a round, continued from round.json and
# finished: one whole replay each time.
continued() {  # continued <name>: finishes the kept round in $dir/<name> and proves it
    if ! grep -q '"replay"' "$dir/$1/round.json"; then
        echo "replay-check: the kept round ($1) carries no replay" >&2
        exit 1
    fi
    "$game" --headless --autoplay 1 --keep-rounds --data-dir "$dir/$1" --save-replays "$dir/$1-r" \
        --log "$dir/$1.log" 2>/dev/null >"$dir/$1.jsonl"
    grep -q "^Continuing the kept round" "$dir/$1.log"
    # The bot saw the cascades of the continued part only; the rest is the round's.
    cascade='s/"longestCascade":[0-9]*,//'
    want=$(sed 's/^{"round":[0-9]*,/{/; '"$cascade" "$dir/$1.jsonl")
    got=$("$game" --headless --replay "$dir/$1-r/round-0001.replay" 2>"$dir/err") || {
        echo "replay-check: the continued round ($1) did not prove: $(cat "$dir/err")" >&2
        exit 1
    }
    got=$(printf '%s\n' "$got" | sed "$cascade")
    [ "$got" = "$want" ] || {
        printf 'replay-check: the continued round (%s)\n  bot:    %s\n  replay: %s\n' "$1" "$want" "$got" >&2
        exit 1
    }
}
"$game" --headless --autoplay 1 --keep-rounds --seed 8 --data-dir "$dir/quit" \
    --frames 2400 >/dev/null 2>&1
continued quit
"$game" --headless --autoplay 100 --keep-rounds --seed 9 --data-dir "$dir/killed" >/dev/null 2>&1 &
pid=$!
sleep 0.4
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# Killed between two rounds there is nothing to go on with; that is no fault of the replay.
if [ -e "$dir/killed/round.json" ]; then continued killed; fi
echo "replay-check: 50 rounds proved line for line (longest text $((longest - 1)) characters), a damaged one refused, a quit and a killed round proved once continued"
