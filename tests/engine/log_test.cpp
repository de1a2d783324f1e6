#include "engine/Log.h"

#include <gtest/gtest.h>

namespace {

TEST(LogQuote, EscapesWhatCouldMisleadALogLineAndCapsTheLength) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        size_t cap;
        std::string quoted;
    } cases[] = {
        {"plain text", 200, "'plain text'"},
        {"it's a\\b", 200, R"('it\'s a\\b')"},
        {"\n\r\t\0\x1b[2J\x7f"s, 200, R"('\n\r\t\x00\x1b[2J\x7f')"},
        {"Jos\u00e9 \u2713 \U0001F3B2", 200, "'Jos\u00e9 \u2713 \U0001F3B2'"},
        {"\xc2\x9b", 200, R"('\xc2\x9b')"},          // C1 control (CSI) in UTF-8
        {"\xff\xc3", 200, R"('\xff\xc3')"},          // not UTF-8, cut short
        {"\xc0\xaf", 200, R"('\xc0\xaf')"},          // overlong slash
        {"\xed\xa0\x80", 200, R"('\xed\xa0\x80')"},  // surrogate
        {"abcdef", 4, "'abcd'..."},
        {"abcd", 4, "'abcd'"},
        {"ab\u2713", 4, "'ab'..."},  // a character is never cut in two
        {"\n\n\n", 2, R"('\n\n'...)"},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::Log::Quote(c.text, c.cap), c.quoted) << c.quoted;
}

// Plain text stays bare; anything Quote would change, or cut, is quoted instead.
TEST(LogSafe, BareOnlyWhenNothingNeedsEscapingOrCutting) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        size_t cap;
        std::string shown;
    } cases[] = {
        {"round.speed", 200, "round.speed"},
        {"{\"a\": \"Jos\u00e9\"}", 200, "{\"a\": \"Jos\u00e9\"}"},
        {"a\nb", 200, R"('a\nb')"},
        {"it's", 200, R"('it\'s')"},
        {"abcdef", 4, "'abcd'..."},
        // Cut and escaped to the same length as the text: still quoted.
        {"\nbcdefghij", 6, R"('\nbcdef'...)"},
        {"", 200, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::Log::Safe(c.text, c.cap), c.shown) << c.shown;
}

}  // namespace
