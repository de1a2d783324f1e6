#!/bin/sh
# Builds the leaderboard server and runs it in the foreground until SIGTERM or Ctrl+C.
# Usage: tools/server.sh [--port N] [--data DIR] [--web DIR] [--postgres] [server options...]
#   --port N     listen on N (8080), on 127.0.0.1 (--host 0.0.0.0 for every address)
#   --data DIR   the server's data folder (server-data/ in the repository)
#   --web DIR    also serve the browser page (tools/web.sh builds it into build-web/page)
#   --postgres   keep the data in a PostgreSQL cluster of its own, in DIR/postgres
# Anything else goes to ringmerge-server as it is (ringmerge-server --help lists it).
set -e
case "${1:-}" in
    -h | --help) echo "usage: tools/server.sh [--port N] [--data DIR] [--web DIR] [--postgres] [server options...]"; exit 0 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
port=8080
data=$root/server-data
postgres=
set_web=
while [ $# -gt 0 ]; do
    case $1 in
    --port) port=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --web) set_web=$2; shift 2 ;;
    --postgres) postgres=1; shift ;;
    *) break ;;
    esac
done
extra=
[ -n "$postgres" ] && extra=postgresql
"$root/tools/deps.sh" libcpp-httplib-dev libpqxx-dev libsqlite3-dev libssl-dev $extra
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target ringmerge-server

mkdir -p "$data"
data=$(cd "$data" && pwd)
set -- --host 127.0.0.1 --port "$port" --data "$data" "$@"
[ -n "$set_web" ] && set -- --web "$set_web" "$@"
[ "$(id -u)" -eq 0 ] && set -- --user nobody "$@"

if [ -z "$postgres" ]; then
    exec "$root/build-release/ringmerge-server" "$@"
fi

# The cluster lives as long as the server: it stops when the server does, however that ends.
url=$("$root/tools/pg-cluster.sh" start "$data/postgres")
stop_cluster() { "$root/tools/pg-cluster.sh" stop "$data/postgres" || true; }
trap stop_cluster EXIT
trap 'kill -TERM "$server" 2>/dev/null' INT TERM
"$root/build-release/ringmerge-server" --db "$url" "$@" &
server=$!
# A signal cuts the first wait short; the second waits for the server's own end.
status=0
wait "$server" || status=$?
if kill -0 "$server" 2>/dev/null; then
    status=0
    wait "$server" || status=$?
fi
exit $status
