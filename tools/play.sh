#!/bin/sh
# Builds the game and starts it: tools/play.sh [ringmerge options...]
set -e
case "$1" in
    -h | --help)
        echo "usage: tools/play.sh [ringmerge options...]    (builds into build-release/ first)"
        echo "The game's own options: build-release/ringmerge --help, or man ringmerge."
        exit 0 ;;
esac
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF
cmake --build build-release --target ringmerge
exec ./build-release/ringmerge "$@"
