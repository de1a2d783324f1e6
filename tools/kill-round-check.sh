#!/bin/sh
# Kills the game with SIGKILL in the middle of its rounds, again and again, and checks that
# each time round.json is either absent or a readable kept round, that the next start
# continues it, and that nothing half-written is left. Usage: tools/kill-round-check.sh [game]
set -e
case "$1" in
    -h | --help) echo "usage: tools/kill-round-check.sh [game]    (default build-test/ringmerge)"; exit 0 ;;
esac
game=${1:-build-test/ringmerge}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

kills=0
for delay in 0.11 0.23 0.37 0.52 0.61 0.74 0.89 1.03; do
    # The bot keeps its rounds as a player's run does, writing after every settled shot.
    "$game" --headless --autoplay 100 --keep-rounds --seed 5 --data-dir "$dir" >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kills=$((kills + 1))
    "$game" --print-settings --data-dir "$dir" >"$dir/settings.json" 2>"$dir/settings.err"
    if grep -q "cannot be read" "$dir/settings.err"; then
        echo "kill-round-check: after a kill at ${delay}s:" >&2
        cat "$dir/settings.err" >&2
        exit 1
    fi
done

# A kept round now: the next start goes on with it, ends it and drops it.
if ! grep -q '"keptRound"' "$dir/settings.json"; then
    "$game" --headless --frames 900 --autoplay 1 --keep-rounds --seed 6 --data-dir "$dir" \
        >/dev/null 2>&1
    "$game" --print-settings --data-dir "$dir" >"$dir/settings.json" 2>/dev/null
fi
score=$(sed -n '/"keptRound"/,$ s/.*"score": \([0-9]*\).*/\1/p' "$dir/settings.json" | head -1)
"$game" --headless --autoplay 1 --keep-rounds --data-dir "$dir" --log "$dir/log" \
    >"$dir/round.jsonl" 2>/dev/null
line=$(cat "$dir/round.jsonl")
final=$(echo "$line" | sed 's/.*"score":\([0-9]*\).*/\1/')
if [ -e "$dir/round.json" ] || [ -z "$final" ] || [ "$final" -lt "${score:-0}" ] ||
    ! grep -q "^Continuing the kept round" "$dir/log"; then
    echo "kill-round-check: the kept round (score ${score:-none}) did not go on: $line" >&2
    exit 1
fi
if ls "$dir" | grep -q 'round\.json\.tmp-'; then
    echo "kill-round-check: a half-written round was left behind" >&2
    exit 1
fi
echo "kill-round-check: $kills kills, every round.json readable; continued from ${score:-none} to $final"
