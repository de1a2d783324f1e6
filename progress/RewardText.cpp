/*
 * Shows a reward as a rising number that grows, shrinks and then destroys its object, so each
 * object serves for one Animate call. Awake hides it by scaling it to zero until then.
 */
#include "progress/RewardText.h"

#include <string>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Tween.h"

void RewardText::Awake() {
    gameObject().SetLocalScale({0, 0, 0});
}

void RewardText::Animate(int32_t value) {
    eng::GameObject* o = &gameObject();
    if (auto* l = o->GetComponentInChildren<eng::Label>()) l->text = "+" + std::to_string(value);
    auto& tweens = o->engine().tweens;
    tweens.Play(eng::tween::Move(o, o->position() + eng::Vec3{0, offset, 0}, _duration)
                    .Easing(eng::Ease::InOutExpo)
                    .Unscaled(false));
    // Growing and shrinking take half the time each, so the shrink, which destroys the object,
    // ends together with the move.
    const double half = _duration / 2;
    tweens.Play(eng::Sequence()
                    .Append(eng::tween::Scale(o, eng::Vec3::One(), half)
                                .Easing(eng::Ease::InOutExpo)
                                .Unscaled(false))
                    .Append(eng::tween::Scale(o, {0, 0, 0}, half)
                                .Easing(eng::Ease::InOutExpo)
                                .Unscaled(false)
                                .DestroyOnComplete())
                    .Target(o->ref())
                    .Unscaled(false));
}
