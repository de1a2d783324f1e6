/*
 * Builds the HUD in two stages, so that a test can choose the mode and level in between. SetUp
 * makes the store, the manager and the sound manager; BuildHud then creates the object tree, links
 * its parts and runs one frame of zero length. From there a test moves time with Run and reads the
 * state through the pointers kept here. The engine owns the objects behind those pointers, and
 * they end with it in the base class's TearDown.
 */
#pragma once
// A round screen's HUD on its own: the app-wide objects, a launcher, an outline, the HUD
// tree with its templates, and time stepped exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "play/PivotRotation.h"
#include "progress/ComboBar.h"
#include "progress/ComboReward.h"
#include "progress/GameHud.h"
#include "progress/RewardText.h"
#include "progress/ScorePanel.h"
#include "progress/SettingsFixture.h"
#include "progress/Wave.h"
#include "screens/Pause.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

namespace testutil {

// The HUD pointers stay null until BuildHud has run; store and manager are set by SetUp.
class HudFixture : public SettingsFixture {
  protected:
    // A power of two, so adding it up brings no rounding error: 64 steps make exactly 1 s, and
    // tests can compare times at a step's edge.
    static constexpr double kDt = 1.0 / 64;
    static constexpr float kRestScale = 0.5f;  // the laps-won label at rest

    void SetUp() override {
        // The base comes first: it points the data folder, clock and writer at the fixture before
        // the store is created.
        SettingsFixture::SetUp();
        store = CreateStore();
        eng::Engine::BuildScope scope(*engine);
        eng::GameObject* app = engine->CreateObject("GameManager");
        manager = app->AddComponent<GameManager>();
        Sound tap;
        // The sound keeps a pointer to a member of the fixture, which outlives the engine because
        // TearDown destroys that first.
        tap.clip = &tapClip;
        app->AddComponent<SoundManager>()->sounds.push_back(tap);
    }

    void TearDown() override {
        // The recorder is static, so one set by a test would otherwise carry over into the next.
        ScorePanel::recorder = nullptr;
        SettingsFixture::TearDown();
    }

    // The HUD as a round screen builds it; mode and level must be set first, as the
    // launcher and the label read them when they start.
    void BuildHud() {
        using namespace eng;
        {
            // The scope closes before the first frame below, when every link between the parts has
            // been set.
            Engine::BuildScope scope(*engine);
            engine->CreateObject("Main Camera")->AddComponent<Camera>();

            contour = engine->CreateObject("Contour");
            GameObject* pivotObj = engine->CreateObject("Pivot", contour);
            pivotObj->SetLocalPosition({0, 0.5f, 0});
            pivot = pivotObj->AddComponent<PivotRotation>();

            GameObject* hudObj = engine->CreateObject("GameHud");
            hud = hudObj->AddComponent<GameHud>();
            lapsText = Box(hudObj, "LapsText")->AddComponent<Label>();
            lapsText->color = Color::White();

            GameObject* panelObj = engine->CreateObject("ScorePanel", hudObj);
            panel = panelObj->AddComponent<ScorePanel>();
            panel->scoreText = Box(panelObj, "ScoreText")->AddComponent<Label>();
            panel->comboText = Box(panelObj, "ComboText")->AddComponent<Label>();
            GameObject* barObj = Box(panelObj, "ComboBar");
            barImage = barObj->AddComponent<Image>();
            bar = barObj->AddComponent<ComboBar>();
            panel->comboBar = bar;

            GameObject* rewardObj = Box(hudObj, "ComboReward");
            rewardObj->SetLocalScale({kRestScale, kRestScale, kRestScale});
            rewardObj->AddComponent<Label>();
            reward = rewardObj->AddComponent<ComboReward>();
            reward->wait = 1;

            GameObject* pauseObj = Box(hudObj, "Pause");
            pauseGroup = pauseObj->AddComponent<WidgetGroup>();
            // The pause panel starts unseen and lets input through, as it would before anyone
            // pauses.
            pauseGroup->alpha = 0;
            pauseGroup->interactable = false;
            pauseGroup->blocksInput = false;
            pausePanel = pauseObj->AddComponent<Pause>();
            AnimateData group;
            // Box has already added the widget, so this lookup finds one.
            group.list.push_back(Box(pauseObj, "Resume")->GetComponent<eng::Widget>());
            group.dirStart = AnimateData::UIADirection::UIAUp;
            pausePanel->data.push_back(group);

            hud->lapsText = lapsText;
            hud->scorePanel = panel;
            hud->pivotRotation = pivot;
            hud->contour = contour->ref();
            hud->comboReward = reward;
            hud->pause = pauseGroup;
            // The templates are functions that build a new object at each call, in the engine
            // passed to them, and capture nothing from the fixture. The leading :: names the
            // global Wave although eng's names are in scope here.
            hud->waveTemplate = [](Engine& e) {
                GameObject* o = e.CreateObject("Wave");
                o->AddComponent<SpriteRenderer>();
                o->AddComponent<::Wave>();
                return o;
            };
            hud->rewardText = [](Engine& e) {
                GameObject* o = e.CreateObject("RewardText");
                o->AddComponent<eng::Widget>();
                o->AddComponent<Label>();
                o->AddComponent<RewardText>();
                return o;
            };
        }
        engine->Step(0);  // first frame: wiring, starting texts
    }

    double Now() const { return engine->time.time; }
    void Run(double seconds) {
        // Rounds to whole steps: Run(0.1) is 6.4 steps, so 6 are made and 0.09375 s pass. Less
        // than half a step does nothing.
        const long steps = std::lround(seconds / kDt);
        for (long i = 0; i < steps; ++i) engine->Step(kDt);
    }
    // Every wave alive, in creation order.
    std::vector<::Wave*> Waves() const { return engine->FindComponents<::Wave>(); }
    // Reads the log of the silent audio device, so the engine must be running on that one. Other
    // operations and other clips are not counted.
    int Taps() const {
        int n = 0;
        for (auto& c : dynamic_cast<eng::NullAudioDevice*>(engine->audio())->log)
            n += c.op == "play" && c.clip == "tap";
        return n;
    }
    // Reads x alone, which is enough for objects scaled evenly, and leaves out the scale of the
    // parents.
    float Scale(const eng::GameObject* o) const { return o->localScale().x; }

    const eng::AudioClip tapClip{"tap", {1}};
    GameSettings* store = nullptr;
    GameManager* manager = nullptr;
    eng::GameObject* contour = nullptr;
    PivotRotation* pivot = nullptr;
    GameHud* hud = nullptr;
    eng::Label* lapsText = nullptr;
    ScorePanel* panel = nullptr;
    ComboBar* bar = nullptr;
    eng::Image* barImage = nullptr;
    ComboReward* reward = nullptr;
    eng::WidgetGroup* pauseGroup = nullptr;
    Pause* pausePanel = nullptr;

  private:
    // The position is relative to the parent, so a box inside a box, such as Resume in Pause, is
    // offset from it by the same amount again.
    eng::GameObject* Box(eng::GameObject* parent, const std::string& name) {
        eng::GameObject* o = engine->CreateObject(name, parent);
        o->SetLocalPosition({540, 960, 0});
        o->AddComponent<eng::Widget>()->size = {200, 100};
        return o;
    }
};

}  // namespace testutil
