#include "screens/UIAnimation.h"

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
        d.Animate(e, [](eng::TweenDesc& t) { t.Easing(eng::Ease::InOutElastic, 1, 0.8f); });
}
