// What the terminal shows while the game runs, and where the debug log goes instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/StderrCapture.h"
#include "progress/SettingsFixture.h"

namespace {

class QuietTerminal : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        state = eng::files::Join(root, "state");
        const char* was = std::getenv("XDG_STATE_HOME");
        previousState = was ? was : "";
        hadState = was != nullptr;
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        eng::Log::SetQuiet(false);  // the terminal is what is under test
    }
    void TearDown() override {
        eng::Log::SetQuiet(true);
        eng::Log::CloseFile();
        eng::Log::SetLinesOnStderr(true);
        if (hadState)
            ::setenv("XDG_STATE_HOME", previousState.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        SettingsFixture::TearDown();
    }
    // The program's whole stderr: its own messages and the log's lines.
    struct Run {
        int status;
        std::string terminal;
    };
    Run Play(std::vector<std::string> args) {
        testutil::StderrCapture terminal;
        const auto r = testutil::RunProgram(std::move(args));
        eng::Log::CloseFile();
        return {r.status, r.err + terminal.Take()};
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int Count(const std::string& text, const std::string& line) {
        int n = 0;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) n += l == line;
        return n;
    }
    std::string state, previousState;
    bool hadState = false;
};

// A round through the menu, the round and the game-over screen: the stand-in services' chatter
// goes to the log, by default a file in the state folder, or to stderr with --log -.
TEST_F(QuietTerminal, TheLogGoesToItsFileAndTheTerminalStaysQuiet) {
    const std::string byDefault = state + "/ringmerge/game.log";
    const std::string named = eng::files::Join(root, "named.log");
    const struct {
        const char* name;
        std::vector<std::string> log;
        std::string file;  // where the lines are, "" for the terminal
    } cases[] = {
        {"default", {}, byDefault},
        {"--log FILE", {"--log", named}, named},
        {"--log -", {"--log", "-"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(state);
        std::filesystem::remove(named);
        std::vector<std::string> args = {"--data-dir", dataDir,  "--headless", "--autoplay",
                                         "1",          "--seed", "5"};
        args.insert(args.end(), c.log.begin(), c.log.end());
        const Run r = Play(args);
        ASSERT_EQ(r.status, 0) << r.terminal;
        const std::string log = c.file.empty() ? r.terminal : Slurp(c.file);
        EXPECT_EQ(Count(log, "Vungle init succes"), 1) << log;
        EXPECT_NE(log.find("Game data from '"), std::string::npos);
        // The game-over screen asks after its video every frame, but says so once.
        EXPECT_EQ(Count(log, "Ready to show admob RewardVideo: True"), 1);
        if (!c.file.empty()) {
            EXPECT_EQ(r.terminal, "");
        }
        if (c.file != byDefault) {
            EXPECT_FALSE(std::filesystem::exists(byDefault));
        }
    }
}

TEST_F(QuietTerminal, AFolderForTheLogThatCannotBeMadeCostsOneWarningAndNothingElse) {
    std::ofstream(state) << "a file where the folder should be";
    const Run r = Play({"--data-dir", dataDir, "--headless", "--frames", "200"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.terminal.begin(), r.terminal.end(), '\n'), 1) << r.terminal;
    EXPECT_NE(r.terminal.find("Cannot write the log file"), std::string::npos) << r.terminal;
}

// A scenario's error is one line on stderr and nothing more, for the scripts that read it.
TEST_F(QuietTerminal, AScenariosErrorIsExactlyOneLine) {
    const std::string bad = eng::files::Join(root, "bad.json");
    std::ofstream(bad) << R"({"round": {"speed": 2}})";
    const Run r = Play({"--scenario", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.terminal.begin(), r.terminal.end(), '\n'), 1) << r.terminal;
    EXPECT_NE(r.terminal.find("unknown key"), std::string::npos) << r.terminal;
}

}  // namespace
