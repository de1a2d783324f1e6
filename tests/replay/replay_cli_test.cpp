// --save-replays and --headless --replay, end to end through the program's own entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "progress/SettingsFixture.h"
#include "replay/Replay.h"
#include "replay/ReplayStore.h"

namespace {

// Runs the program through its own entry, first to have the bot play two seeded rounds and save
// their replays, then to prove replays from the command line. PlayBotRounds comes first in each
// test, since it fills the folder and the lines that Path, Text and the comparisons read. One test
// expects the proof to print what the bot's run printed; the other edits a replay and expects a
// refusal or a mismatch.
class ReplayCommands : public testutil::SettingsFixture {
  protected:
    // The bot's rounds, their lines and their replays' texts.
    void PlayBotRounds() {
        replays = root + "/replays";
        const auto r =
            testutil::RunProgram({"--headless", "--autoplay", "2", "--mode", "Mixed", "--seed", "4",
                                  "--data-dir", dataDir, "--save-replays", replays});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        // Only lines that open with a brace are results; other output is passed over. Round 1
        // lands at index 0.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("{", 0) == 0) lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u);
    }
    std::string Path(int round) const { return BotReplayPath(replays, round); }
    std::string Text(int round) const {
        std::ifstream f(Path(round));
        std::string t;
        std::getline(f, t);
        return t;
    }
    testutil::RunResult Prove(const std::string& what, const std::string& folder = {}) {
        std::vector<std::string> args{"--headless", "--replay", what};
        if (!folder.empty()) args.insert(args.end(), {"--data-dir", folder});
        return testutil::RunProgram(args);
    }
    static std::string WithoutRound(const std::string& line) {
        // Cuts the first field, which the proof does not print: {a,b,c} becomes {b,c}. That field
        // must hold no comma of its own.
        const auto comma = line.find(',');
        return "{" + line.substr(comma + 1);
    }

    std::string replays;
    std::vector<std::string> lines;
};

TEST_F(ReplayCommands, TheBotsRoundsAreProvedLineForLineAndTouchNothing) {
    PlayBotRounds();
    const std::string untouched = root + "/never-made";
    for (int round : {1, 2}) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::string& form :
             {Path(round), Text(round), "http://localhost:8000/#replay=" + Text(round)}) {
            const auto r = Prove(form, untouched);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, WithoutRound(lines[size_t(round - 1)]) + "\n");
            EXPECT_EQ(r.err, "");
        }
    }
    // The proof reads and writes nothing of a data folder.
    EXPECT_FALSE(std::filesystem::exists(untouched));
}

TEST_F(ReplayCommands, ATamperedReplayIsCaughtInOneLine) {
    PlayBotRounds();
    Replay r;
    std::string error;
    ASSERT_TRUE(DecodeReplayText(Text(1), r, error)) << error;
    ASSERT_EQ(r.mode, "Classic");

    Replay richer = r;
    richer.result.score += 100;
    // The last tap a step later: the round's last shot lands a step later.
    Replay later = r;
    ASSERT_FALSE(later.inputs.empty());
    later.inputs.back().step += 1;
    // The length grows with the tap: were both 500, both become 501. A tap past the end would be
    // refused unplayed with status 2, not played and found different.
    later.steps = std::max(later.steps, later.inputs.back().step);
    std::string flipped = Text(1);
    // The new character may leave the alphabet ('A' becomes '@') or stay in it ('B' becomes 'C'),
    // so the refusal's wording varies and the case below expects none in particular.
    flipped[flipped.size() / 2] ^= 0x01;

    // Status 1 is a replay that was played and came out otherwise, 2 one refused before play. An
    // empty says matches any message.
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* says;
    } cases[] = {
        {"score edited", EncodeReplayText(richer), 1, "score"},
        {"a tap moved one step", EncodeReplayText(later), 1, "differs"},
        {"a byte flipped", flipped, 2, ""},
        {"not a replay at all", "hello", 2, "replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = Prove(c.text);
        EXPECT_EQ(res.status, c.status) << res.err;
        EXPECT_NE(res.err.find(c.says), std::string::npos) << res.err;
        // One line, and only for one that was played a line on stdout.
        EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        EXPECT_EQ(res.out.empty(), c.status == 2) << res.out;
    }
}

}  // namespace
