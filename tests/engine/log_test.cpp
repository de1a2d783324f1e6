#include "engine/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/StderrCapture.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogFile : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = (std::filesystem::path(::testing::TempDir()) /
               ("rm_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        eng::Log::CloseFile();
        eng::Log::SetLinesOnStderr(true);
        std::filesystem::remove_all(dir);
    }
};

// The file keeps every line; the terminal gets the warnings alone, unless it is the log.
TEST_F(LogFile, TheTerminalShowsWarningsOnlyWhileAFileKeepsTheRecord) {
    const std::string path = dir + "/game.log";
    ASSERT_TRUE(eng::Log::OpenFile(path));
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "every line on stderr" : "warnings only");
        eng::Log::SetLinesOnStderr(all);
        std::filesystem::resize_file(path, 0);
        testutil::StderrCapture terminal;
        eng::Log::Line("Vungle init succes");
        eng::Log::Warn("Could not save settings to 'x' (disk full)");
        eng::Log::Line("didReceiveConversionData: {}");
        EXPECT_EQ(terminal.Take(), all ? "Vungle init succes\n"
                                         "Could not save settings to 'x' (disk full)\n"
                                         "didReceiveConversionData: {}\n"
                                       : "Could not save settings to 'x' (disk full)\n");
        EXPECT_EQ(Slurp(path),
                  "Vungle init succes\nCould not save settings to 'x' (disk full)\n"
                  "didReceiveConversionData: {}\n");
    }
}

// However long a run goes on, the file and the one before it stay near the bound, and a line
// is never split between them or lost.
TEST_F(LogFile, ARotatedLogStaysBoundedAndKeepsTheNewestLines) {
    const std::string path = dir + "/game.log";
    {
        std::ofstream old(path);
        old << std::string(300, 'o') << "\n";  // a long file from an earlier run
    }
    eng::Log::SetLinesOnStderr(false);
    testutil::StderrCapture terminal;
    ASSERT_TRUE(eng::Log::OpenFile(path, 256));
    EXPECT_EQ(Slurp(path), "") << "a file already past the bound starts afresh";
    EXPECT_EQ(Slurp(path + ".1").size(), 301u);
    std::string all;
    for (int i = 0; i < 100; ++i) {
        const std::string line = "line " + std::to_string(i);
        eng::Log::Line(line);
        all += line + "\n";
        ASSERT_LE(std::filesystem::file_size(path), 256u);
    }
    const std::string older = Slurp(path + ".1"), newer = Slurp(path);
    EXPECT_GT(older.size(), 200u);
    EXPECT_EQ(all.substr(all.size() - older.size() - newer.size()), older + newer);
    EXPECT_EQ(terminal.Take(), "");
}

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
