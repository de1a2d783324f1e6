#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
