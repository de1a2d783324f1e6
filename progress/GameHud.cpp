/*
 * Connects the launcher's events to what the player sees during a round. Turning and stopping go
 * to the score panel, lap changes rewrite and pulse the label, pulse the outline and send out a
 * wave, and lap gains go to the reward label. Start subscribes and keeps the tokens along with the
 * launcher they belong to, so that OnDestroy can undo exactly those subscriptions. Score and combo
 * calls are passed on to the score panel, and OnPause stops game time before it opens the panel.
 */
#include "progress/GameHud.h"

#include <string>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "play/Contour.h"
#include "play/PivotRotation.h"
#include "progress/ComboReward.h"
#include "progress/GameSettings.h"
#include "progress/RewardText.h"
#include "progress/ScorePanel.h"
#include "screens/Pause.h"
#include "screens/SoundManager.h"

namespace {
const eng::Color kRed = eng::Color::Rgb255(255, 0, 0);
}

// Falls back to Classic when there is no GameManager, so the laps are still counted on the label.
GameManager::GamePlayMode GameHud::_playMode() const {
    return GameManager::instance ? GameManager::instance->gameMode
                                 : GameManager::GamePlayMode::Classic;
}

void GameHud::Start() {
    if (PivotRotation* p = pivotRotation.Get()) {
        const eng::Ref<GameHud> self(this);
        const eng::ObjectRef owner = gameObject().ref();
        _stateToken = p->stateDidChanged.Subscribe(
            [self](bool v) {
                if (self) self->StateChanged(v);
            },
            owner);
        _changedToken = p->lapsDidChanged.Subscribe(
            [self](int32_t v) {
                if (self) self->LapsChanged(v);
            },
            owner);
        _increasedToken = p->lapsDidIncreased.Subscribe(
            [self](int32_t v) {
                if (self) self->LapsIncreased(v);
            },
            owner);
        // Kept apart from pivotRotation, which is public and may be pointed elsewhere later; the
        // tokens are valid for this launcher only.
        _wired = p;
    }
    if (eng::Label* l = lapsText.Get()) {
        if (_playMode() == GameManager::GamePlayMode::Infinity)
            l->text = "∞";
        else if (GameSettings::settings)
            l->text = std::to_string(GameSettings::settings->laps());
    }
}

void GameHud::OnDestroy() {
    PivotRotation* p = _wired.Get();
    if (!p) return;  // gone with its events
    p->stateDidChanged.Unsubscribe(_stateToken);
    p->lapsDidChanged.Unsubscribe(_changedToken);
    p->lapsDidIncreased.Unsubscribe(_increasedToken);
    _wired = {};
}

void GameHud::StateChanged(bool value) {
    if (ScorePanel* s = scorePanel.Get()) s->animate(value);
}

void GameHud::LapsChanged(int32_t value) {
    // In Infinity the label keeps its sign, while the outline and the wave below still react.
    if (_playMode() == GameManager::GamePlayMode::Classic)
        if (eng::Label* l = lapsText.Get()) {
            l->text = std::to_string(value);
            Pulse(&l->gameObject());
            // The last laps are stressed: a change to 10 only pulses the label, a change to 9 also
            // turns it red for a moment.
            if (value <= 9) Flash(l);
        }
    eng::GameObject* outline = contour.Get();
    const Contour* c = outline ? outline->GetComponent<Contour>() : nullptr;
    // A pulse cancels the outline's leave, and with it the scene change that waits for it.
    if (!c || !c->leaving()) Pulse(outline);
    AddWave();
}

void GameHud::Flash(eng::Label* l) {
    auto& tweens = gameObject().engine().tweens;
    // Two fades at once would both write the label's colour.
    tweens.Cancel(_flash);
    l->color = kRed;
    const eng::Ref<eng::Label> label = l;
    // Not bound to the label's object: the next pulse cancels what runs there, and the fade
    // must still reach white.
    _flash = tweens.Play(eng::tween::Value(nullptr, 0, 1, 0.3, [label](float t) {
                             if (label)
                                 label->color = eng::Color::Lerp(kRed, eng::Color::White(), t);
                         }).Unscaled(false));
}

void GameHud::Pulse(eng::GameObject* o) {
    if (!o) return;
    auto& tweens = gameObject().engine().tweens;
    // Laps can change faster than the 0.9 s a pulse takes. Cancelling and starting again from a
    // fixed 0.9 keeps pulses from adding up, and each one aims at exactly full size.
    tweens.CancelAll(o->ref());
    o->SetLocalScale({0.9f, 0.9f, 0.9f});
    tweens.Play(
        eng::tween::Scale(o, eng::Vec3::One(), 0.9).Easing(eng::Ease::OutBack, 2).Unscaled(false));
}

void GameHud::AddWave() {
    PivotRotation* p = pivotRotation.Get();
    if (!p || !waveTemplate) return;
    gameObject().engine().Instantiate(waveTemplate, p->gameObject().position(), 0, nullptr);
}

void GameHud::LapsIncreased(int32_t value) {
    ComboReward* r = comboReward.Get();
    // A gain that is already on show is not started over.
    if (value <= 0 || !r || value == r->laps()) return;
    r->laps(value);
}

void GameHud::AddRewardLabel(const eng::GameObject* t, int32_t score) {
    if (!t || !rewardText) return;
    eng::Engine& e = gameObject().engine();
    if (!e.mainCamera) return;
    // The label becomes a child of the HUD, so the board position has to be turned into a screen
    // point first. Without a main camera there is no such point and no label.
    const eng::Vec2 p = e.mainCamera->WorldToScreen(t->position());
    eng::GameObject* label = e.Instantiate(rewardText, {p.x, p.y, 0}, 0, &gameObject());
    if (!label) return;
    if (auto* r = label->GetComponent<RewardText>()) r->Animate(score);
}

void GameHud::OnPause() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
    // Holds everything that runs on scaled time, which includes the pulses and fades started here.
    gameObject().engine().SetTimeScale(0);
    eng::WidgetGroup* g = pause.Get();
    if (!g) return;
    // The pause group is shown by its own switches rather than created: it has to be visible,
    // answer to input and keep input from what lies below, all at once.
    g->alpha = 1;
    g->interactable = true;
    g->blocksInput = true;
    if (auto* panel = g->gameObject().GetComponent<Pause>()) panel->Init();
}

void GameHud::AddScore(int32_t value) {
    if (ScorePanel* s = scorePanel.Get()) s->AddScore(value);
}

void GameHud::AddCombo(int32_t value) {
    if (ScorePanel* s = scorePanel.Get()) s->AddCombo(value);
}
