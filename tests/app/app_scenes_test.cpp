/*
 * Runs the app's real scenes in an engine stepped by hand and checks what must survive a scene
 * change, the end of a round or the end of the engine. Each test registers the scenes, loads one
 * by name and then advances time in steps of 1/64 second, so every wait is a fixed number of
 * steps. The results are read from components found in the engine, from the null audio device's
 * log and from the saved file. State reached through `GameManager::instance` and
 * `GameSettings::settings` is shared by the scenes of one engine, which is why the order of
 * loading, stepping and reading matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/BoardScene.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "app/Scenario.h"
#include "board/GameLevel.h"
#include "engine/audio/Audio.h"
#include "play/NextObject.h"
#include "progress/GameData.h"
#include "progress/GameHud.h"
#include "progress/LevelXP.h"
#include "progress/Levelingup.h"
#include "progress/SettingsFixture.h"
#include "screens/GameOver.h"
#include "screens/Pause.h"
#include "services/Constants.h"
#include "services/GameManager.h"

namespace {

class AppScenes : public testutil::SettingsFixture {};

// Counts over the whole log since the device was made, so a result of 1 after a reload means that
// no second start was logged. Stops and other clips are not counted.
int MusicPlays(const eng::NullAudioDevice& d) {
    return int(std::count_if(d.log.begin(), d.log.end(), [](const auto& c) {
        return c.op == "play" && c.clip == "background_music";
    }));
}

TEST_F(AppScenes, MenuStartsTheMusicOnceAndAReloadKeepsTheFirstAppObjects) {
    auto* audio = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
    ASSERT_NE(audio, nullptr);
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    ASSERT_NE(GameManager::instance, nullptr);
    GameManager* first = GameManager::instance;
    EXPECT_EQ(MusicPlays(*audio), 1);
    EXPECT_TRUE(std::filesystem::exists(FilePath()));

    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    engine->Step(1.0 / 64);
    EXPECT_EQ(GameManager::instance, first);
    EXPECT_EQ(engine->FindComponents<GameManager>().size(), 1u);
    EXPECT_EQ(MusicPlays(*audio), 1);  // still the same loop, not restarted
}

TEST_F(AppScenes, MenuMusicStaysOffWhenTheSwitchIsOff) {
    // Stored before the menu loads, so the menu finds the switch already off when it decides about
    // the music.
    CreateStore()->music(false);
    auto* audio = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
    RegisterScenes(*engine);
    engine->LoadScene("MainMenu");
    engine->Step(1.0 / 64);
    EXPECT_EQ(MusicPlays(*audio), 0);
}

TEST_F(AppScenes, AfterTheRoundsEndThePauseButtonOpensNothingAndTheGameOverStillComes) {
    RegisterScenes(*engine);
    BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
    std::vector<std::string> loaded;
    // Subscribed before the first load, so that load is recorded too and its planned number is in
    // place before the round asks for one.
    engine->sceneLoaded.Subscribe([&](const std::string& name) {
        loaded.push_back(name);
        // A 1024 that fills the last free slot without a match.
        if (name == "GameScene") engine->FindComponent<NextObject>()->plannedNumbers = {1024};
    });
    engine->LoadScene("GameScene");
    engine->Step(0);
    const double dt = 1.0 / 64;
    engine->Step(dt);
    BoardScene board;
    board.level = engine->FindComponent<GameLevel>();
    board.orbTemplate = engine->FindComponent<NextObject>()->orbTemplate;
    // The three groups are slots of 1, 6 and 12. Only the single one is empty, so one shot ends
    // the round. No two equal numbers stand side by side within a group, and the groups share no
    // number, so nothing merges first.
    FillBoard(board,
              *ParseBoardText(". | 2 4 8 2 4 8 | 16 32 64 128 16 32 64 128 16 32 64 128", nullptr));
    const eng::Vec2 pauseButton{130, 1775};
    engine->Tap(pauseButton);  // during the round it pauses
    engine->Step(dt);
    RoundInput* input = engine->FindComponent<RoundInput>();
    EXPECT_TRUE(input->paused());
    EXPECT_EQ(engine->time.timeScale, 0);
    input->TogglePause();
    while (engine->time.time < 3.6) engine->Step(dt);
    engine->Tap({540, 300});
    while (!input->ended() && engine->time.time < 6) engine->Step(dt);
    // The loop above gives up at 6 seconds, so a round that does not end fails here instead of
    // hanging the test.
    ASSERT_TRUE(input->ended());

    engine->Tap(pauseButton);
    engine->Step(dt);
    EXPECT_EQ(engine->time.timeScale, 1);
    EXPECT_FALSE(input->paused());
    // Six seconds of steps leave time for the game-over screen. The exact list below also rules
    // out a second load of either scene.
    for (int i = 0; i < 6 * 64; ++i) engine->Step(dt);
    EXPECT_EQ(loaded, (std::vector<std::string>{"GameScene", "GameOver"}));
    EXPECT_EQ(GameSettings::settings->playcount(), 1u);
}

// Quitting on the game-over screen, before its award began or while the bar fills, keeps
// the round's experience: the app's teardown must not take the store first.
TEST_F(AppScenes, QuittingOnTheGameOverScreenKeepsTheRoundsExperience) {
    // The first pass quits before the award begins, the second while the bar is filling.
    for (const bool awardStarted : {false, true}) {
        SCOPED_TRACE(awardStarted);
        // A new engine and no saved file for each pass: otherwise the second would start from the
        // 92 points the first one stored.
        engine = std::make_unique<eng::Engine>();
        std::filesystem::remove(FilePath());
        RegisterScenes(*engine);
        BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
        engine->Step(0);
        GameSettings::settings->currscore = 92;
        engine->LoadScene("GameOver");
        engine->Step(0);
        engine->Step(1.0 / 64);
        LevelXP* bar = engine->FindComponent<LevelXP>();
        ASSERT_NE(bar, nullptr);
        // With `awardStarted` false the condition fails at once and no step is taken. Otherwise it
        // steps until the bar is busy, for at most 640 steps or 10 seconds.
        for (int i = 0; awardStarted && !bar->busy() && i < 10 * 64; ++i) engine->Step(1.0 / 64);
        ASSERT_EQ(bar->busy(), awardStarted);
        // Nothing has been credited yet, so the 92 found in the file below must have been written
        // by the teardown.
        ASSERT_EQ(GameSettings::settings->currxp(), 0);
        engine.reset();
        std::string error;
        const auto stored = GameData::Parse(testutil::ReadBytes(FilePath()), &error);
        ASSERT_TRUE(stored) << error;
        EXPECT_EQ(stored->playcount, 1u);
        EXPECT_EQ(stored->level, 0);
        EXPECT_EQ(stored->currxp, 92);
    }
}

// Closing a panel leaves its group visible, only no longer blocking: its dim must go too.
TEST_F(AppScenes, ClosedPanelsTakeTheirDimAway) {
    RegisterScenes(*engine);
    BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
    struct Case {
        const char* scene;
        std::function<eng::GameObject*()> panel;
        // These are functions because the components they look up exist only once the scene of
        // their case is loaded.
        std::function<void()> open, close;
    };
    const Case cases[] = {
        {"GameScene", [&] { return &engine->FindComponent<Pause>()->gameObject(); },
         [&] { engine->FindComponent<GameHud>()->OnPause(); },
         [&] { engine->FindComponent<Pause>()->OnClose(); }},
        {"GameOver", [&] { return &engine->FindComponent<Levelingup>()->gameObject(); },
         [&] { engine->FindComponent<GameOver>()->OnQuestion(); },
         [&] { engine->FindComponent<Levelingup>()->OnClose(); }},
    };
    const eng::Vec2 centre = engine->ScreenSize() * 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        engine->LoadScene(c.scene);
        engine->Step(0);
        engine->Step(1.0 / 64);
        // Looked up once and used after the panel has opened and closed, so the scene must not
        // change in between.
        const eng::Widget* dim = c.panel()->FindChild("Dim")->GetComponent<eng::Widget>();
        c.open();
        for (int i = 0; i < 2 * 64; ++i) engine->Step(1.0 / 64);
        EXPECT_TRUE(dim->Contains(centre));
        c.close();
        for (int i = 0; i < 2 * 64; ++i) engine->Step(1.0 / 64);
        EXPECT_FALSE(dim->Contains(centre));
    }
}

}  // namespace
