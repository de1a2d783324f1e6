#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "play/Contour.h"
#include "play/Line.h"
#include "play/NextObject.h"
#include "progress/GameHud.h"
#include "screens/Continue.h"
#include "screens/HudAnimation.h"

namespace {

const char* kEmptyBoard = ". | . . . . . . | . . . . . . . . . . . .";
// Centre and, for an orb straight above the board, the two nearest slots of each ring.
const char* kBlocked = "1 | 2 4 . . . . | 8 16 . . . . . . . . . .";
// 18 orbs, the centre free; only the two 2s of ring 1 could join a landing 2.
const char* kAlmostFull =
    ". | 2 2 8 16 32 64 | 128 256 512 1024 2048 4096 8192 16384 32768 65536 131072 262144";

}  // namespace

// A round on the board scene, driven by taps on the background.
class Round : public BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        scene.play->roundEnded.Subscribe([this](GamePlay::GameOverType t) { ends.push_back(t); });
        scene.pivot->stateDidChanged.Subscribe(
            [this](bool v) { states.push_back(v ? "true" : "false"); });
        scene.play->numberDoubled.Subscribe([this](CircleColor*, int32_t) { ++merges; });
    }

    CircleColor* LauncherOrb() const {
        return scene.carrier->GetComponentInChildren<CircleColor>();
    }
    // The launcher turns with an orb of this number, straight above the board.
    void StartTurning(int number) {
        scene.pivot->CreateCircleColor(true);
        LauncherOrb()->number(number);
        states.clear();
    }
    // A tap on the background, taken in the next frame.
    void Tap() {
        engine->Tap({540, 300});
        engine->Step(kDt);
    }
    long Moves() const {
        const auto played = Played();
        return std::count(played.begin(), played.end(), "move");
    }

    std::vector<GamePlay::GameOverType> ends;
    std::vector<std::string> states;
    int merges = 0;
};

TEST_F(Round, ShotLandsInTheCentreAndTheNextOrbComes) {
    StartTurning(2);
    const int preview = scene.next->current()->number();
    Tap();
    EXPECT_EQ(Moves(), 1);
    EXPECT_FALSE(scene.pivot->play());
    // 0.2 s to grow, then 2.75 units at speed 10.
    RunTo(0.475 - kDt);
    EXPECT_EQ(LauncherOrb(), nullptr);  // already the centre slot's
    EXPECT_FALSE(scene.pivot->play());
    RunTo(0.475 + kDt);
    EXPECT_EQ(Board(), "2 | . . . . . . | . . . . . . . . . . . .");
    ASSERT_NE(LauncherOrb(), nullptr);
    EXPECT_EQ(LauncherOrb()->number(), preview);
    EXPECT_EQ(states, (std::vector<std::string>{"false", "true"}));
    EXPECT_TRUE(ends.empty());
}

TEST_F(Round, BlockedShotSwapsWithThePreviewWithoutTheMoveSound) {
    SetBoard(kBlocked);
    StartTurning(2);
    const int preview = scene.next->current()->number();
    Tap();
    EXPECT_EQ(states, (std::vector<std::string>{"false"}));
    RunTo(Now() + 0.2);
    EXPECT_EQ(states, (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(Moves(), 0);
    EXPECT_EQ(Board(), kBlocked);
    EXPECT_EQ(LauncherOrb()->number(), preview);
    EXPECT_EQ(scene.next->current()->number(), 2);
}

TEST_F(Round, LandingThatFillsTheBoardEndsTheRoundWithLapsLeft) {
    struct Case {
        int number;
        bool ends;
        const char* board;
    };
    const Case cases[] = {
        {1, true,
         "1 | 2 2 8 16 32 64 | 128 256 512 1024 2048 4096 8192 16384 32768 65536 131072 262144"},
        // The 2 takes both 2s; the largest outer orbs that reach the freed slots drop in.
        {2, false,
         "4 | 262144 2048 8 16 32 64 | 128 256 512 1024 . 4096 8192 16384 32768 65536 131072 ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ClearBoard();
        ends.clear();
        SetBoard(kAlmostFull);
        StartTurning(c.number);
        Tap();
        Run(3);
        EXPECT_EQ(Board(), c.board);
        EXPECT_GT(scene.pivot->laps(), 10.f);
        if (c.ends) {
            EXPECT_EQ(ends,
                      (std::vector<GamePlay::GameOverType>{GamePlay::GameOverType::SlotsFull}));
            // Held for good: no next orb, the clock stands.
            EXPECT_EQ(LauncherOrb(), nullptr);
            EXPECT_FALSE(scene.pivot->play());
            const float laps = scene.pivot->laps();
            Run(2);
            EXPECT_EQ(scene.pivot->laps(), laps);
        } else {
            EXPECT_TRUE(ends.empty());
            EXPECT_TRUE(scene.pivot->play());
            EXPECT_NE(LauncherOrb(), nullptr);
            scene.pivot->play(false);
        }
    }
}

TEST_F(Round, RunOutLapsEndTheRoundThroughTheContinuePanelsCancel) {
    auto* panel = engine->CreateObject("Continue")->AddComponent<Continue>();
    panel->contour = scene.contour;
    panel->gameplay = scene.play;
    scene.play->continueScript = panel;
    double loadedAt = -1;
    engine->RegisterScene("GameOver", [&](eng::Engine& e) { loadedAt = e.time.time; });
    StartTurning(2);
    scene.pivot->laps(0.25f);
    RunTo(0.75 + kDt);
    ASSERT_EQ(ends, (std::vector<GamePlay::GameOverType>{GamePlay::GameOverType::LapsFinshed}));
    // A tap now fires nothing.
    Tap();
    EXPECT_EQ(Moves(), 0);
    RunTo(1.75);
    EXPECT_LT(loadedAt, 0);  // the panel waits 1 s, then the board takes 0.8 s to leave
    RunTo(4);
    EXPECT_GT(loadedAt, 1.75);
}

// A tap that comes while the launcher does not turn fires nothing, and still starts a new
// series of merges.
enum class Phase { Appear, Flight, Swap, Cascade };
struct Busy {
    const char* name;
    Phase phase;
    const char* board;
    const char* after;  // the board once everything has played out
    long moves;
    std::vector<std::string> states;
};

class TapWhileBusy : public Round, public ::testing::WithParamInterface<Busy> {
  protected:
    // Brings the round to the busy moment.
    void Reach(Phase phase) {
        switch (phase) {
            case Phase::Appear:
                scene.contour->Appear();
                RunTo(2);  // the first orb is on, the launcher not yet turning
                EXPECT_NE(LauncherOrb(), nullptr);
                break;
            case Phase::Flight:
                StartTurning(2);
                Tap();
                Run(0.1);
                break;
            case Phase::Swap:
                StartTurning(2);
                Tap();
                Run(0.05);
                break;
            case Phase::Cascade:
                StartTurning(4);
                Tap();
                while (merges == 0 && Now() < 3) Run(kDt);
                EXPECT_EQ(scene.play->currentCombo(), 1);
                break;
        }
    }
};

TEST_P(TapWhileBusy, FiresNothing) {
    const Busy& b = GetParam();
    SetBoard(b.board);
    Reach(b.phase);
    const long movesBefore = Moves();
    Tap();
    EXPECT_EQ(Moves(), movesBefore);
    EXPECT_EQ(scene.play->currentCombo(), 0);
    Run(4);
    EXPECT_EQ(Board(), b.after);
    EXPECT_EQ(Moves(), b.moves);
    EXPECT_EQ(states, b.states);
    EXPECT_TRUE(scene.pivot->play());
}

INSTANTIATE_TEST_SUITE_P(
    Round, TapWhileBusy,
    ::testing::Values(Busy{"Appear", Phase::Appear, kEmptyBoard, kEmptyBoard, 0, {"true"}},
                      Busy{"Flight",
                           Phase::Flight,
                           kEmptyBoard,
                           "2 | . . . . . . | . . . . . . . . . . . .",
                           1,
                           {"false", "true"}},
                      Busy{"Swap", Phase::Swap, kBlocked, kBlocked, 0, {"false", "true"}},
                      Busy{"Cascade",
                           Phase::Cascade,
                           ". | 4 4 . . . . | . . . . . . . . . . . .",
                           "8 | . . . . . . | . . . . . . . . . . . .",
                           1,
                           {"false", "true"}}),
    [](const ::testing::TestParamInfo<Busy>& i) { return std::string(i.param.name); });

TEST_F(Round, TapDuringACascadeCountsOnlyTheMergesAfterIt) {
    std::vector<int> comboValues, lapGains;
    scene.scorePanel->comboAdded.Subscribe([&](int32_t v, int32_t) { comboValues.push_back(v); });
    scene.pivot->lapsDidIncreased.Subscribe([&](int32_t v) { lapGains.push_back(v); });
    // Three merges in one shot: 4, then 8 at the centre, then 16 where an outer 16 dropped.
    SetBoard(". | 4 4 8 8 1 1 | 16 . 2 . . 16 . . . . . .");
    StartTurning(4);
    Tap();
    while (merges == 0 && Now() < 3) Run(kDt);
    Tap();
    Run(6);
    EXPECT_EQ(merges, 3);
    // The tap's merge series starts afresh: its first merge leaves the combo as it is.
    EXPECT_EQ(comboValues, (std::vector<int>{0, 0, 1}));
    // The first turn-back carries 11.0 past the 11 on show; the reward counts two merges.
    EXPECT_EQ(lapGains, (std::vector<int>{1, 2}));
    EXPECT_TRUE(scene.pivot->play());
}

TEST_F(Round, BoardAndLauncherComeInAndLeaveTogether) {
    eng::GameObject& outline = scene.contour->gameObject();
    outline.SetLocalScale({0, 0, 0});
    std::vector<std::string> order;
    scene.pivot->stateDidChanged.Subscribe([&](bool v) { order.push_back(v ? "on" : "off"); });
    scene.pivot->gameStartEvent.Subscribe([&] { order.push_back("start"); });
    const float pivotStart = 180;

    scene.contour->Appear();
    EXPECT_FLOAT_EQ(scene.pivot->gameObject().localEuler().z, pivotStart);
    float most = 0;
    while (Now() < 1.5 - 1e-9) {
        Run(kDt);
        most = std::max(most, outline.localScale().x);
    }
    EXPECT_GT(most, 1.f);  // the spring overshoots, then settles
    EXPECT_FLOAT_EQ(outline.localScale().x, 1.f);
    EXPECT_FLOAT_EQ(scene.pivot->gameObject().localEuler().z, 360.f);
    ASSERT_NE(LauncherOrb(), nullptr);
    RunTo(2.5 - kDt);
    EXPECT_TRUE(order.empty());
    RunTo(2.5);
    EXPECT_EQ(order, (std::vector<std::string>{"on", "start"}));

    bool done = false;
    scene.contour->Disappear([&] { done = true; });
    EXPECT_FALSE(scene.pivot->play());
    const double t0 = Now();
    RunTo(t0 + 0.2);
    EXPECT_GT(outline.localScale().x, 1.f);  // ease-in-back pulls back before it goes
    RunTo(t0 + 0.8 - kDt);
    EXPECT_FALSE(done);
    RunTo(t0 + 0.8);
    EXPECT_TRUE(done);
    EXPECT_EQ(outline.localScale().x, 0.f);
}

TEST_F(Round, LeavingHandsTheActionToTheHudAndCancelsAPendingStart) {
    auto* hud = engine->CreateObject("Hud")->AddComponent<HudAnimation>();
    scene.contour->hudAnimation = hud;
    scene.contour->Appear();
    Run(1);
    bool done = false;
    scene.contour->Disappear([&] { done = true; });
    RunTo(1.8 - kDt);
    EXPECT_FALSE(done);  // the HUD leaves only after the board
    Run(3);
    EXPECT_TRUE(done);
    // The launcher never started turning.
    EXPECT_FALSE(scene.pivot->play());
    EXPECT_EQ(scene.pivot->laps(), 11.f);
}

TEST_F(Round, BoardLeavingMidCascadeStillLeavesAndTheLauncherStaysStill) {
    scene.hud->contour = scene.contour->gameObject().ref();
    SetBoard(". | 4 4 8 8 1 1 | 16 . 2 . . 16 . . . . . .");
    StartTurning(4);
    Tap();
    while (merges == 0 && Now() < 3) Run(kDt);
    ASSERT_EQ(merges, 1);
    bool done = false;
    scene.contour->Disappear([&] { done = true; });
    // The cascade's turn-backs still change the laps while the board leaves.
    scene.hud->LapsChanged(5);
    Run(0.8 + kDt);
    EXPECT_TRUE(done);
    Run(5);
    EXPECT_EQ(scene.pivot->line(), nullptr);  // the cascade is over
    const float laps = scene.pivot->laps();
    Run(2);
    EXPECT_FALSE(scene.pivot->play());
    EXPECT_EQ(scene.pivot->laps(), laps);
}
