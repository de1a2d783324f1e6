/*
 * Scales the board outline in and out and starts the board's and the launcher's own moves
 * alongside it. Start finds the launcher and shrinks the object to nothing, so nothing shows until
 * Appear. Disappear passes its action through the tween's completion to the HUD, so the action
 * waits for the outline to be gone.
 */
#include "play/Contour.h"

#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "play/PivotRotation.h"
#include "screens/HudAnimation.h"

void Contour::Start() {
    if (eng::GameObject* p = gameObject().FindChild("Pivot"))
        _pivot = p->GetComponent<PivotRotation>();
    // Outline and launcher stay hidden until the board comes in.
    gameObject().SetLocalScale({0, 0, 0});
}

void Contour::Appear() {
    _leaving = false;
    if (GameLevel* level = gameLevel.Get()) level->Appear();
    if (PivotRotation* p = _pivot.Get()) p->Appear();
    eng::GameObject& o = gameObject();
    // A tween left from the opposite move would keep writing the same scale.
    o.engine().tweens.CancelAll(o.ref());
    eng::TweenDesc in = eng::tween::Scale(&o, eng::Vec3::One(), 1.5).Easing(eng::Ease::Spring);
    UIAnimation::Calm(in);
    o.engine().tweens.Play(in.Unscaled(false));
}

void Contour::Disappear(std::function<void()> action) {
    _leaving = true;
    if (GameLevel* level = gameLevel.Get()) level->Disappear();
    if (PivotRotation* p = _pivot.Get()) p->Disappear();
    eng::GameObject& o = gameObject();
    // The lambda runs after this call has returned, so it holds the ref and looks the HUD up then.
    const eng::Ref<HudAnimation> hud = hudAnimation;
    o.engine().tweens.CancelAll(o.ref());
    eng::TweenDesc out = eng::tween::Scale(&o, {0, 0, 0}, 0.8).Easing(eng::Ease::InBack, 0.9f);
    UIAnimation::Calm(out);  // the HUD still leaves after the full 0.8 s
    o.engine().tweens.Play(out.Unscaled(false).OnComplete([hud, action = std::move(action)] {
        if (HudAnimation* h = hud.Get())
            h->Disappear(action);
        else if (action)
            action();  // no HUD to wait for
    }));
}

void Contour::ContinueGame() {
    if (PivotRotation* p = _pivot.Get()) p->ContinuePlay();
}
