#!/bin/sh
# A PostgreSQL 15 cluster of the server's own, in a folder, reached only through a socket in
# that folder (no TCP port, no password: the folder's owner alone can connect).
# Usage: tools/pg-cluster.sh start DIR    prints the database URL once it is ready
#        tools/pg-cluster.sh stop DIR
# PostgreSQL refuses to run as root; as root the cluster runs as nobody.
set -e
case "${1:-}" in
    -h | --help) echo "usage: tools/pg-cluster.sh start DIR | stop DIR"; exit 0 ;;
esac
cmd=$1
dir=$2
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL is not installed (tools/deps.sh postgresql)" >&2; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
run() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
case $cmd in
start)
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody: "$dir"
        run test -x "$dir" || { echo "nobody cannot reach $dir: a folder above it is closed" >&2; exit 1; }
    fi
    chmod 700 "$dir"
    if [ ! -f "$dir/cluster/PG_VERSION" ]; then
        run "$bin/initdb" -A trust -U ringmerge -E UTF8 --locale=C.UTF-8 -D "$dir/cluster" >"$dir/initdb.log"
    fi
    run "$bin/pg_ctl" -D "$dir/cluster" -l "$dir/postgres.log" -w -s \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=on" start
    if ! run "$bin/psql" -h "$dir" -U ringmerge -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = 'ringmerge'" | grep -q 1; then
        run "$bin/createdb" -h "$dir" -U ringmerge ringmerge
    fi
    echo "postgresql://ringmerge@/ringmerge?host=$dir"
    ;;
stop)
    run "$bin/pg_ctl" -D "$dir/cluster" -m fast -w -s stop
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
