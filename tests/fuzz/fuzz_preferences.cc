// The preferences file: values that write back to the same values, or one clean line.
#include "progress/Preferences.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    std::string error;
    const auto v =
        Preferences::Parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!v) {
        fuzz::ExpectCleanLine(error, "error");
        return 0;
    }
    const std::string text = Preferences::Serialize(*v);
    const auto again = Preferences::Parse(text, &error);
    if (!again) fuzz::Broken("preferences do not read back: " + error);
    if (Preferences::Serialize(*again) != text) fuzz::Broken("preferences read back different");
    return 0;
}
