/*
 * Runs the combo multiplier down while the launcher turns, with the object's own x scale as the
 * fill left. Switching animate on starts Run if the combo is above 1; each finished run takes one
 * off, refills the bar and starts the next, until the combo is down to 1. The multiplier itself is
 * read from and written to the ScorePanel on the parent object.
 */
#include "progress/ComboBar.h"

#include <algorithm>

#include "engine/Engine.h"
#include "progress/ScorePanel.h"
#include "services/GameManager.h"

namespace {
constexpr float kRate = 0.2f;  // of a full bar per second: 5 s a step
}

void ComboBar::Awake() {
    _image = gameObject().GetComponent<eng::Image>();
    if (eng::GameObject* p = gameObject().parent()) _scorePanel = p->GetComponent<ScorePanel>();
}

// Without a panel the combo reads as 1 and writes are dropped, so the bar does not run.
int32_t ComboBar::combo() const {
    const ScorePanel* s = _scorePanel.Get();
    return s ? s->combo() : 1;
}

void ComboBar::combo(int32_t c) {
    if (ScorePanel* s = _scorePanel.Get()) s->combo(c);
}

void ComboBar::animate(bool a) {
    // Repeating the current state must not restart a run in progress.
    if (a == _animate) return;
    // The flag follows the launcher even at X1, so a combo built while it stood still runs
    // down as soon as it turns again.
    _animate = a;
    if (!a)
        Stop();
    else if (combo() > 1)
        Run();
}

void ComboBar::Run() {
    auto& tweens = gameObject().engine().tweens;
    tweens.Cancel(_run);
    // The time is in proportion to the fill left, which keeps the speed constant and lets a
    // stopped bar go on where it stood: from 0.5 it takes 0.5 / 0.2 = 2.5 s.
    const float from = gameObject().localScale().x;
    const eng::Ref<ComboBar> self(this);
    _run = tweens.Play(eng::tween::Value(&gameObject(), from, 0, from / kRate,
                                         [self](float x) {
                                             if (!self) return;
                                             eng::Vec3 s = self->gameObject().localScale();
                                             s.x = x;
                                             self->gameObject().SetLocalScale(s);
                                         })
                           .OnComplete([self] {
                               if (!self) return;
                               self->combo(self->combo() - 1);
                               // Going from 3 to 2 refills and runs again; going from 2 to 1 ends
                               // the chain here.
                               if (self->combo() <= 1) return;
                               self->UpdateScale();
                               self->Run();
                           })
                           .Unscaled(false));
}

void ComboBar::Stop() {
    // Cancels whatever runs on this object, not just _run. The scale stays as it is, ready for the
    // next Run.
    gameObject().engine().tweens.CancelAll(gameObject().ref());
}

void ComboBar::UpdateScale() {
    eng::Vec3 s = gameObject().localScale();
    s.x = 1;
    gameObject().SetLocalScale(s);
}

void ComboBar::SetColor(int32_t value) {
    eng::Image* img = _image.Get();
    if (!img) return;
    if (value < 2) {
        img->tint = eng::Color::Clear();
        return;
    }
    // Six colours for combos 2 to 7; higher combos keep the last.
    img->tint = GameManager::ColorToNumber(std::min(combo() - 1, 6));
}
