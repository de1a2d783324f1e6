// Conversion data as delivered: a JSON object's fields, or nothing; its log line stays one.
#include "engine/Log.h"
#include "services/ModelTest.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ModelTest::FromJson(text);
    if (!text.empty()) fuzz::ExpectCleanLine(eng::Log::Safe(text, 4096), "the data's log text");
    return 0;
}
