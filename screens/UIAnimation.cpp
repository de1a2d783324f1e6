/*
 * Enter and Exit run the same steps with opposite events: Run starts each group's animation and
 * sets the easing of its tweens.
 */
#include "screens/UIAnimation.h"

#include <algorithm>

#include "progress/Preferences.h"

void UIAnimation::Init() {
    for (auto& d : data) d.UpdateStartPosition();
}

void UIAnimation::Enter() {
    Run(UIAEvent::UIAIn);
}

void UIAnimation::Exit() {
    Run(UIAEvent::UIAOut);
}

void UIAnimation::Run(UIAEvent e) {
    for (auto& d : data)
        d.Animate(e, [](eng::TweenDesc& t) {
            t.Easing(eng::Ease::InOutElastic, 1, 0.8f);
            if (Preferences::Get().reducedMotion()) {
                t.delay = 0;  // the group moves as one, without its stagger
                // Comes after the elastic easing because it replaces it.
                Calm(t);
            }
        });
}

void UIAnimation::Calm(eng::TweenDesc& t) {
    if (!Preferences::Get().reducedMotion() || t.duration <= 0) return;
    // The share of the tween in which the move settles: 0.25 for 1.2 seconds, 1 for 0.2 seconds.
    t.Easing(eng::Ease::Settle, 1, float(std::min(1.0, kCalmSeconds / t.duration)));
}
