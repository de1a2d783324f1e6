// Board and round scenarios as the command line reads them: a plan, or one clean line.
#include "app/Scenario.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    const std::string path = fuzz::Put("scenario.json", data, size);
    std::string error;
    if (ReadScenario(path, &error)) return 0;
    fuzz::ExpectCleanLine(error, "error");
    return 0;
}
