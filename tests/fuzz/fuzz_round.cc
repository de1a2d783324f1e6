// The kept round: a round that ToJson could have written, which writes back to the same
// round, or refused with one clean line.
#include <cmath>

#include "engine/Random.h"
#include "progress/KeptRound.h"
#include "tests/fuzz/FuzzHarness.h"

// With RINGMERGE_ROUND_SEED=<file> set, writes a kept round there and exits, to seed the
// corpus without a file in the repository.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("RINGMERGE_ROUND_SEED");
    if (!path) return 0;
    KeptRound k;
    k.level = 4;
    for (size_t i = 0; i < k.slots.size(); ++i) k.slots[i] = i % 3 == 0 ? 0 : 1 << (i % 7);
    k.laps = 7.3;
    k.angle = float(360.0 * (k.laps - std::trunc(k.laps)));
    k.lapsShown = 7;
    k.orb = 8;
    k.preview = 4;
    k.score = 420;
    k.combo = 3;
    k.comboFill = 0.5f;
    k.maxNumber = 6;
    k.previousNumber = 4;
    eng::Random::Seed(3);
    k.random = eng::Random::State();
    const std::string text = k.ToJson();
    std::ofstream(path, std::ios::binary) << text;
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    std::string error;
    const auto round = KeptRound::Parse({data, data + size}, &error);
    if (!round) {
        fuzz::ExpectCleanLine(error, "error");
        return 0;
    }
    const std::string text = round->ToJson();
    const auto again = KeptRound::Parse({text.begin(), text.end()}, &error);
    if (!again) fuzz::Broken("a kept round does not read back: " + error);
    if (!(*again == *round)) fuzz::Broken("a kept round reads back different");
    return 0;
}
