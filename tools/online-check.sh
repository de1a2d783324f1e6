#!/bin/sh
# The game against a real leaderboard server on a free loopback port: two copies with their
# own data folders sign in and post their bots' best scores, each reads the other's on the
# board and can watch its round; a forged score is refused; with the server stopped the game
# plays on with its own board. Usage: tools/online-check.sh [BUILD_DIR]
set -e
case "${1:-}" in -h | --help)
    echo "usage: tools/online-check.sh [BUILD_DIR]    (default build-test)"
    exit 0 ;;
esac
cd "$(dirname "$0")/.."
build=${1:-build-test}
game=$build/ringmerge
server=$build/ringmerge-server
for p in "$game" "$server"; do
    [ -x "$p" ] || { echo "online-check: $p is not built" >&2; exit 1; }
done
command -v curl >/dev/null || tools/deps.sh curl

work=$(mktemp -d)
chmod 755 "$work"
pid=
stop() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    pid=
}
trap 'stop; rm -rf "$work"' EXIT
fail() { echo "online-check: $*" >&2; exit 1; }

# The server drops to nobody when started as root, so its folder is nobody's to write.
mkdir -p "$work/server"
as_root=
[ "$(id -u)" -eq 0 ] && { as_root="--user nobody"; chown nobody "$work/server"; }
mkfifo "$work/port"
# shellcheck disable=SC2086
"$server" --port 0 --data "$work/server" $as_root >"$work/port" 2>"$work/server.log" &
pid=$!
read -r word port <"$work/port" || true
[ "$word" = port ] && [ -n "$port" ] || { cat "$work/server.log" >&2; fail "the server did not start"; }
url=http://127.0.0.1:$port

api() { curl -sS --max-time 30 "$@"; }
field() { sed -n "s/.*\"$1\": *\"\{0,1\}\([^,\"}]*\).*/\1/p"; }

# Two players, each with a data folder of their own, pointed at the server.
for who in a b; do
    seed=$([ $who = a ] && echo 11 || echo 12)
    "$game" --headless --autoplay 3 --mode Mixed --seed $seed --server "$url" \
        --data-dir "$work/$who" --log - >"$work/$who.rounds" 2>"$work/$who.log" ||
        { cat "$work/$who.log" >&2; fail "player $who's rounds did not end cleanly"; }
    [ "$(stat -c %a "$work/$who/server-account.json")" = 600 ] ||
        fail "player $who's account file is not private"
    secret=$(field secret <"$work/$who/server-account.json")
    [ -n "$secret" ] || fail "player $who has no account"
    ! grep -qF "$secret" "$work/$who.log" || fail "player $who's secret is in the log"
    eval "secret_$who=\$secret"
    eval "best_$who=$("$game" --print-settings --data-dir "$work/$who" | field highscore)"
done

board=$(api "$url/v1/board?mode=all&period=all&top=10")
for who in a b; do
    eval "best=\$best_$who secret=\$secret_$who"
    # The board's own row for this player equals the device's best score.
    mine=$(api -H "Authorization: Bearer $secret" "$url/v1/board?mode=all&period=all&around=me")
    rank=$(printf '%s' "$mine" | sed -n 's/.*"rank":\([0-9]*\),"rows".*/\1/p')
    [ -n "$rank" ] || fail "player $who is not on the board: $mine"
    row=$(printf '%s' "$mine" | tr '{' '\n' | grep "\"rank\":$rank,")
    score=$(printf '%s' "$row" | field score)
    [ "$score" = "$best" ] || fail "player $who's row says $score, the device's best is $best"
    # What the other player sees: this row on the top board, with a round to watch.
    printf '%s' "$board" | tr '{' '\n' | grep -q "\"score\":$best[,}]" ||
        fail "player $who's best $best is not on the board: $board"
    replay=$(printf '%s' "$row" | field replay)
    [ -n "$replay" ] || fail "player $who's row has no replay"
    api -o "$work/$who.replay" "$url/v1/replays/$replay"
    "$game" --headless --replay "$(cat "$work/$who.replay")" >/dev/null 2>&1 ||
        fail "player $who's round from the board does not play back to its score"
done
echo "online-check: two players on one board (bests $best_a and $best_b), rounds watchable"

# A forged score: the best round's replay with a score it did not make.
forged=$(api -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $secret_a" \
    -H 'Content-Type: application/json' \
    -d "{\"score\": $((best_a + 1)), \"replay\": \"$(cat "$work/a.replay")\"}" "$url/v1/scores")
[ "$forged" = 422 ] || fail "a forged score was answered $forged, not 422"

# The server stops; the game plays on and keeps its own board.
stop
"$game" --headless --autoplay 1 --seed 13 --server "$url" --data-dir "$work/a" --log - \
    >"$work/offline.rounds" 2>"$work/offline.log" ||
    { cat "$work/offline.log" >&2; fail "the game without its server did not end cleanly"; }
grep -q "cannot be reached" "$work/offline.log" || fail "the game did not say the server is away"
[ "$(wc -l <"$work/offline.rounds")" = 1 ] || fail "the round without the server was not played"
count=$("$game" --print-settings --data-dir "$work/a" | field playcount)
[ "$count" = 4 ] || fail "the round without the server was not recorded (playcount $count)"
grep -q '"score"' "$work/a/leaderboard.json" || fail "the device's own board is empty"
echo "online-check: forged score refused; without the server the game plays on"
