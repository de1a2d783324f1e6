#include <gtest/gtest.h>

#include <filesystem>

#include "app/CommandLine.h"
#include "progress/SettingsFixture.h"

namespace {

class CommandLine : public testutil::SettingsFixture {};

TEST_F(CommandLine, BadValuesPrintTheUsageAndExit2) {
    const std::vector<std::vector<std::string>> bad = {
        {"--screenshot", "shot.png", "--at", "nan"},
        {"--screenshot", "shot.png", "--at", "inf"},
        {"--screenshot", "shot.png", "--at", "-inf"},
        {"--screenshot", "shot.png", "--at", "1e999"},
        {"--log", ""},
        {"--screenshot", ""},
        {"--scenario", ""},
        {"--data-dir", ""},
        {"--seed", "1", "--keep-rounds"},  // only the bot keeps rounds on request
        {"--server", "localhost:8080"},
        {"--server", "ftp://scores.example"},
        {"--server", "http://scores.example/?next=1"},
        {"--seed", "1", "--server"},
        {"--replay", ""},
        {"--save-replays", "replays"},  // only the bot's rounds are written so
        {"--autoplay", "1", "--replay", "x"},
    };
    for (auto args : bad) {
        SCOPED_TRACE(args[args.size() - 2] + " '" + args.back() + "'");
        // Should one get through, the game ends at once instead of opening a window.
        args.insert(args.begin(), {"--data-dir", dataDir, "--headless", "--frames", "0"});
        const auto r = testutil::RunProgram(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Usage: ringmerge"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dataDir));
    }
}

TEST_F(CommandLine, TheServerOptionTakesAnAddressAndIsInTheUsage) {
    const ParseResult r = ParseCommandLine({"--server", "http://127.0.0.1:8080/", "--headless"});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.options.server, "http://127.0.0.1:8080/");
    EXPECT_EQ(ParseCommandLine({}).options.server, "");
    EXPECT_NE(Usage().find("  --server URL "), std::string::npos);
}

}  // namespace
