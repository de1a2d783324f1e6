// The body of a name change: read, or refused with one clean line. A name read is what the
// boards show, so it must read the same again: trimmed, 1 to 16 characters, nothing hidden.
#include "server/Bodies.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string name, error;
    if (!srv::ReadNameBody(body, name, error)) {
        if (!fuzz::CleanLine(error)) fuzz::Broken("the refusal is not one clean line: " + error);
        return 0;
    }
    std::string again, why;
    if (!srv::CleanName(name, again, why)) fuzz::Broken("a name taken fails again: " + why);
    if (again != name) fuzz::Broken("a name taken changes when taken again");
    if (name.front() == ' ' || name.back() == ' ') fuzz::Broken("a name kept its outer spaces");
    size_t chars = 0;
    for (unsigned char c : name) {
        chars += (c & 0xC0) != 0x80;
        if (c < 0x20 || c == 0x7F) fuzz::Broken("a name holds a control byte");
    }
    if (chars < 1 || chars > 16) fuzz::Broken("a name of " + std::to_string(chars) + " characters");
    return 0;
}
