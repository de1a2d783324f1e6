/*
 * Shows a laps reward as one sequence: a pop from the resting scale to full size, a pause, and a
 * shrink back. _laps holds the value on show until the last step clears it, after which the same
 * value can be shown again.
 */
#include "progress/ComboReward.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Tween.h"
#include "screens/UIAnimation.h"

void ComboReward::Awake() {
    _text = gameObject().GetComponent<eng::Label>();
    // Read before any tween has touched the scale, since every show starts from it and returns to
    // it.
    _startScale = gameObject().localScale();
}

void ComboReward::laps(int32_t v) {
    if (v <= 0 || v == _laps) return;
    _laps = v;
    SetValue(v);
}

void ComboReward::SetValue(int32_t value) {
    if (eng::Label* l = _text.Get()) l->text = "+ " + std::to_string(value) + " LAPS";
    constexpr double kDuration = 0.3;
    auto Pop = [](eng::GameObject* o) {
        eng::TweenDesc t =
            eng::tween::Scale(o, eng::Vec3::One(), kDuration).Easing(eng::Ease::Spring);
        UIAnimation::Calm(t);
        return t.Unscaled(false);
    };
    eng::GameObject* o = &gameObject();
    auto& tweens = o->engine().tweens;
    // A new value can arrive in mid-show. The old sequence goes together with its final step,
    // which would otherwise clear _laps too early.
    tweens.CancelAll(o->ref());
    o->SetLocalScale(_startScale);
    const eng::Ref<ComboReward> self(this);
    tweens.Play(eng::Sequence()
                    .Append(Pop(o))
                    .Wait(wait)
                    .Append(eng::tween::Scale(o, _startScale, kDuration).Unscaled(false))
                    .Call([self] {
                        if (self) self->_laps = 0;
                    })
                    .Target(o->ref())
                    .Unscaled(false));
}
