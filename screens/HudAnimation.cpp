/*
 * Opens and closes the round HUD by starting tweens on three separate objects at once: the panel's
 * vertical scale, the score's alpha, and the laps' alpha and scale. Only the panel's tween carries
 * a follow-up step, so the board's entrance or the caller's action waits on the panel and not on
 * score or laps. Closing without an argument uses that step to load the GameOver scene.
 */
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

// Screen animations run on unscaled time, like the widget groups.
void HudAnimation::PanelAnimation(UIAEvent e, std::function<void()> action) {
    eng::Widget* w = panel.Get();
    if (!w) {
        if (action) action();  // nothing to unfold; the flow goes on
        return;
    }
    eng::GameObject& o = w->gameObject();
    const bool in = e == UIAEvent::UIAIn;
    // A closing that cuts an opening short would otherwise leave two tweens writing the same
    // scale.
    o.engine().tweens.CancelAll(o.ref());
    o.SetLocalScale({1, in ? 0.f : 1.f, 1});
    eng::TweenDesc t = eng::tween::Scale(&o, {1, in ? 1.f : 0.f, 1}, 0.8);
    t.Easing(in ? eng::Ease::OutBack : eng::Ease::InBack).Unscaled();
    Calm(t);  // the board still comes in after the full 0.8 s
    if (action) t.OnComplete(std::move(action));
    o.engine().tweens.Play(std::move(t));
}

void HudAnimation::ScoreAnimation(UIAEvent e) {
    eng::WidgetGroup* g = score.Get();
    if (!g) return;
    eng::GameObject& o = g->gameObject();
    const bool in = e == UIAEvent::UIAIn;
    o.engine().tweens.CancelAll(o.ref());
    g->alpha = in ? 0.f : 1.f;
    o.engine().tweens.Play(eng::tween::Fade(&o, in ? 1.f : 0.f, 0.6).Unscaled());
}

void HudAnimation::LapsAnimation(UIAEvent e) {
    eng::WidgetGroup* g = laps.Get();
    if (!g) return;
    eng::GameObject& o = g->gameObject();
    const bool in = e == UIAEvent::UIAIn;
    const float to = in ? 1.f : 0.f;
    o.engine().tweens.CancelAll(o.ref());
    // Start values are the opposite of the target: opening has to = 1, so alpha and scale begin at
    // 0; closing has to = 0 and begins at 1, even if an opening was still under way.
    g->alpha = 1 - to;
    o.SetLocalScale({1 - to, 1 - to, 1 - to});
    o.engine().tweens.Play(eng::tween::Fade(&o, to, 0.4).Unscaled());
    // The same pop both ways: shrinking, it dips below 0 before it settles.
    eng::TweenDesc pop = eng::tween::Scale(&o, {to, to, to}, 0.6).Easing(eng::Ease::OutBack);
    Calm(pop);
    o.engine().tweens.Play(pop.Unscaled());
}
