#!/bin/bash
# The server under load is killed with SIGKILL, started again, and must still hold every score
# it answered 200 for. wrk posts scores (each a new replay) on 64 connections; its Lua script
# writes down each acknowledged replay id; after the restart each one must be served.
# Usage: tools/server-load-check.sh BUILD [--postgres]   (BUILD holds ringmerge-server and the
# test worker ringmerge_fake_prover; --postgres runs it on a cluster of its own)
set -euo pipefail
case "${1:-}" in
    -h | --help) echo "usage: tools/server-load-check.sh BUILD [--postgres]"; exit 0 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
postgres=${2:-}
"$root/tools/deps.sh" wrk curl python3 >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
server=
cleanup() {
    [ -n "$server" ] && kill -9 "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    [ -n "$postgres" ] && "$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
db=()
if [ -n "$postgres" ]; then db=(--db "$("$root/tools/pg-cluster.sh" start "$work/pg")"); fi
as=()
[ "$(id -u)" -eq 0 ] && as=(--user nobody)

start() {
    : >"$work/out"
    "$build/ringmerge-server" --port 0 --data "$work/data" "${db[@]}" "${as[@]}" \
        --worker-command "$build/ringmerge_fake_prover" --workers 4 --verify-queue 256 \
        --rate-address 0 --rate-player 0 --rate-signup 0 >"$work/out" 2>>"$work/server.log" &
    server=$!
    for _ in $(seq 1 600); do
        port=$(sed -n 's/^port //p' "$work/out")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "the server did not start" >&2
    cat "$work/server.log" >&2
    exit 1
}

start
secret=$(curl -sf -X POST -d '{}' "http://127.0.0.1:$port/v1/players" | sed 's/.*"secret":"\([^"]*\)".*/\1/')
mkdir -p "$work/acks"
cat >"$work/post.lua" <<'LUA'
local counter, thread_id, acks = 0, 0, nil
local next_id = 0
function setup(thread)
    next_id = next_id + 1
    thread:set("id", next_id)
end
function init(args)
    thread_id = id
    acks = io.open(os.getenv("ACKS") .. "/" .. thread_id, "w")
    wrk.method = "POST"
    wrk.headers["Authorization"] = "Bearer " .. os.getenv("SECRET")
    wrk.headers["Content-Type"] = "application/json"
end
function request()
    counter = counter + 1
    local score = counter * 8 + thread_id
    local body = string.format('{"score":%d,"replay":"fake:Classic:%d:%d:t%d-%d"}',
        score, score, score, thread_id, counter)
    return wrk.format(nil, "/v1/scores", nil, body)
end
function response(status, headers, body)
    if status == 200 then
        local id = body:match('"replay":"(%x+)"')
        if id then acks:write(id, "\n"); acks:flush() end
    end
end
LUA
ACKS=$work/acks SECRET=$secret wrk -t4 -c64 -d8s -s "$work/post.lua" "http://127.0.0.1:$port" \
    >"$work/wrk.log" 2>&1 &
load=$!
sleep 3
kill -9 "$server"
wait "$server" 2>/dev/null || true
server=
wait "$load" || true
cat "$work"/acks/* >"$work/acked"
acked=$(wc -l <"$work/acked")
if [ "$acked" -lt 50 ]; then
    echo "load check: only $acked scores acknowledged before the kill; wrk said:" >&2
    cat "$work/wrk.log" >&2
    exit 1
fi

start
missing=$(python3 - "$port" "$work/acked" <<'PY'
import http.client, sys
conn = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
missing = 0
for line in open(sys.argv[2]):
    conn.request("GET", "/v1/replays/" + line.strip())
    r = conn.getresponse()
    r.read()
    missing += r.status != 200
print(missing)
PY
)
kill -TERM "$server"
wait "$server"
server=
if [ "$missing" -ne 0 ]; then
    echo "load check: $missing of $acked acknowledged scores lost by kill -9" >&2
    exit 1
fi
echo "load check${postgres:+ (PostgreSQL)}: kill -9 under load, $acked acknowledged scores all kept"
