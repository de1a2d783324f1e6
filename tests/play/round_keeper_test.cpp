#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "board/Circle.h"
#include "board/GameLevel.h"
#include "engine/Random.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/NextObject.h"
#include "play/PivotRotation.h"
#include "play/RoundKeeper.h"
#include "progress/KeptRoundSample.h"
#include "progress/RoundFile.h"
#include "progress/ScorePanel.h"
#include "progress/SettingsFixture.h"
#include "screens/Continue.h"
#include "screens/NewRound.h"
#include "screens/Pause.h"

namespace {

constexpr double kDt = 1.0 / 64;
constexpr eng::Vec2 kTapPoint{540, 700};  // the background, clear of every control

class KeptRounds : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        RoundFile::Forget();
        RoundFile::Enable(true);
        RegisterScenes(*engine);
        BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);  // no ad holds the round
        BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
    }
    void TearDown() override {
        RoundFile::Forget();
        RoundFile::Enable(false);
        SettingsFixture::TearDown();
    }
    std::string RoundPath() const { return eng::files::Join(dataDir, "round.json"); }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) engine->Step(kDt);
    }
    void Load(const std::string& scene) {
        engine->LoadScene(scene);
        engine->Step(0);
    }
    eng::Button* ButtonNamed(const std::string& name) {
        eng::GameObject* o = engine->Find(name);
        return o ? o->GetComponent<eng::Button>() : nullptr;
    }
};

// What a round does from some moment on, in steps counted from that moment.
struct Trace {
    struct Shot {
        int step, number, preview, ring, idx;
        bool operator==(const Shot&) const = default;
    };
    std::vector<Shot> shots;
    std::vector<std::pair<int, int>> merges;  // step, number before
    int endStep = -1;
    int endType = -1;
    int score = -1;
};

// Plays the round on screen: a tap every `every` steps from `first` on, each at a step
// counted from `origin`, until it ends. Returns each step at which the launcher set off.
struct Player {
    eng::Engine& e;
    Trace trace;
    std::vector<int> settles;
    int step = 0;
    int origin = 0;

    void Attach() {
        GamePlay* play = e.FindComponent<GamePlay>();
        PivotRotation* pivot = e.FindComponent<PivotRotation>();
        NextObject* next = e.FindComponent<NextObject>();
        const eng::ObjectRef owner = play->gameObject().ref();
        pivot->stateDidChanged.Subscribe(
            [this](bool on) {
                if (on) settles.push_back(step);
            },
            owner);
        play->shotFired.Subscribe(
            [this, next](CircleColor* orb, Circle* slot) {
                trace.shots.push_back({step - origin, orb->number(),
                                       next->current() ? next->current()->number() : 0,
                                       slot ? slot->row : -1, slot ? slot->idx : -1});
            },
            owner);
        play->numberDoubled.Subscribe(
            [this](CircleColor*, int32_t before) {
                trace.merges.push_back({step - origin, before});
            },
            owner);
        play->roundEnded.Subscribe(
            [this, play](GamePlay::GameOverType t) {
                trace.endStep = step - origin;
                trace.endType = int(t);
                trace.score = play->gameHud ? e.FindComponent<ScorePanel>()->score() : -1;
            },
            owner);
    }
};

void PrintTo(const Trace::Shot& s, std::ostream* os) {
    *os << "{step " << s.step << ": " << s.number << " to ring " << s.ring << " idx " << s.idx
        << ", preview " << s.preview << "}";
}

bool Taps(int stepFromRoundStart) {
    // From the first moment a shot can go, then every 1.3 s: merges, swaps and a full board.
    return stepFromRoundStart >= 224 && (stepFromRoundStart - 224) % 83 == 0;
}

TEST_F(KeptRounds, AContinuedRoundDrawsAndScoresExactlyAsThePlayedThroughOne) {
    eng::Random::Seed(21);
    Load("GameScene");
    Player a{*engine, {}, {}};
    Step();
    a.step = 1;
    a.Attach();
    std::optional<KeptRound> kept;
    int keptAt = -1;
    std::optional<KeptRound> seen;
    for (; a.trace.endStep < 0 && a.step < 64 * 200; ++a.step) {
        if (Taps(a.step)) engine->Tap(kTapPoint);
        engine->Step(kDt);
        // The round as it was kept after the sixth shot: the file's, not a copy in memory.
        const auto& k = RoundFile::Kept();
        if (!kept && k && a.trace.shots.size() >= 6 && k != seen) {
            RoundFile::Flush();
            std::string error;
            kept = RoundFile::Read(RoundPath(), &error);
            ASSERT_TRUE(kept) << error;
            ASSERT_EQ(*kept, *k);
            // Taken when the launcher last set off, before the step that wrote it.
            for (int s : a.settles)
                if (s < a.step) keptAt = s;
        }
        seen = k;
    }
    ASSERT_TRUE(kept);
    ASSERT_GE(a.trace.endStep, 0) << "the round did not end";
    const int endA = a.step;
    // From the moment it was kept on.
    Trace after;
    for (const auto& s : a.trace.shots)
        if (s.step > keptAt)
            after.shots.push_back({s.step - keptAt, s.number, s.preview, s.ring, s.idx});
    for (const auto& m : a.trace.merges)
        if (m.first > keptAt) after.merges.push_back({m.first - keptAt, m.second});
    ASSERT_GE(after.shots.size(), 3u) << "too little left to compare";

    // The game-over screen recorded the round: it is no longer kept.
    Step(64 * 6);
    RoundFile::Flush();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
    EXPECT_FALSE(RoundFile::Kept());

    // The same round continued, the random source elsewhere meanwhile.
    eng::Random::Seed(12345);
    RoundFile::Keep(*kept);
    RoundFile::ContinueNext(true);
    Load("GameScene");
    Player b{*engine, {}, {}};
    Step();
    b.step = 1;
    b.Attach();
    RoundKeeper* keeper = engine->FindComponent<RoundKeeper>();
    ASSERT_TRUE(keeper->continued());
    // Every orb in its slot from the start, as the board comes in.
    {
        const GameLevel* level = engine->FindComponent<GameLevel>();
        size_t at = 0;
        for (const auto& ring : level->circleList)
            for (const auto& slot : ring) {
                const int n = slot->GetChildNumber();
                EXPECT_EQ(n < 0 ? 0 : n, kept->slots[at]) << "slot " << at;
                ++at;
            }
    }
    for (; b.settles.empty() && b.step < 64 * 10; ++b.step) engine->Step(kDt);
    ASSERT_EQ(b.settles.size(), 1u);
    b.origin = b.settles[0];
    PivotRotation* pivot = engine->FindComponent<PivotRotation>();
    EXPECT_EQ(pivot->lapsExact(), kept->laps);
    EXPECT_EQ(engine->FindComponent<ScorePanel>()->score(), kept->score);
    for (; b.trace.endStep < 0 && b.step < b.origin + (endA - keptAt) + 64; ++b.step) {
        if (Taps(b.step - b.origin + keptAt)) engine->Tap(kTapPoint);
        engine->Step(kDt);
    }
    EXPECT_EQ(b.trace.shots, after.shots);
    EXPECT_EQ(b.trace.merges, after.merges);
    EXPECT_EQ(b.trace.endType, a.trace.endType);
    EXPECT_EQ(b.trace.endStep, a.trace.endStep - keptAt);
    EXPECT_EQ(b.trace.score, a.trace.score);
    EXPECT_GT(a.trace.score, kept->score);  // the part compared scored too
}

TEST_F(KeptRounds, PausingKeepsTheRoundAsItStandsAndQuittingOffersItOnTheMenu) {
    eng::Random::Seed(3);
    Load("GameScene");
    for (int s = 1; s < 64 * 9; ++s) {
        if (s == 224 || s == 320) engine->Tap(kTapPoint);
        Step();
    }
    RoundFile::Flush();
    ASSERT_TRUE(RoundFile::Kept());
    const double settledLaps = RoundFile::Kept()->laps;
    PivotRotation* pivot = engine->FindComponent<PivotRotation>();
    ASSERT_TRUE(pivot->play());
    EXPECT_LT(pivot->lapsExact(), settledLaps);  // the clock ran on since the last shot

    engine->FindComponent<RoundInput>()->OpenPause();
    Step();
    RoundFile::Flush();
    std::string error;
    const auto onPause = RoundFile::Read(RoundPath(), &error);
    ASSERT_TRUE(onPause) << error;
    EXPECT_EQ(onPause->laps, pivot->lapsExact());

    // Losing focus while paused changes nothing; the file is not written every frame either.
    const auto written = std::filesystem::last_write_time(RoundPath());
    engine->PushInput({eng::InputEvent::Type::FocusLost, {}});
    Step(64);
    RoundFile::Flush();
    EXPECT_EQ(*RoundFile::Read(RoundPath(), &error), *onPause);
    EXPECT_EQ(std::filesystem::last_write_time(RoundPath()), written);

    engine->FindComponent<Pause>()->OnQuit();
    for (int i = 0; i < 64 * 5 && engine->ActiveScene() != "MainMenu"; ++i) Step();
    ASSERT_EQ(engine->ActiveScene(), "MainMenu");
    Step(64 * 3);
    ASSERT_NE(ButtonNamed("Continue"), nullptr);
    EXPECT_EQ(GameSettings::settings->playcount(), 0u);  // quitting records nothing
    EXPECT_EQ(*RoundFile::Kept(), *onPause);
}

TEST_F(KeptRounds, ARoundPausedBeforeItsFirstShotIsKeptOnceTheLauncherTurns) {
    auto pauseAndQuit = [&] {
        engine->FindComponent<RoundInput>()->OpenPause();
        Step();
        RoundFile::Flush();
        const bool kept = std::filesystem::exists(RoundPath());
        engine->FindComponent<Pause>()->OnQuit();
        for (int i = 0; i < 64 * 5 && engine->ActiveScene() != "MainMenu"; ++i) Step();
        EXPECT_EQ(engine->ActiveScene(), "MainMenu");
        Step(64 * 3);
        EXPECT_EQ(ButtonNamed("Continue") != nullptr, kept);
        return kept;
    };
    eng::Random::Seed(3);
    // While the board comes in nothing of the round has happened yet.
    Load("GameScene");
    Step(64);
    ASSERT_FALSE(engine->FindComponent<PivotRotation>()->play());
    EXPECT_FALSE(pauseAndQuit());

    Load("GameScene");
    PivotRotation* pivot = engine->FindComponent<PivotRotation>();
    const double laps = pivot->lapsExact();
    for (int i = 0; i < 64 * 8 && !pivot->play(); ++i) Step();
    ASSERT_TRUE(pivot->play());
    Step(64);
    const KeptRound now = engine->FindComponent<RoundKeeper>()->Capture();
    ASSERT_TRUE(pauseAndQuit());
    const auto& k = RoundFile::Kept();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->score, 0);
    EXPECT_EQ(k->OrbCount(), 0);
    EXPECT_LT(k->laps, laps);
    EXPECT_EQ(k->orb, now.orb);
    EXPECT_EQ(k->preview, now.preview);
    EXPECT_EQ(GameSettings::settings->playcount(), 0u);
}

// The round ends in the very frame a settled shot was taken for the file: the finished
// round must not be written, or a crash before the game-over screen would offer it again.
TEST_F(KeptRounds, ARoundThatEndsInTheFrameOfAQueuedKeepIsNotWritten) {
    eng::Random::Seed(3);
    Load("GameScene");
    for (int s = 1; s < 64 * 9; ++s) {
        if (s == 224 || s == 320) engine->Tap(kTapPoint);
        Step();
    }
    RoundFile::Flush();
    ASSERT_TRUE(RoundFile::Kept());
    auto text = [&] {
        const auto bytes = testutil::ReadBytes(RoundPath());
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string before = text();
    const KeptRound kept = *RoundFile::Kept();
    PivotRotation* pivot = engine->FindComponent<PivotRotation>();
    ASSERT_TRUE(pivot->play());

    // One frame: a lap reward starts the launcher again, then the round is over.
    pivot->AddLap(3);
    engine->FindComponent<Continue>()->OnCancel();
    for (int i = 0; i < 64 * 5 && engine->ActiveScene() != "GameOver"; ++i) {
        Step();
        RoundFile::Flush();
        if (engine->ActiveScene() == "GameOver") break;
        ASSERT_EQ(text(), before) << "step " << i;
        ASSERT_EQ(*RoundFile::Kept(), kept) << "step " << i;
    }
    ASSERT_EQ(engine->ActiveScene(), "GameOver");
    Step(64);
    RoundFile::Flush();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
    EXPECT_FALSE(RoundFile::Kept());
    EXPECT_EQ(GameSettings::settings->playcount(), 1u);
}

TEST_F(KeptRounds, ANewModeAsksOnceThenDropsTheKeptRound) {
    eng::Random::Seed(3);
    RoundFile::Keep(testutil::SmallKeptRound(8, 5.5, 2, 4, 40, 3));
    Load("MainMenu");
    Step(64 * 3);
    eng::Button* classic = ButtonNamed("Classic");
    ASSERT_NE(classic, nullptr);
    NewRound* ask = engine->FindComponent<NewRound>();
    ASSERT_NE(ask, nullptr);

    classic->onClick.Invoke();
    Step(64);
    EXPECT_TRUE(ask->open());
    ButtonNamed("NewRoundBack")->onClick.Invoke();
    Step(64 * 3);
    EXPECT_FALSE(ask->open());
    EXPECT_EQ(engine->ActiveScene(), "MainMenu");
    RoundFile::Flush();
    EXPECT_TRUE(std::filesystem::exists(RoundPath()));

    classic->onClick.Invoke();
    Step(64);
    ButtonNamed("NewRoundStart")->onClick.Invoke();
    RoundFile::Flush();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
    EXPECT_FALSE(RoundFile::Kept());
    Step(64 * 3);
    ASSERT_EQ(engine->ActiveScene(), "GameScene");
    RoundKeeper* keeper = engine->FindComponent<RoundKeeper>();
    EXPECT_FALSE(keeper->continued());
    const GameLevel* level = engine->FindComponent<GameLevel>();
    EXPECT_FALSE(level->circleList[0][0]->hasChild());  // a new, empty board
}

}  // namespace

namespace {

// The command line's side: a run that quits mid-round keeps it, the next continues it, and a
// bot without --keep-rounds neither reads nor writes the file.
TEST(KeptRoundRuns, QuittingKeepsTheRoundTheNextRunContinuesItAndTheBotLeavesItAlone) {
    const std::string dir = ::testing::TempDir() + "kept_round_runs_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    const std::string round = dir + "/round.json";
    eng::Log::SetQuiet(true);
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-dir", dir, "--headless", "--seed", "3"});
        return testutil::RunProgram(args);
    };
    // Quits (its frames are up) in the middle of its round.
    ASSERT_EQ(run({"--frames", "2000", "--autoplay", "1", "--keep-rounds"}).status, 0);
    ASSERT_TRUE(std::filesystem::exists(round));
    std::string error;
    const auto kept = RoundFile::Read(round, &error);
    ASSERT_TRUE(kept) << error;
    const auto bytes = testutil::ReadBytes(round);

    const auto bot = run({"--autoplay", "1"});
    ASSERT_EQ(bot.status, 0);
    EXPECT_EQ(testutil::ReadBytes(round), bytes);  // neither read nor written

    std::vector<std::string> logs;
    const auto old = eng::Log::SetSink([&](const std::string& l) { logs.push_back(l); });
    const auto next = run({"--autoplay", "1", "--keep-rounds"});
    eng::Log::SetSink(old);
    ASSERT_EQ(next.status, 0);
    EXPECT_EQ(std::count(
                  logs.begin(), logs.end(),
                  "Continuing the kept round (Classic, score " + std::to_string(kept->score) + ")"),
              1);
    const auto line = nlohmann::json::parse(next.out);
    EXPECT_GE(line["score"].get<int>(), kept->score);
    EXPECT_FALSE(std::filesystem::exists(round));  // recorded, so no longer kept
    EXPECT_FALSE(RoundFile::enabled());
    eng::Log::SetQuiet(false);
    std::filesystem::remove_all(dir);
}

}  // namespace
