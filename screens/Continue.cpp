/*
 * Runs the offer at the end of a round and carries out its two outcomes. Init brings the widgets
 * in and starts the countdown on the bar; when that runs out it calls OnCancel, which announces
 * the end, plays the exit and loads "GameOver" once the contour has left. Disappear is the other
 * way out: it stops the countdown, plays the same exit and hands play back to the pivot. The
 * countdown lives on the progress bar's object, so cancelling that object's tweens is what
 * withdraws the offer.
 */
#include "screens/Continue.h"

#include <memory>

#include "engine/Engine.h"
#include "play/Contour.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "screens/CPProgressBar.h"
#include "screens/SoundManager.h"
#include "screens/UIAnimation.h"
#include "services/GameManager.h"

namespace {

void Tap() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
}

// The backdrop dims the board without hiding it.
constexpr float kBackdropAlpha = 225.f / 255.f;

// The alpha of the label's text, even when the object also carries an image.
eng::TweenDesc FadeText(eng::GameObject* o, float to, double duration) {
    auto* label = o->GetComponent<eng::Label>();
    if (!label) return eng::tween::Fade(o, to, duration);
    eng::TweenDesc t;
    t.duration = duration;
    t.target = o->ref();
    const eng::Ref<eng::Label> ref(label);
    auto from = std::make_shared<float>(label->color.a);
    // The start alpha is read when the tween begins, not when it is built, so a delayed fade
    // starts from what is on screen then. begin and apply are separate closures and share the
    // value through the pointer.
    t.begin = [ref, from] {
        if (eng::Label* l = ref.Get()) *from = l->color.a;
    };
    t.apply = [ref, from, to](float e) {
        if (eng::Label* l = ref.Get()) l->color.a = e == 1 ? to : eng::Lerp(*from, to, e);
    };
    return t;
}

}  // namespace

void Continue::Awake() {
    _group = gameObject().GetComponent<eng::WidgetGroup>();
}

void Continue::Init() {
    Animate(UIAEvent::UIAIn);
}

// Entry runs the backdrop first and then the offer; exit reverses that. With duration 1, the
// backdrop fades in over 0 to 1 s and the rest follows over 1 to 2 s.
void Continue::Animate(UIAEvent e) {
    eng::Tweens& tweens = gameObject().engine().tweens;
    const bool in = e == UIAEvent::UIAIn;
    const float t = in ? 1.f : 0.f;
    const double first = in ? 0 : duration;   // the backdrop's delay
    const double second = in ? duration : 0;  // the offer's own widgets

    // Each widget's new step replaces the one still running on it.
    auto start = [&tweens](eng::Widget* w, eng::TweenDesc (*make)(eng::GameObject*, float, double),
                           float to, double length, double delay, eng::Ease ease) {
        if (!w) return;
        eng::GameObject* o = &w->gameObject();
        tweens.CancelAll(o->ref());
        eng::TweenDesc d = make(o, to, length);
        d.Delay(delay).Easing(ease).Unscaled();
        UIAnimation::Calm(d);
        tweens.Play(std::move(d));
    };
    auto scale = [](eng::GameObject* o, float to, double length) {
        return eng::tween::Scale(o, {to, to, to}, length);
    };
    start(background.Get(), eng::tween::Fade, t * kBackdropAlpha, duration, first,
          eng::Ease::Linear);
    start(progressBar.Get(), eng::tween::Fade, t, duration, second, eng::Ease::Linear);
    start(title.Get(), FadeText, t, duration, second, eng::Ease::Linear);
    start(buttons.Get(), scale, t, duration, second, in ? eng::Ease::OutBack : eng::Ease::InBack);

    if (!in) {
        SetGroup(false);
        return;
    }
    // Must come after the bar's fade was started above: that start cancels the tweens on the bar's
    // object and would take the countdown with it. With the default durations an unanswered offer
    // cancels itself 1 + 5 = 6 s after entry.
    if (eng::Widget* w = progressBar.Get())
        if (auto* bar = w->gameObject().GetComponent<CPProgressBar>()) {
            const eng::Ref<Continue> self(this);
            eng::TweenDesc countdown = bar->Animate();
            countdown.Delay(duration).Unscaled().OnComplete([self] {
                if (self) self->OnCancel();
            });
            tweens.Play(std::move(countdown));
        }
    SetGroup(true);
}

void Continue::SetGroup(bool value) {
    if (eng::WidgetGroup* g = _group.Get()) {
        g->interactable = value;
        g->blocksInput = value;
    }
}

void Continue::OnCancel() {
    Tap();
    cancelled.Invoke();
    eng::Engine& engine = gameObject().engine();
    if (eng::Widget* w = progressBar.Get()) engine.tweens.CancelAll(w->gameObject().ref());
    Animate(UIAEvent::UIAOut);
    // With the default duration and normal game speed, the offer's widgets are gone after this
    // second and the backdrop is starting to fade as the contour leaves.
    engine.tweens.DelayedCall(
        1,
        [c = contour, &engine] {
            auto step = [&engine] { engine.LoadScene("GameOver"); };
            if (Contour* k = c.Get())
                k->Disappear(step);
            else
                step();  // nothing to take away; the round still ends
        },
        gameObject().ref(), false);  // game time
}

void Continue::Disappear() {
    if (eng::Widget* w = progressBar.Get())
        gameObject().engine().tweens.CancelAll(w->gameObject().ref());
    Animate(UIAEvent::UIAOut);
    continued.Invoke();
    if (GamePlay* g = gameplay.Get())
        if (PivotRotation* p = g->pivotRotation.Get()) p->ContinuePlay();
}

void Continue::OnContinue() {
    Tap();
}
