#!/bin/sh
# The leaderboard server's checks beyond the test suite's own: its API tests again on a real
# PostgreSQL cluster (started as tools/server.sh --postgres starts one), kill -9 under load on
# both back ends, that it loads neither SDL nor FFmpeg, HTTPS with its own certificate, and
# tools/server.sh's start and stop.
# Usage: tools/server-check.sh [BUILD]     (default build-test, as tools/test.sh made it)
set -e
case "${1:-}" in
    -h | --help) echo "usage: tools/server-check.sh [BUILD]     (default build-test, as tools/test.sh made it)"; exit 0 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
"$root/tools/deps.sh" postgresql wrk curl python3 openssl >/dev/null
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

# Its own certificate: HTTPS on the same API.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout "$work/key.pem" \
    -out "$work/cert.pem" 2>/dev/null
chmod 644 "$work/key.pem"
as=
[ "$(id -u)" -eq 0 ] && as="--user nobody"
"$build/ringmerge-server" --port 0 --data "$work/tls" --tls-cert "$work/cert.pem" \
    --tls-key "$work/key.pem" $as >"$work/tls.out" 2>"$work/tls.err" &
server=$!
tries=0
until grep -q '^port' "$work/tls.out"; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] && kill -0 "$server" 2>/dev/null || { cat "$work/tls.err" >&2; exit 1; }
    sleep 0.1
done
tls_port=$(sed -n 's/^port //p' "$work/tls.out")
curl -sfk "https://127.0.0.1:$tls_port/v1/health" | grep -q ok || {
    echo "no answer over HTTPS" >&2
    exit 1
}
kill -TERM "$server"
wait "$server"
server=
echo "HTTPS with its own certificate: answered"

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
