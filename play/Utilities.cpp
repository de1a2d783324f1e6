#include "play/Utilities.h"

#include "engine/Engine.h"

float Utilities::CalculateDuration(const eng::GameObject* start, const eng::GameObject* end,
                                   float speed) {
    if (!start || !end) return 0;
    // A non-positive speed would never arrive; such a flight lands at once instead.
    if (!(speed > 0)) return 0;
    return eng::Vec3::Distance(start->position(), end->position()) / speed;
}

eng::TweenHandle Utilities::MoveTo(eng::GameObject* f, const eng::GameObject* t, float speed) {
    if (!f || !t) return {};
    const float d = CalculateDuration(f, t, speed);
    return f->engine().tweens.Play(
        eng::tween::Move(f, t->position(), d).Easing(eng::Ease::OutSine).Unscaled(false));
}
