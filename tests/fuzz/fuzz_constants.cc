// The configuration file: loads, or stops the start with one line naming the file.
#include "services/Constants.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    const std::string path = fuzz::Put("constants.json", data, size);
    std::string error;
    if (Constants::Load(path, &error)) return 0;
    fuzz::ExpectCleanLine(error, "error");
    if (error.find(path) == std::string::npos) fuzz::Broken("the error does not name the file");
    return 0;
}
