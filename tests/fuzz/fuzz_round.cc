// libFuzzer target for the kept round's reader. Any input must give a round or an error, and
// a round that was read must survive being written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "progress/KeptRound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto round = KeptRound::Parse(std::vector<uint8_t>(data, data + size), &error);
    if (!round) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const std::string text = round->ToJson();
    const auto again = KeptRound::Parse(std::vector<uint8_t>(text.begin(), text.end()), &error);
    if (!again || !(*again == *round)) std::abort();
    return 0;
}
