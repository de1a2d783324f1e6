#pragma once
// A headless round screen: the real board scene with the app-wide objects, a board
// set from text, and time stepped exactly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BoardScene.h"
#include "app/GameArt.h"
#include "app/Scenario.h"
#include "board/Circle.h"
#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/audio/Audio.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "progress/GameSettings.h"
#include "progress/ScorePanel.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

class BoardFixture : public ::testing::Test {
  protected:
    static constexpr double kDt = 1.0 / 64;

    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "ringmerge-board-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        eng::Paths::SetDataDir(dir_);
        eng::Log::SetQuiet(true);
        // The null device records what was played.
        engine = std::make_unique<eng::Engine>(nullptr, std::make_unique<eng::NullAudioDevice>());
        {
            eng::Engine::BuildScope scope(*engine);
            eng::GameObject* app = engine->CreateObject("GameManager");
            app->AddComponent<GameManager>()->sprites = MakeOrbSprites();
            auto* sounds = app->AddComponent<SoundManager>();
            for (const eng::AudioClip& c : clips) {
                Sound s;
                s.clip = &c;
                sounds->sounds.push_back(s);
            }
            engine->CreateObject("GameSettings")->AddComponent<GameSettings>();
        }
        scene = BuildBoardScene(*engine);
        engine->Step(0);  // builds the board
        ShowBoardNow(scene);
    }

    void TearDown() override {
        engine.reset();
        eng::Log::SetQuiet(false);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void SetBoard(const std::string& text) {
        std::string error;
        auto numbers = ParseBoardText(text, &error);
        ASSERT_TRUE(numbers) << error;
        FillBoard(scene, *numbers);
    }
    void ClearBoard() {
        for (auto& ring : scene.level->circleList)
            for (auto& c : ring) c->DestroyChild();
    }
    std::string Board() const { return BoardText(*scene.level); }

    Circle* Slot(int ring, int idx) const {
        return scene.level->circleList.at(size_t(ring)).at(size_t(idx)).Get();
    }
    CircleColor* Orb(int ring, int idx) const { return Slot(ring, idx)->GetChild(); }
    // An orb that has just landed in the slot and looks for its match.
    CircleColor* Land(int ring, int idx, int number) {
        CircleColor* orb = PutOrb(scene, ring, idx, number);
        if (orb) orb->TryMerge();
        return orb;
    }
    // A free orb (not in a slot) at a world position.
    CircleColor* FreeOrb(eng::Vec3 at, int number) {
        eng::GameObject* o = engine->Instantiate(scene.orbTemplate, at, 0);
        CircleColor* orb = o->GetComponent<CircleColor>();
        orb->number(number);
        return orb;
    }

    // Names of the clips played so far, in order.
    std::vector<std::string> Played() const {
        std::vector<std::string> out;
        for (const auto& c : static_cast<eng::NullAudioDevice*>(engine->audio())->log)
            if (c.op == "play") out.push_back(c.clip);
        return out;
    }

    double Now() const { return engine->time.time; }
    void Run(double seconds) {
        const long steps = std::lround(seconds / kDt);
        for (long i = 0; i < steps; ++i) engine->Step(kDt);
    }
    // Steps until the game time reaches t (already there: nothing).
    void RunTo(double t) {
        while (Now() + 1e-9 < t) engine->Step(kDt);
    }

    const std::vector<eng::AudioClip> clips = {{"tap", {1}}, {"move", {1}}, {"combo", {1}}};
    std::unique_ptr<eng::Engine> engine;
    BoardScene scene;

  private:
    std::string dir_;
};
