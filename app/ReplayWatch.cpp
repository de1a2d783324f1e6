/*
 * Plays a recorded round in the game's own scenes while saving is switched off. The constructor
 * keeps the settings writer and the two store switches and replaces them; Stop puts them back.
 * Scene loads drive the states: "MainMenu" starts the replay, "GameScene" shows the badge, and
 * another scene while playing ends it.
 */
#include "app/ReplayWatch.h"

#include "app/UiKit.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "progress/RoundFile.h"
#include "progress/ScorePanel.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplayStore.h"
#include "services/GameManager.h"

namespace {
// Not owning: the constructor sets it and the destructor clears it only if it still points to that
// object, so a newer watch isn't lost.
ReplayWatch* gWatch = nullptr;
ReplayWatch::Starter gStarter;
}  // namespace

// Refuses while a replay is playing, so one can't be started on top of another.
bool ReplayWatch::WatchNow(const Replay& replay) {
    if (!gStarter || InRound()) return false;
    gStarter(replay);
    return true;
}

void ReplayWatch::SetStarter(Starter starter) {
    gStarter = std::move(starter);
}

ReplayWatch::ReplayWatch(eng::Engine& e, Replay replay) : e_(e), replay_(std::move(replay)) {
    gWatch = this;
    // Nothing of the player's is written while the replay plays.
    writer_ = GameSettings::writer;
    // The current switches are read before they are turned off below; in the other order Stop
    // would restore false.
    rounds_ = RoundFile::enabled();
    store_ = ReplayStore::enabled();
    GameSettings::writer = [](const std::string&, const std::vector<uint8_t>&, std::string*) {
        return true;
    };
    RoundFile::Enable(false);
    ReplayStore::Enable(false);
    sceneToken_ = e_.sceneLoaded.Subscribe([this](const std::string& n) { OnScene(n); });
}

// Saving is off from construction on, so a watch destroyed before it started needs Stop too.
// Unsubscribing comes first because the handler holds this.
ReplayWatch::~ReplayWatch() {
    e_.sceneLoaded.Unsubscribe(sceneToken_);
    if (state_ != State::Done) Stop();
    if (gWatch == this) gWatch = nullptr;
}

bool ReplayWatch::InRound() {
    return gWatch && gWatch->state_ == State::Playing;
}

void ReplayWatch::OnScene(const std::string& name) {
    if (state_ == State::ToStart && name == "MainMenu") return Start();
    if (state_ != State::Playing) return;
    if (name == "GameScene") {
        // Set again on every load of "GameScene", since the panel is looked up in the scene just
        // loaded.
        if (ScorePanel* s = e_.FindComponent<ScorePanel>()) s->recorder = [] { return false; };
        ShowBadge();
        return;
    }
    Stop();  // back on the menu: the player's own game again
}

// The state must be Playing and the replay handed over before the scene loads: OnScene ignores
// "GameScene" in any other state.
void ReplayWatch::Start() {
    state_ = State::Playing;
    eng::Log::Line("Watching a replay (" + replay_.mode + ", score " +
                   std::to_string(replay_.result.score) + ")");
    ReplaySession::PlayNext(replay_);
    e_.inputFilter = [this](const eng::InputEvent& ev) { return OnInput(ev); };
    e_.LoadScene("GameScene");
}

void ReplayWatch::Stop() {
    state_ = State::Done;
    e_.inputFilter = nullptr;
    e_.stepsPerStep = 1;
    // The time scale is touched only if this watch had paused it.
    if (paused_) e_.SetTimeScale(1);
    paused_ = false;
    ReplaySession::TakeNext();
    GameSettings::writer = writer_;
    RoundFile::Enable(rounds_);
    ReplayStore::Enable(store_);
}

// Returns true for the keys it handles and false for everything else, including all input outside
// "GameScene".
bool ReplayWatch::OnInput(const eng::InputEvent& ev) {
    using T = eng::InputEvent::Type;
    if (state_ != State::Playing || e_.ActiveScene() != "GameScene") return false;
    switch (ev.type) {
        case T::KeyFire:
            paused_ = !paused_;
            e_.SetTimeScale(paused_ ? 0 : 1);
            ShowBadge();
            return true;
        // Speed doubles or halves within 1 to 8: Right at 8 gives min(16, 8) = 8, and Left at 1
        // gives max(0, 1) = 1. Up and down change nothing but still return true.
        case T::Navigate:
            if (ev.nav == eng::InputEvent::Nav::Right)
                speed_ = std::min(speed_ * 2, 8);
            else if (ev.nav == eng::InputEvent::Nav::Left)
                speed_ = std::max(speed_ / 2, 1);
            else
                return true;
            e_.stepsPerStep = speed_;
            ShowBadge();
            return true;
        case T::KeyBack:
        case T::KeyPause:
            if (paused_) e_.SetTimeScale(1);
            paused_ = false;
            e_.stepsPerStep = 1;
            e_.LoadScene("MainMenu");
            return true;
        default:
            return false;
    }
}

// Updates the label if badge_ still resolves, and otherwise builds a new layer and remembers it.
// At speed 4 while paused the text is "REPLAY  4x  PAUSED".
void ReplayWatch::ShowBadge() {
    eng::Label* label = nullptr;
    if (eng::GameObject* o = e_.Resolve(badge_)) label = o->GetComponent<eng::Label>();
    if (!label) {
        eng::WidgetGroup* layer = ui::Layer(e_, nullptr, "ReplayBadge", 1, false);
        ui::Panel(e_, &layer->gameObject(), "Plate", {0, -700}, {420, 84}, ui::colour::kPrimary);
        label =
            ui::Text(e_, &layer->gameObject(), "Text", {0, -700}, {420, 84}, ui::type::kSmall, "");
        badge_ = label->gameObject().ref();
    }
    std::string text = "REPLAY";
    if (speed_ > 1) text += "  " + std::to_string(speed_) + "x";
    if (paused_) text += "  PAUSED";
    label->text = text;
}
