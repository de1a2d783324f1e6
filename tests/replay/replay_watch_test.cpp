// A finished round keeps its replay in the data folder; watching it in the window plays the
// same round and leaves every file of the player's as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/LeaderboardScreen.h"
#include "app/ReplayWatch.h"
#include "engine/Clipboard.h"
#include "progress/KeptRoundSample.h"
#include "replay/ReplayFixture.h"
#include "replay/Verify.h"

namespace {

using Watching = testutil::ReplayFixture;

// The player's files, each as a digest of its bytes. The logs of events (".jsonl") are the
// app run's, not progress: a run that watches appends to them as any run does.
std::map<std::string, size_t> Files(const std::string& dir) {
    std::map<std::string, size_t> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() == ".jsonl") continue;
        const auto bytes = testutil::ReadBytes(e.path().string());
        out[std::filesystem::relative(e.path(), dir).string()] =
            std::hash<std::string>{}(std::string(bytes.begin(), bytes.end()));
    }
    return out;
}

eng::InputEvent Key(eng::InputEvent::Type t, eng::InputEvent::Nav nav = {}) {
    eng::InputEvent ev{t, {}};
    ev.nav = nav;
    return ev;
}

TEST_F(Watching, AFinishedRoundIsKeptAndWatchingItChangesNothing) {
    // The player's round, through the round screen and the game-over screen.
    RoundFile::Enable(true);
    ReplayStore::Enable(true);
    eng::Random::Seed(51);
    StartRound("Classic");
    testutil::TapPlayer player(4);
    for (long s = 0; s < 64L * 600 && !Recorder()->ended(); ++s) {
        player.BeforeStep(*engine, *Recorder(), *Pivot());
        engine->Step(testutil::kStep);
    }
    const Replay played = Recorder()->replay();
    ASSERT_GT(played.result.score, 0);
    for (int s = 0; s < 64 * 8; ++s) engine->Step(testutil::kStep);
    ASSERT_EQ(engine->ActiveScene(), "GameOver");
    ASSERT_EQ(GameSettings::settings->highscore(), uint32_t(played.result.score));
    // Kept: among the newest, as the best of its mode and beside the best score.
    const auto kept = Files(dataDir);
    const std::string newest =
        "replays/round-000001-Classic-" + std::to_string(played.result.score) + ".replay";
    for (const std::string& name :
         {newest, std::string("replays/best-Classic.replay"), std::string("best.replay")}) {
        ASSERT_TRUE(kept.count(name)) << name;
        const auto r = ReplayStore::ReadFile(eng::files::Join(dataDir, name), nullptr);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(*r, played);
    }
    // A new best: COPY LINK puts the page's link to it on the clipboard, within the focus ring's
    // reach.
    eng::GameObject* copy = engine->Find("CopyLink");
    ASSERT_NE(copy, nullptr);
    for (int s = 0; s < 64 * 4; ++s) engine->Step(testutil::kStep);  // the screen has come in
    const auto order = engine->FocusOrder();
    EXPECT_NE(std::find(order.begin(), order.end(), copy), order.end());
    std::string clipboard;
    const auto oldSink = eng::Clipboard::SetSink([&](const std::string& t) {
        clipboard = t;
        return true;
    });
    copy->GetComponent<eng::Button>()->onClick.Invoke();
    eng::Clipboard::SetSink(oldSink);
    EXPECT_EQ(clipboard, "http://localhost:8000/#replay=" + EncodeReplayText(played));
    std::string text, error;
    ASSERT_TRUE(ReplayTextFrom(clipboard, text, error)) << error;
    EXPECT_EQ(VerifyReplay(text).code, 0);
    // The leaderboard's row of the best score plays it.
    std::optional<Replay> chosen;
    ReplayWatch::SetStarter([&](const Replay& r) { chosen = r; });
    sdk::LeaderboardScreen board;
    board.boards.push_back({"best",
                            "BEST SCORE",
                            {{"Ada", played.result.score + 50, "2026-12-24T12:00:00.000Z"},
                             {"me", played.result.score, "2027-01-02T08:00:00.000Z"}}});
    board.player = "me";
    OpenLeaderboardScreen(*engine, board);
    engine->Step(testutil::kStep);
    // Only the player's own row has one.
    EXPECT_EQ(engine->Find("Row0")->FindDescendant("PlayReplay"), nullptr);
    eng::GameObject* playRow = engine->Find("Row1")->FindDescendant("PlayReplay");
    ASSERT_NE(playRow, nullptr);
    playRow->GetComponent<eng::Button>()->onClick.Invoke();
    ReplayWatch::SetStarter(nullptr);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, played);
    engine->Step(testutil::kStep);

    // And a round in play, as the player left it.
    RoundFile::Keep(testutil::SmallKeptRound(4, 6.5, 2, 8, 40, 3));
    RoundFile::Flush();

    const auto before = Files(dataDir);
    ASSERT_TRUE(before.count("settings.dat") && before.count("round.json"));
    const int writesBefore = writes;
    // A new run that watches it, at 60 frames a second.
    MakeEngine();
    ReplayWatch watch(*engine, played);
    engine->LoadScene("MainMenu");
    eng::StepSplitter steps;
    auto frame = [&] { eng::RunFrame(*engine, steps, 1.0 / 60, nullptr); };
    long f = 0;
    for (; f < 60L * 20 && !Recorder(); ++f) frame();
    ASSERT_TRUE(Recorder() && Recorder()->playingBack());
    ASSERT_NE(engine->Find("ReplayBadge"), nullptr);
    for (; f < 60L * 20 && !Recorder()->started(); ++f) frame();
    // Space pauses the round's clock; the player's taps fire nothing.
    for (int i = 0; i < 120; ++i) frame();
    engine->PushInput(Key(eng::InputEvent::Type::KeyFire));
    frame();
    EXPECT_TRUE(watch.paused());
    const uint32_t heldAt = Recorder()->clock();
    for (int i = 0; i < 90; ++i) {
        if (i % 10 == 0) engine->Tap(testutil::kBoardTap);
        frame();
    }
    EXPECT_EQ(Recorder()->clock(), heldAt);
    engine->PushInput(Key(eng::InputEvent::Type::KeyFire));
    // Right twice: four steps for every one due.
    engine->PushInput(Key(eng::InputEvent::Type::Navigate, eng::InputEvent::Nav::Right));
    engine->PushInput(Key(eng::InputEvent::Type::Navigate, eng::InputEvent::Nav::Right));
    frame();
    EXPECT_FALSE(watch.paused());
    EXPECT_EQ(watch.speed(), 4);
    const uint32_t from = Recorder()->clock();
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_GE(Recorder()->clock() - from, 60u * 4);
    for (; f < 60L * 600 && !Recorder()->ended(); ++f) {
        if (f % 25 == 0) engine->Tap(testutil::kBoardTap);
        frame();
    }
    ASSERT_TRUE(Recorder()->ended());
    EXPECT_EQ(Recorder()->replay().result, played.result);
    EXPECT_EQ(Recorder()->replay().inputs, played.inputs);
    // Then the menu, and the game is the player's own again.
    for (int i = 0; i < 60 * 10 && engine->ActiveScene() != "MainMenu"; ++i) frame();
    EXPECT_EQ(engine->ActiveScene(), "MainMenu");
    EXPECT_FALSE(watch.watching());
    EXPECT_EQ(engine->stepsPerStep, 1);
    EXPECT_EQ(GameSettings::settings->level(), 0);
    EXPECT_EQ(Files(dataDir), before);
    EXPECT_EQ(writes, writesBefore);
}

TEST_F(Watching, EscLeavesForTheMenuAndKeepsNothing) {
    eng::Random::Seed(52);
    StartRound("Infinity");
    testutil::TapPlayer player(6);
    for (long s = 0; s < 64L * 600 && !Recorder()->ended(); ++s) {
        if (Recorder()->replay().result.shots >= 10 && Pivot()->play())
            Recorder()->EndByPlayer(ReplayEnd::ShotLimit);
        else
            player.BeforeStep(*engine, *Recorder(), *Pivot());
        engine->Step(testutil::kStep);
    }
    const Replay played = Recorder()->replay();
    MakeEngine();
    RoundFile::Enable(true);
    ReplayStore::Enable(true);
    const auto before = Files(dataDir);
    {
        ReplayWatch watch(*engine, played);
        engine->LoadScene("MainMenu");
        eng::StepSplitter steps;
        for (int f = 0; f < 60 * 8; ++f) eng::RunFrame(*engine, steps, 1.0 / 60, nullptr);
        ASSERT_TRUE(Recorder() && Recorder()->started());
        engine->PushInput(Key(eng::InputEvent::Type::KeyBack));
        for (int f = 0; f < 60 * 3; ++f) eng::RunFrame(*engine, steps, 1.0 / 60, nullptr);
        EXPECT_EQ(engine->ActiveScene(), "MainMenu");
        EXPECT_FALSE(watch.watching());
    }
    EXPECT_EQ(Files(dataDir), before);
    // The player's own runs keep rounds again.
    EXPECT_TRUE(RoundFile::enabled());
    EXPECT_TRUE(ReplayStore::enabled());
}

}  // namespace
