// Whole rounds through the real scenes: round scenarios and the autoplay bot.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "app/Scenario.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "play/GamePlay.h"
#include "progress/GameData.h"
#include "progress/GameSettings.h"
#include "sdk/HouseAdScreen.h"

using nlohmann::json;

namespace {

// Owns a fresh folder for one test and deletes it with everything in it at the end of the scope.
// Declare it before whatever writes there, so that it is destroyed last.
class TempDir {
  public:
    TempDir() {
        std::string t =
            (std::filesystem::temp_directory_path() / "ringmerge-round-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself and needs a writable buffer. If
        // it fails, path stays empty.
        if (mkdtemp(t.data())) path = t;
    }
    ~TempDir() {
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// What a scenario run left behind. The JSON stays null unless rc is 0, so tests assert rc before
// they look into it.
struct RoundRun {
    int rc = -1;
    json out;
    std::string err;
};

// Writes the text to a file of its own, plays it on a new engine and parses what was printed.
// Nothing but the text differs between two calls.
RoundRun RunRoundJson(const std::string& text) {
    TempDir dir;
    const std::string file = dir.path + "/round.json";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // RunScenario reads it.
    std::ofstream(file) << text;
    eng::Log::SetQuiet(true);
    RoundRun r;
    std::ostringstream out, err;
    {
        // The inner scope destroys the engine while the log is still quiet.
        eng::Engine engine;
        r.rc = RunScenario(engine, file, out, err);
    }
    eng::Log::SetQuiet(false);
    r.err = err.str();
    if (r.rc == 0) r.out = json::parse(out.str());
    return r;
}

// The events of one name, in order.
std::vector<json> Events(const json& out, const std::string& name) {
    std::vector<json> v;
    for (const json& e : out.at("events"))
        if (e.at("event") == name) v.push_back(e);
    return v;
}

// Three rings of 1, 6 and 12 slots, from the middle outwards: 18 orbs lie and only the middle slot
// is free.
const char* kFullBut1 = ". | 2 4 8 2 4 8 | 16 32 64 128 16 32 64 128 16 32 64 128";

}  // namespace

TEST(RoundScenario, ALandingThatFillsTheBoardEndsTheRoundWithLapsLeft) {
    // No orb on the board is a 1024, so the landing merges with nothing and fills the last slot.
    const RoundRun r = RunRoundJson(std::string(R"({"round": {"board": ")") + kFullBut1 +
                                    R"(", "orbs": [1024], "taps": [1.0, 3.6], "duration": 12}})");
    ASSERT_EQ(r.rc, 0) << r.err;
    // The tap during the entrance fires nothing; the second lands in the one free slot.
    const auto fires = Events(r.out, "fire");
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(fires[0]["value"], (json{{"ring", 0}, {"idx", 0}}));
    const auto ends = Events(r.out, "gameOverEvent");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["value"], "SlotsFull");
    EXPECT_TRUE(Events(r.out, "lapsDidChanged").empty());  // laps were left
    const auto scenes = Events(r.out, "scene");
    // The scene the round starts in and the one that follows it.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[1]["value"], "GameOver");
    // The board and HUD leave 1 s after the end, then the scene changes.
    EXPECT_GT(scenes[1]["t"].get<double>(), ends[0]["t"].get<double>() + 1.0);
    EXPECT_EQ(r.out["hud"]["laps"], "10");
    EXPECT_EQ(r.out["settings"]["playcount"], 1);
    // Nothing merged, so the round counts as played but adds no score.
    EXPECT_EQ(r.out["settings"]["totalscore"], 0);
}

TEST(RoundScenario, GameTimeStandsStillWhilePausedAndTheLapClockGoesOnAfter) {
    // Returns the time of the first lap event, or -1 if none came, which no expected time equals.
    auto firstLapAt = [](const std::string& pauses) {
        const RoundRun r =
            RunRoundJson(R"({"round": {"pauses": )" + pauses + R"(, "duration": 8}})");
        EXPECT_EQ(r.rc, 0) << r.err;
        const auto laps = Events(r.out, "lapsDidChanged");
        return laps.empty() ? -1.0 : laps[0]["t"].get<double>();
    };
    // Turning starts at 3.3125 (panel 0.8 s, half turn 1.5 s, 1 s wait); one lap is 3 s.
    EXPECT_DOUBLE_EQ(firstLapAt("[]"), 6.3125);
    // The pause of three seconds leaves the event's time as it was, since events carry game time:
    // 3.3125 plus one lap of 3 s. Both numbers are exact in binary, so the comparison may be exact
    // too.
    EXPECT_DOUBLE_EQ(firstLapAt("[[4.0, 7.0]]"), 6.3125);
}

TEST(RoundScenario, InfinityShowsEndlessLapsThatNeverRunOut) {
    const RoundRun r = RunRoundJson(R"({"round": {"mode": "Infinity", "duration": 8}})");
    ASSERT_EQ(r.rc, 0) << r.err;
    // The sign is for the HUD only; the event below shows that a count still runs behind it.
    EXPECT_EQ(r.out["hud"]["laps"], "\u221e");
    const auto laps = Events(r.out, "lapsDidChanged");
    ASSERT_FALSE(laps.empty());
    EXPECT_EQ(laps[0]["value"], 99997);
    EXPECT_TRUE(Events(r.out, "gameOverEvent").empty());
}

TEST(RoundScenario, AMergeScoresAndTheGameOverAwardsItAsExperience) {
    // The 8 lands in the middle next to two more 8s and merges. The later taps keep firing until
    // the board is full, and the duration leaves ample time for that.
    const RoundRun r = RunRoundJson(
        R"({"seed": 3, "round": {"board": ". | 8 8 2 4 2 4 | 16 32 64 128 16 32 64 128 16 32 64 128",
            "orbs": [8], "taps": [3.6, 8, 10, 12, 14, 16, 18, 20, 22, 24], "duration": 60}})");
    ASSERT_EQ(r.rc, 0) << r.err;
    ASSERT_FALSE(Events(r.out, "gameOverEvent").empty());
    // The HUD holds the score as text.
    const int score = std::stoi(r.out["hud"]["score"].get<std::string>());
    EXPECT_GE(score, 16);  // 8 + 8 + 8 doubles to 16 at least
    const auto xp = Events(r.out, "currxp");
    const auto levels = Events(r.out, "level");
    // The award may show as a moving bar, as a new level, or as both, so one kind of event is
    // enough.
    ASSERT_FALSE(xp.empty() && levels.empty());
    const json& s = r.out["settings"];
    // The scenario plays a single round, so its score is both the best and the total.
    EXPECT_EQ(s["highscore"], score);
    EXPECT_EQ(s["totalscore"], score);
    // The award comes after the screen opened, and what it wrote is what is stored.
    const double opened = Events(r.out, "scene")[1]["t"].get<double>();
    // Takes the first bar event, or the first level event if the bar sent none. Index 1 above is
    // the game-over scene, after the round's own.
    EXPECT_GT((xp.empty() ? levels : xp)[0]["t"].get<double>(), opened + 1.7);
    // With level events alone there is no last bar value to compare with the stored one.
    if (!xp.empty()) {
        EXPECT_EQ(xp.back()["value"], s["currxp"]);
    }
}

TEST(RoundScenario, AMalformedRoundGetsOneClearLine) {
    // Each message is only a part of the expected line, so the wording around it may change.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"round": 3})", "\"round\" must be an object"},
        {R"({"round": {"mode": "Endless"}})", "\"round.mode\" must be"},
        {R"({"round": {"level": -1}})", "\"round.level\" must be between"},
        {R"({"round": {"orbs": [3]}})", "\"round.orbs\": 3 is not a power of two"},
        {R"({"round": {"taps": "soon"}})", "\"round.taps\" must be a list of numbers"},
        {R"({"round": {"pauses": [[5, 4]]}})", "\"round.pauses\" must be a list of [open, close]"},
        {R"({"round": {"pauses": [[5, 6], [1, 2]]}})", "in order of their opening"},
        {R"({"round": {"duration": 0}})", "\"round.duration\" must be between"},
        {R"({"round": {"speed": 2}})", "unknown key \"round.speed\""},
        {R"({"round": {}, "board": ". | . . . . . . | . . . . . . . . . . . ."})",
         "unknown key \"board\""},
        {R"({"round": {"board": "1 | 2"}})", "\"round.board\": "},
    };
    for (const auto& c : cases) {
        const RoundRun r = RunRoundJson(c.json);
        // Status 2 marks refused input; a round that was played returns 0.
        EXPECT_EQ(r.rc, 2) << c.json;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
        // Counting line ends proves that just one fault is reported, and that the line is
        // finished.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

namespace {

// Runs the whole program with these arguments; returns its exit status, keeps its output.
int RunProgram(std::vector<std::string> args, std::string* printed) {
    // The program's name takes the place of argv[0]. It has to go in before the pointers are
    // collected, as inserting may move the strings. The arguments are a copy, so RunApp may write
    // to them.
    args.insert(args.begin(), "ringmerge");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out;
    // Standard output goes into a string for the length of the run.
    auto* old = std::cout.rdbuf(out.rdbuf());
    eng::Log::SetQuiet(true);
    const int rc = RunApp(int(argv.size()), argv.data());
    eng::Log::SetQuiet(false);
    // Put back before the string stream is destroyed, otherwise std::cout would keep writing to a
    // buffer that is gone.
    std::cout.rdbuf(old);
    *printed = out.str();
    return rc;
}

// Reads the player's record straight from the disk, as the next start would find it; empty if
// there is no readable file.
std::optional<GameData> StoredRecord(const std::string& dir) {
    std::string error;
    const auto bytes = eng::files::ReadFile(dir + "/settings.dat", &error);
    if (!bytes) return std::nullopt;
    return GameData::Parse(*bytes, &error);
}

// Experience earned since level 0: the bars of the levels passed, then the current one.
int64_t ExperienceOf(const GameData& d) {
    int64_t xp = d.currxp;
    // Level l takes l * 500 + 200 points. For level 3 with 50 on the bar that is 200 + 700 + 1200
    // + 50 = 2150.
    for (int64_t l = 0; l < d.level; ++l) xp += l * 500 + 200;
    return xp;
}

}  // namespace

TEST(Autoplay, RoundsThroughTheRealScenesAddUpInTheStore) {
    TempDir dir;
    std::string printed;
    ASSERT_EQ(RunProgram({"--headless", "--autoplay", "4", "--mode", "Mixed", "--data-dir",
                          dir.path, "--seed", "11"},
                         &printed),
              0);

    std::istringstream lines(printed);
    std::string line;
    long long total = 0;
    int rounds = 0;
    // One JSON object per line and per round, in the order they were played.
    while (std::getline(lines, line)) {
        const json j = json::parse(line);
        ++rounds;
        EXPECT_EQ(j["round"], rounds);
        // Mixed takes turns, beginning with Classic.
        EXPECT_EQ(j["mode"], rounds % 2 == 1 ? "Classic" : "Infinity");
        // Holds in both directions: an Infinity round must end at the shot limit, and a Classic
        // round must not.
        EXPECT_EQ(j["end"] == "ShotLimit", j["mode"] == "Infinity") << line;
        total += j["score"].get<long long>();
    }
    EXPECT_EQ(rounds, 4);
    const auto d = StoredRecord(dir.path);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->playcount, 4u);
    // The stored total has to match the printed scores, so no round may be lost or counted twice.
    EXPECT_EQ(d->totalscore, uint64_t(total));
}

// From level 3 on the game-over screen opens under a full-screen ad, which holds the award
// back; the bot waits for it as a player must, so every round's score becomes experience.
TEST(Autoplay, EveryRoundsScoreBecomesExperienceAlsoUnderTheGameOverAd) {
    for (const int level : {3, 7}) {
        SCOPED_TRACE(level);
        TempDir dir;
        GameData start = GameData::Default(GameSettings::Now());
        start.level = level;
        const auto bytes = start.Serialize();
        // Written before the program starts, so that it finds a player who already has this level.
        ASSERT_TRUE(eng::files::WriteFileAtomic(dir.path + "/settings.dat", bytes, nullptr));
        std::string printed;
        ASSERT_EQ(RunProgram({"--headless", "--autoplay", "3", "--data-dir", dir.path, "--seed",
                              "5", "--no-intro"},
                             &printed),
                  0);
        int64_t scores = 0;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);)
            scores += json::parse(line)["score"].get<int64_t>();
        // With a sum of zero the comparison below would pass without any award.
        ASSERT_GT(scores, 0);
        const auto d = StoredRecord(dir.path);
        ASSERT_TRUE(d);
        // Compares experience over all levels, because currxp alone starts over when a level is
        // passed.
        EXPECT_EQ(ExperienceOf(*d) - ExperienceOf(start), scores);
    }
}

TEST(RoundKeys, EscAndFocusLossPauseTheRoundAndEscResumesButNotOnceItEnded) {
    TempDir dir;
    eng::Paths::SetDataDir(dir.path);
    eng::Log::SetQuiet(true);
    {
        eng::Engine e;
        RegisterScenes(e);
        BuildAdNetworks(e, DefaultConstantsPath(), 7);  // the same fills every run
        BuildAppObjects(e, MakeOrbSprites(), DefaultConstantsPath());
        e.LoadScene("GameScene");
        // Four seconds, enough for the entrance to finish and the board to start turning.
        for (int i = 0; i < 4 * 64; ++i) e.Step(1.0 / 64);
        RoundInput* in = e.FindComponent<RoundInput>();
        ASSERT_NE(in, nullptr);
        // Input is queued, so the step after it is what makes it take effect.
        auto push = [&](eng::InputEvent::Type t) {
            e.PushInput({t, {}});
            e.Step(1.0 / 64);
        };
        push(eng::InputEvent::Type::FocusLost);
        EXPECT_TRUE(in->paused());
        EXPECT_EQ(e.time.timeScale, 0);
        push(eng::InputEvent::Type::FocusLost);  // already paused: stays paused
        // The pause key toggles, whereas a lost focus only ever pauses.
        push(eng::InputEvent::Type::KeyPause);
        EXPECT_FALSE(in->paused());
        EXPECT_EQ(e.time.timeScale, 1);
        // Resuming may bring the re-activation ad; keys wait until it has gone.
        for (int i = 0; i < 4; ++i) e.Step(1.0 / 64);
        // Waits at most 30 seconds for the ad, and not at all if none is showing.
        for (int i = 0; i < 30 * 64; ++i) {
            const auto* ad = e.FindComponent<sdk::HouseAdScreen>();
            if (!ad || !ad->showing()) break;
            e.Step(1.0 / 64);
        }
        push(eng::InputEvent::Type::KeyPause);
        EXPECT_TRUE(in->paused());
        push(eng::InputEvent::Type::KeyPause);
        EXPECT_FALSE(in->paused());

        // Once the round has ended the scene is on its way out: no pause any more.
        e.FindComponent<GamePlay>()->roundEnded.Invoke(GamePlay::GameOverType::SlotsFull);
        push(eng::InputEvent::Type::KeyPause);
        push(eng::InputEvent::Type::FocusLost);
        EXPECT_FALSE(in->paused());
        EXPECT_EQ(e.time.timeScale, 1);
    }
    eng::Log::SetQuiet(false);
}

TEST(RoundScenario, MakesNoDataFolderOfThePlayers) {
    TempDir dir;
    // Lies inside the temporary folder but is not created here, so if it exists afterwards the
    // program made it.
    const std::string data = dir.path + "/never-made";
    std::string printed;
    EXPECT_EQ(
        RunProgram({"--headless", "--scenario",
                    std::string(RINGMERGE_SOURCE_DATA) + "/../tests/scenarios/round_pause.json",
                    "--data-dir", data},
                   &printed),
        0);
    // Shows that the scenario really ran, without which the missing folder would prove nothing.
    EXPECT_FALSE(printed.empty());
    EXPECT_FALSE(std::filesystem::exists(data));
}
