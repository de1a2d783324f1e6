#!/usr/bin/env bash
# Fuzzes the save-file reader for a while. Usage: tools/fuzz-nrbf.sh [seconds]
# Needs clang with libFuzzer. Exits non-zero when the fuzzer finds a crash; the input
# that did it is left in build-fuzz/nrbf-artifacts/.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# libFuzzer ships with clang's runtime package; deps.sh installs only what is missing.
if [[ -z ${CXX:-} ]]; then
    "$root/tools/deps.sh" clang libclang-rt-dev
fi

# A cache made with another compiler cannot be switched over; start that one afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi

# Instrument the engine too, not only the target, so the fuzzer sees coverage inside it.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja -DRINGMERGE_FUZZ=ON \
    -DRINGMERGE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$build" --target fuzz_nrbf

corpus=$build/nrbf-corpus
artifacts=$build/nrbf-artifacts
mkdir -p "$corpus" "$artifacts"
RINGMERGE_NRBF_SEEDS=$corpus "$build/fuzz_nrbf"

dict=$build/nrbf.dict
cat >"$dict" <<'DICT'
header="\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00"
library="\x0c\x02\x00\x00\x00"
class="\x05\x01\x00\x00\x00"
system_class="\x04\x01\x00\x00\x00"
end="\x0b"
long_length="\xff\xff\xff\xff\x0f"
max_ticks="\xff\x3f\x37\xf4\x75\x28\xca\x2b"
local_kind="\x00\x00\x00\x00\x00\x00\x00\x80"
DICT

status=0
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz_nrbf" \
    -max_total_time="$seconds" -timeout=5 -malloc_limit_mb=64 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$artifacts/" "$corpus" || status=$?
if [[ $status -ne 0 ]]; then
    echo "fuzz_nrbf failed (exit $status); inputs in $artifacts" >&2
    exit "$status"
fi
echo "fuzz_nrbf: no crash in ${seconds}s"
