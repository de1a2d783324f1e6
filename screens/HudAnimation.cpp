#include "screens/HudAnimation.h"

#include "engine/Engine.h"
#include "play/Contour.h"

void HudAnimation::Start() {
    Appear();
}

void HudAnimation::Appear() {
    Init();
    PanelAnimation(UIAEvent::UIAIn, [c = contour] {
        if (Contour* k = c.Get()) k->Appear();
    });
    ScoreAnimation(UIAEvent::UIAIn);
    LapsAnimation(UIAEvent::UIAIn);
    Enter();
}

void HudAnimation::Disappear(std::function<void()> action) {
    PanelAnimation(UIAEvent::UIAOut, std::move(action));
    ScoreAnimation(UIAEvent::UIAOut);
    LapsAnimation(UIAEvent::UIAOut);
    Exit();
}

void HudAnimation::Disappear() {
    const eng::Ref<HudAnimation> self(this);
    Disappear([self] {
        if (self) self->GameOverScene();
    });
}

void HudAnimation::GameOverScene() {
    gameObject().engine().LoadScene("GameOver");
}

void HudAnimation::PanelAnimation(UIAEvent, std::function<void()> action) {
    if (action) action();
}
void HudAnimation::ScoreAnimation(UIAEvent) {}
void HudAnimation::LapsAnimation(UIAEvent) {}
