#!/usr/bin/env bash
# Fuzzes every reader of outside input for a while: the settings file, the configuration and
# ad settings, the leaderboard, the attribution files, the conversion data, scenarios and
# the kept round, the preferences and replays, and the request bodies the leaderboard server
# reads.
# Usage: tools/fuzz.sh [seconds per reader] [reader ...]    (default: 60, all of them)
# Needs clang with libFuzzer. Exits non-zero when a fuzzer finds a fault; the input that
# did it is left in build-fuzz/<reader>-artifacts/.
set -euo pipefail

seconds=${1:-60}
shift || true
readers=("$@")
if [[ ${#readers[@]} -eq 0 ]]; then
    readers=(nrbf constants ads leaderboard attribution conversion scenario round preferences
        replay server_score server_name)
fi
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

# Instrument the game too, not only the targets, so the fuzzer sees coverage inside it.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja -DRINGMERGE_FUZZ=ON \
    -DRINGMERGE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
targets=()
for r in "${readers[@]}"; do targets+=("fuzz_$r"); done
cmake --build "$build" --target "${targets[@]}"

# Seeds: the repository's own examples, and a few small documents for the files it writes.
seed() {  # seed <reader> <name> <text>
    printf '%s' "$3" >"$build/$1-corpus/$2"
}
prepare() {
    local r=$1 corpus=$build/$1-corpus
    mkdir -p "$corpus" "$build/$r-artifacts"
    case $r in
    nrbf) RINGMERGE_NRBF_SEEDS=$corpus "$build/fuzz_nrbf" ;;
    constants) cp "$root/data/constants.json" "$corpus/shipped.json" ;;
    ads) cp "$root/data/ads.json" "$corpus/shipped.json" ;;
    scenario) cp "$root"/tests/scenarios/*.json "$corpus/" ;;
    round) RINGMERGE_ROUND_SEED=$corpus/kept.json "$build/fuzz_round" -runs=0 >/dev/null 2>&1 || true ;;
    replay) RINGMERGE_REPLAY_SEED=$corpus/round.txt "$build/fuzz_replay" -runs=0 >/dev/null 2>&1 || true ;;
    preferences)
        seed "$r" all.json '{"palette": "colour-blind", "reducedMotion": true, "window": {"width": 540, "height": 960, "x": 10, "y": 20, "fullscreen": false}}'
        ;;
    leaderboard)
        seed "$r" two.json '{"leaderboards": {"best": [{"name": "Ada", "score": 90, "date": "2026-12-24T12:00:00.000Z"}], "other": []}}'
        ;;
    attribution)
        seed "$r" install.json '{"install_time": "2026-12-24 12:00:00.000", "conversion_data_delivered": true}'
        seed "$r" push.json '{"token": "0123456789abcdef0123456789abcdef"}'
        ;;
    server_score)
        seed "$r" score.json '{"score": 1200, "replay": "Uk0BAAAA"}'
        ;;
    server_name)
        seed "$r" name.json '{"name": "  Zo\u00eb  "}'
        seed "$r" bidi.json '{"name": "a\u202eb"}'
        ;;
    conversion)
        seed "$r" organic.json '{"af_status": "Organic", "af_message": "organic install", "is_first_launch": true}'
        seed "$r" paid.json '{"af_status": "Non-organic", "media_source": "a&b", "campaign": "x", "interests": ["a", 1, true]}'
        ;;
    esac
}

dict=$build/json.dict
cat >"$dict" <<'DICT'
"{"
"}"
"["
"]"
":"
","
"\""
"\\u0000"
"\\n"
"1e400"
"-1e400"
"18446744073709551616"
"true"
"null"
"\x00"
"\"round\""
"\"board\""
"\"leaderboards\""
"\"default\""
"\"slots\""
"\"token\""
"\"score\""
"\"replay\""
"\"name\""
"\\u202e"
"\\u200b"
"\\ud800"
DICT
nrbf_dict=$build/nrbf.dict
cat >"$nrbf_dict" <<'DICT'
header="\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00"
library="\x0c\x02\x00\x00\x00"
class="\x05\x01\x00\x00\x00"
system_class="\x04\x01\x00\x00\x00"
end="\x0b"
long_length="\xff\xff\xff\xff\x0f"
max_ticks="\xff\x3f\x37\xf4\x75\x28\xca\x2b"
local_kind="\x00\x00\x00\x00\x00\x00\x00\x80"
DICT

replay_dict=$build/replay.dict
cat >"$replay_dict" <<'DICT'
mark="Uk1QAQ"
bytes_mark="RMP\x01"
long_varint="\xff\xff\xff\xff\x0f"
DICT

failed=0
for r in "${readers[@]}"; do
    prepare "$r"
    d=$dict
    [[ $r == nrbf ]] && d=$nrbf_dict
    [[ $r == replay ]] && d=$replay_dict
    status=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$build/fuzz_$r" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -max_len=65536 -print_final_stats=1 -dict="$d" -artifact_prefix="$build/$r-artifacts/" \
        "$build/$r-corpus" >"$build/$r.log" 2>&1 || status=$?
    if [[ $status -ne 0 ]]; then
        echo "fuzz_$r failed (exit $status); see $build/$r.log and $build/$r-artifacts/" >&2
        tail -n 30 "$build/$r.log" >&2
        failed=1
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$r.log" | tail -n 1)
        echo "fuzz_$r: nothing found in ${seconds}s (${runs:-?} runs)"
    fi
done
exit $failed
