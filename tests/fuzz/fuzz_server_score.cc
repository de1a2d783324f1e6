// The body of a posted score: read, or refused with one clean line; what is read keeps its
// limits (a whole score from 0 up, a replay text neither empty nor over the limit).
#include "server/Bodies.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    srv::ScoreBody out;
    std::string error;
    if (!srv::ReadScoreBody(body, 512, out, error)) {
        if (!fuzz::CleanLine(error)) fuzz::Broken("the refusal is not one clean line: " + error);
        return 0;
    }
    if (out.score < 0) fuzz::Broken("a negative score was read");
    if (out.replay.empty() || out.replay.size() > 512) fuzz::Broken("the replay's limits broke");
    return 0;
}
