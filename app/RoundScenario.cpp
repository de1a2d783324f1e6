/*
 * Plays a planned round in the real scenes and writes what happened as JSON. RunRound builds the
 * app objects, loads GameScene and steps the engine at a fixed rate, feeding in the planned board,
 * pauses and taps when their moments come. A Recorder gathers events from subscriptions and from
 * polling the settings after each step, and keeps the last HUD texts. Both share t0, which the
 * scene callback sets when GameScene loads, so that callback must be subscribed before the load.
 */
#include "app/RoundScenario.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "app/PrintSettings.h"
#include "board/Circle.h"
#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "play/GamePlay.h"
#include "play/NextObject.h"
#include "play/PivotRotation.h"
#include "progress/GameHud.h"
#include "progress/GameSettings.h"
#include "progress/ScorePanel.h"

using nlohmann::ordered_json;

namespace {

constexpr double kDt = 1.0 / 64;
// A tap on the background, clear of every control.
constexpr eng::Vec2 kTapPoint{540, 700};

const char* EndName(GamePlay::GameOverType t) {
    return t == GamePlay::GameOverType::SlotsFull ? "SlotsFull" : "LapsFinshed";
}

class Recorder {
  public:
    // t0 is held by reference: RunRound makes the recorder before the scene loads and sets the
    // origin later, and Add reads the value current at that moment.
    Recorder(eng::Engine& e, double& t0) : e_(e), t0_(t0) {}

    void Add(const char* name, ordered_json value) {
        events.push_back({{"t", e_.time.time - t0_}, {"event", name}, {"value", std::move(value)}});
    }

    // Listens to the round's launcher and controller; they go with their scene.
    void Attach() {
        GamePlay* play = e_.FindComponent<GamePlay>();
        PivotRotation* pivot = e_.FindComponent<PivotRotation>();
        if (!play || !pivot) return;
        const eng::ObjectRef owner = play->gameObject().ref();
        pivot->stateDidChanged.Subscribe([this](bool v) { Add("stateDidChanged", v); }, owner);
        pivot->lapsDidChanged.Subscribe([this](int32_t v) { Add("lapsDidChanged", v); }, owner);
        pivot->lapsDidIncreased.Subscribe([this](int32_t v) { Add("lapsDidIncreased", v); }, owner);
        pivot->gameStartEvent.Subscribe([this] { Add("gameStartEvent", nullptr); }, owner);
        play->roundEnded.Subscribe(
            [this](GamePlay::GameOverType t) { Add("gameOverEvent", EndName(t)); }, owner);
        play->shotFired.Subscribe(
            [this](CircleColor*, Circle* slot) {
                if (slot)
                    Add("fire", {{"ring", slot->row}, {"idx", slot->idx}});
                else
                    Add("swap", nullptr);
            },
            owner);
    }

    // Experience is written by the store's setters; a change of value is a write.
    void PollExperience() {
        GameSettings* s = GameSettings::settings;
        if (!s) return;
        // The assignment in the argument both updates the remembered value and passes it on, so
        // one change gives one event. Two changes within a step show up as a single event with the
        // last value.
        if (s->level() != level_) Add("level", level_ = s->level());
        if (s->currxp() != currxp_) Add("currxp", currxp_ = s->currxp());
    }
    void StartPolling() {
        if (GameSettings* s = GameSettings::settings) {
            level_ = s->level();
            currxp_ = s->currxp();
        }
    }

    // The HUD's texts while the round is on screen.
    void SnapshotHud() {
        GameHud* hud = e_.FindComponent<GameHud>();
        if (!hud) return;
        auto text = [](const eng::Label* l) { return l ? l->text : std::string(); };
        const ScorePanel* panel = hud->scorePanel.Get();
        hud_ = {{"laps", text(hud->lapsText.Get())},
                {"score", text(panel ? panel->scoreText.Get() : nullptr)},
                {"combo", text(panel ? panel->comboText.Get() : nullptr)}};
    }

    ordered_json events = ordered_json::array();
    ordered_json hud_ = nullptr;

  private:
    eng::Engine& e_;
    double& t0_;
    int32_t level_ = 0;
    int32_t currxp_ = 0;
};

}  // namespace

int RunRound(eng::Engine& engine, const RoundPlan& plan, std::ostream& out,
             const std::function<void(double gameTime)>& afterStep) {
    RegisterScenes(engine);
    BuildAdNetworks(engine, DefaultConstantsPath(), 0, plan.ads);
    BuildAppObjects(engine, MakeOrbSprites(), DefaultConstantsPath());
    GameSettings::settings->level(plan.level);
    GameManager::instance->gameMode = plan.mode;

    double t0 = 0, u0 = 0;
    Recorder rec(engine, t0);
    bool filled = false;
    const auto sceneToken = engine.sceneLoaded.Subscribe([&](const std::string& name) {
        if (name == "GameScene") {
            // Set before Attach and Add, so that the scene's own event is stamped 0. u0 is the
            // matching origin in unscaled time, for afterStep.
            t0 = engine.time.time;
            u0 = engine.time.unscaledTime;
            rec.Attach();
            if (NextObject* next = engine.FindComponent<NextObject>())
                next->plannedNumbers.assign(plan.orbs.begin(), plan.orbs.end());
        }
        rec.Add("scene", name);
    });
    // The plan's level is already in the settings here, so it counts as the starting value and is
    // not recorded as a change.
    rec.StartPolling();
    engine.LoadScene("GameScene");
    engine.Step(0);

    std::vector<double> taps = plan.taps;
    std::sort(taps.begin(), taps.end());
    size_t nextTap = 0, nextPause = 0;
    double closeAt = -1;  // unscaled time at which the open pause closes
    auto roundInput = [&] { return engine.FindComponent<RoundInput>(); };

    // Game time stands still while paused; the pauses' own lengths bound the run as well.
    double budget = plan.duration + 5;
    if (plan.ads) budget += 60;  // full-screen ads hold game time too
    for (auto& p : plan.pauses) budget += p.second - p.first;
    // With 60 s of play, ads on and one pause of [10, 15] the budget is 60 + 5 + 60 + 5 = 130 real
    // seconds, after which the loop ends even if game time is stuck.
    const double unscaledEnd = engine.time.unscaledTime + budget;
    while (engine.time.time - t0 + 1e-9 < plan.duration && engine.time.unscaledTime < unscaledEnd) {
        const double now = engine.time.time - t0;
        if (!filled && plan.board && engine.ActiveScene() == "GameScene") {
            // The slots exist after the scene's first frame.
            if (GameLevel* level = engine.FindComponent<GameLevel>();
                level && !level->circleList.empty()) {
                BoardScene b;
                b.level = level;
                if (NextObject* next = engine.FindComponent<NextObject>())
                    b.orbTemplate = next->orbTemplate;
                FillBoard(b, *plan.board);
                filled = true;
            }
        }
        RoundInput* in = roundInput();
        // The closing moment is kept in unscaled time because game time does not advance under the
        // pause. The same key opens and closes a pause, so it is pushed only if the round is still
        // paused; otherwise it would open a new one.
        if (closeAt >= 0 && engine.time.unscaledTime + 1e-9 >= closeAt) {
            closeAt = -1;
            if (in && in->paused()) engine.PushInput({eng::InputEvent::Type::KeyPause, {}});
        } else if (closeAt < 0 && nextPause < plan.pauses.size() &&
                   now + 1e-9 >= plan.pauses[nextPause].first) {
            // The entry is used up even when the round cannot be paused at this moment: it is
            // skipped, not tried again.
            const auto& p = plan.pauses[nextPause++];
            if (in && !in->paused()) {
                engine.PushInput({eng::InputEvent::Type::KeyPause, {}});
                closeAt = engine.time.unscaledTime + (p.second - p.first);
            }
        }
        // A tap goes out before the first step at or after its moment: at 1/64 s a step, a tap at
        // 0.02 is sent when now is 0.03125. Taps due together share that step.
        while (nextTap < taps.size() && now + 1e-9 >= taps[nextTap]) {
            engine.Tap(kTapPoint);
            ++nextTap;
        }
        engine.Step(kDt);
        // Taken while GameScene is active, so the result keeps its last texts after another scene
        // has replaced it.
        if (engine.ActiveScene() == "GameScene") rec.SnapshotHud();
        rec.PollExperience();
        // Real seconds: game time stands still while the pause panel is open.
        if (afterStep) afterStep(engine.time.unscaledTime - u0);
    }
    engine.sceneLoaded.Unsubscribe(sceneToken);

    ordered_json result;
    result["events"] = rec.events;
    result["hud"] = rec.hud_;
    result["settings"] =
        GameSettings::settings ? SettingsJson(GameSettings::settings->data) : ordered_json(nullptr);
    out << result.dump(2) << "\n";
    return 0;
}
