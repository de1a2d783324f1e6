#!/bin/sh
# Builds the game and starts it: tools/play.sh [ringmerge options...]
set -e
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRINGMERGE_TESTS=OFF
cmake --build build-release --target ringmerge
exec ./build-release/ringmerge "$@"
