#!/bin/sh
# The leaderboard server's checks beyond the test suite's own: its API tests again on a real
# PostgreSQL cluster (started as tools/server.sh --postgres starts one), kill -9 under load on
# both back ends, that it loads neither SDL nor FFmpeg, and tools/server.sh's start and stop.
# Usage: tools/server-check.sh [BUILD]     (default build-test, as tools/test.sh made it)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
"$root/tools/deps.sh" postgresql wrk curl python3 >/dev/null
work=$(mktemp -d)
chmod 755 "$work"
server=
cleanup() {
    [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    "$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

if ldd "$build/ringmerge-server" | grep -Ei 'libSDL2|libav(codec|format|util)|libswscale|libcurl'; then
    echo "ringmerge-server loads a library of the window, sound, video or network" >&2
    exit 1
fi
echo "ringmerge-server loads no SDL, FFmpeg or libcurl"

url=$("$root/tools/pg-cluster.sh" start "$work/pg")
RINGMERGE_TEST_POSTGRES=$url ctest --test-dir "$build" --output-on-failure -j4 \
    -R 'Backends/Api\..*/PostgreSQL' | tail -n 3
"$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null

"$root/tools/server-load-check.sh" "$build"
"$root/tools/server-load-check.sh" "$build" --postgres

# One command starts it; SIGTERM stops it cleanly.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$root/tools/server.sh" --port "$port" --data "$work/data" >"$work/out" 2>"$work/err" &
server=$!
tries=0
until curl -sf "http://127.0.0.1:$port/v1/health" >/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 1800 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "tools/server.sh did not start the server" >&2
        tail -n 20 "$work/err" >&2
        exit 1
    fi
    sleep 0.2
done
kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
if [ $status -ne 0 ]; then
    echo "tools/server.sh ended with $status on SIGTERM" >&2
    exit 1
fi
echo "tools/server.sh: started, answered, stopped cleanly on SIGTERM"
