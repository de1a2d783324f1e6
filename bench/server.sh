#!/bin/bash
# The leaderboard server's figures, SQLite and PostgreSQL side by side: board reads per second
# and p99 on 64 connections, a player's rank and the rows around them on a board of N scores
# (the generator fills it), score posts per second, and the server's memory as the load goes.
# Usage: bench/server.sh [N] [sqlite|postgres|both]     (default 1000000, both)
# Posts carry the game's own replays (bot rounds), each proved in full by the game's rules in
# the worker processes; beside them, what verification alone allows: the workers
# times the proofs per second of one worker, from the server's own verify times.
set -euo pipefail
case "${1:-}" in
    -h | --help) echo "usage: bench/server.sh [N] [sqlite|postgres|both]     (default 1000000, both)"; exit 0 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-1000000}
which=${2:-both}
"$root/tools/deps.sh" wrk curl libcpp-httplib-dev libpqxx-dev libsqlite3-dev libssl-dev postgresql >/dev/null
build=$root/build-release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF >/dev/null
cmake --build "$build" --target ringmerge ringmerge-server ringmerge_server_fill >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
server=
cleanup() {
    [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    "$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
as=()
[ "$(id -u)" -eq 0 ] && as=(--user nobody)
cores=$(nproc)
workers=$((cores > 2 ? cores - 2 : 1))
rss() { awk '/VmRSS/ {printf "%.0f MB", $2 / 1024}' "/proc/$server/status"; }
figure() {  # figure <label> <wrk output>: requests/s and p99
    local rps p99
    rps=$(sed -n 's/^Requests\/sec: *//p' "$2")
    p99=$(awk '$1 == "99%" {print $2}' "$2")
    printf '  %-44s %10s req/s   p99 %s\n' "$1" "${rps%.*}" "$p99"
}

run() {  # run <back end>
    local backend=$1 db
    rm -rf "$work/data"
    mkdir -p "$work/data"
    if [ "$backend" = postgres ]; then
        db=$("$root/tools/pg-cluster.sh" start "$work/pg")
        psql "$db" -qc 'DROP TABLE IF EXISTS scores, players, schema_version' >/dev/null 2>&1 || true
    else
        db=$work/data/leaderboard.db
    fi
    echo "$backend, $n scores:"
    "$build/ringmerge_server_fill" "$db" "$n" "$work/secret" | sed 's/^/  /'
    [ "$(id -u)" -eq 0 ] && chown -R nobody: "$work/data"
    local t0=$(date +%s.%N)
    : >"$work/out"
    "$build/ringmerge-server" --port 0 --data "$work/data" --db "$db" "${as[@]}" \
        --workers "$workers" --verify-queue 512 --threads 128 --db-connections 16 \
        --rate-address 0 --rate-player 0 --rate-signup 0 >"$work/out" 2>"$work/server.log" &
    server=$!
    until grep -q '^port' "$work/out"; do
        kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.1
    done
    local port=$(sed -n 's/^port //p' "$work/out") url
    url=http://127.0.0.1:$port
    printf '  started with the board loaded in %.1f s, memory %s\n' \
        "$(echo "$(date +%s.%N) - $t0" | bc)" "$(rss)"
    wrk -t8 -c64 -d10s --latency "$url/v1/board?top=10" >"$work/top.txt"
    figure "board reads (top 10), 64 connections" "$work/top.txt"
    echo "  memory after the reads: $(rss)"
    wrk -t8 -c64 -d10s --latency -H "Authorization: Bearer $(cat "$work/secret")" \
        "$url/v1/board?top=10&around=me" >"$work/around.txt"
    figure "rank + rows around a player, 64 connections" "$work/around.txt"
    echo "  memory after the rank reads: $(rss)"
    # Every post a new pair of player and replay, so each one is played in full (a pair seen
    # before would be answered from the store); a replay stored already by another player is
    # still proved first, and then refused as taken.
    python3 - "$url" "$work/replays" >"$work/post.lua" <<'PY'
import glob, http.client, json, sys, urllib.parse
u = urllib.parse.urlparse(sys.argv[1])
conn = http.client.HTTPConnection(u.hostname, u.port)
secrets = []
for _ in range(500):
    conn.request("POST", "/v1/players", "{}")
    secrets.append(json.loads(conn.getresponse().read())["secret"])
rounds = []
for path in sorted(glob.glob(sys.argv[2] + "/*.replay")):
    rounds.append(open(path).read().strip())
scores = [json.loads(l)["score"] for l in open(sys.argv[2] + "/../rounds.jsonl")]
print("local secrets = {" + ",".join('"%s"' % s for s in secrets) + "}")
print("local replays = {" + ",".join('"%s"' % r for r in rounds) + "}")
print("local scores = {" + ",".join(str(s) for s in scores) + "}")
print("""
local tid, n = 0, 0
local threads = 0
function setup(thread) threads = threads + 1; thread:set("tid", threads) end
function init(args) tid = _G.tid or 1 end
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
function request()
    local g = n * 4 + tid - 1
    n = n + 1
    local r = g % #replays + 1
    local p = math.floor(g / #replays) % #secrets + 1
    wrk.headers["Authorization"] = "Bearer " .. secrets[p]
    return wrk.format(nil, nil, nil, string.format('{"score":%d,"replay":"%s"}', scores[r], replays[r]))
end""")
PY
    wrk -t4 -c32 -d10s --latency -s "$work/post.lua" "$url/v1/scores" >"$work/post.txt"
    figure "proved score posts ($workers proof workers)" "$work/post.txt"
    curl -sf "$url/v1/metrics" | awk -v w="$workers" '
        /^ringmerge_verify_seconds_sum/ {sum = $2} /^ringmerge_verify_seconds_count/ {n = $2}
        END {if (n > 0) printf "  verification alone: %.1f ms a proof, %d workers: %.0f proofs/s\n",
            1000 * sum / n, w, w * n / sum}'
    echo "  memory after the posts: $(rss)"
    kill -TERM "$server"
    wait "$server" || true
    server=
    [ "$backend" = postgres ] && "$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null
    return 0
}

# Fifty bot rounds of the game, as players would post them.
"$build/ringmerge" --headless --autoplay 50 --mode Mixed --seed 3 --save-replays "$work/replays" \
    --data-dir "$work/game" 2>/dev/null >"$work/rounds.jsonl"
echo "ringmerge-server on $cores cores (load average $(cut -d' ' -f1 /proc/loadavg) at the start)"
[ "$which" = both ] || [ "$which" = sqlite ] && run sqlite
[ "$which" = both ] || [ "$which" = postgres ] && run postgres
exit 0
