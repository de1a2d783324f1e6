// A replay's text or bytes: one this game could have written, which writes back to the very
// same text, or refused with one clean line.
#include "replay/Replay.h"
#include "tests/fuzz/FuzzHarness.h"

// With RINGMERGE_REPLAY_SEED=<file> set, writes a replay's text there and exits, to seed the
// corpus without a file in the repository.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("RINGMERGE_REPLAY_SEED");
    if (!path) return 0;
    Replay r;
    r.mode = "Classic";
    r.rulesVersion = CurrentRulesVersion();
    r.fingerprint = CurrentConstantsFingerprint();
    r.level = 3;
    r.seed = 42;
    r.steps = 4000;
    r.endCause = ReplayEnd::SlotsFull;
    r.result = {120, 2, 3, 32, 4, "SlotsFull", 62.5};
    r.inputs = {{200, ReplayInput::Kind::Tap, 0},
                {900, ReplayInput::Kind::Continue, 0},
                {1500, ReplayInput::Kind::Tap, 0}};
    std::ofstream(path, std::ios::binary) << EncodeReplayText(r);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Replay r;
    std::string error;
    if (!DecodeReplayText(text, r, error)) {
        fuzz::ExpectCleanLine(error, "error");
    } else if (EncodeReplayText(r) != text) {
        fuzz::Broken("a replay's text does not write back the same");
    }
    // The same bytes taken as a replay kept as bytes.
    Replay b;
    if (!DecodeReplay({data, data + size}, b, error)) {
        fuzz::ExpectCleanLine(error, "error");
    } else if (EncodeReplay(b) != std::vector<uint8_t>(data, data + size)) {
        fuzz::Broken("a replay's bytes do not write back the same");
    }
    return 0;
}
