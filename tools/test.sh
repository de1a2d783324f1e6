#!/bin/sh
# Builds everything and runs the test suite.
set -e
case "$1" in
    -h | --help) echo "usage: tools/test.sh    (builds into build-test/ and runs the suite)"; exit 0 ;;
esac
cd "$(dirname "$0")/.."
tools/deps.sh libgtest-dev libcpp-httplib-dev libpqxx-dev libsqlite3-dev libssl-dev
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGMERGE_TESTS=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j2
