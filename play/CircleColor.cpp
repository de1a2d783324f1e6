/*
 * Carries one numbered orb from its random number to its merges. The number's exponent picks the
 * sprite and raises the stored maximum, which in turn bounds later random draws. MoveTo flies the
 * orb to a slot and then tries a merge; TryMerge draws the matched orbs in, doubles this one
 * through IncreaseNumber and hands it to GamePlay's Rearrange. These steps run as tween sequences,
 * so their callbacks hold refs and check them before use.
 */
#include "play/CircleColor.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "board/Extentions.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "play/GamePlay.h"
#include "play/Utilities.h"
#include "progress/GameSettings.h"
#include "screens/UIAnimation.h"
#include "services/GameManager.h"

// Shared by all orbs, so two draws in a row differ even across orbs.
int32_t CircleColor::_previousNumber = 0;

void CircleColor::Awake() {
    number(RandomSequencesNumber());
    _animator = gameObject().GetComponent<eng::Animator>();
    if (eng::GameObject* gp = gameObject().engine().Find("GamePlay"))
        _gamePlay = gp->GetComponent<GamePlay>();
    _lineCast = std::make_unique<LineCast>(mask);
    if (eng::GameObject* glow = gameObject().FindChild("CircleGlow")) _circleGlow = glow->ref();
}

// Keeps label, sprite and stored maximum in step with the number: 8 has exponent 3, which raises a
// maxNumber of 2 to 3 and asks for the sprite of 3.
void CircleColor::number(int32_t v) {
    const int32_t e = ReverseSequencesNumber(v);
    if (GameSettings::settings->maxNumber() < e) GameSettings::settings->maxNumber(e);
    _number = v;
    if (eng::Label* l = text.Get()) {
        l->text = std::to_string(v);
        FitText();
    }
    sprite(GameManager::SpriteForNumber(e));
}

void CircleColor::FitText() {
    eng::Label* l = text.Get();
    if (!l) return;
    // A digit of the label font is about 0.6 of the label's size wide.
    const float digits = float(std::max<size_t>(l->text.size(), 1));
    // Long numbers shrink to the width, short ones stop at textSize: four digits allow at most
    // textWidth / 2.4.
    l->size = std::min(textSize, textWidth / (0.6f * digits));
}

void CircleColor::sprite(const eng::Sprite& s) {
    _sprite = s;
    if (auto* r = gameObject().GetComponent<eng::SpriteRenderer>())
        r->sprite = s;
    else if (auto* i = gameObject().GetComponent<eng::Image>())
        i->sprite = s;
}

void CircleColor::showTailGlow(bool s) {
    if (s == _showTailGlow) return;
    _showTailGlow = s;
    eng::GameObject* glow = tailGlow.Get();
    if (!glow) return;
    glow->SetActive(s);
    // The tint is taken once, at switch-on; a later sprite change does not reach a glow already
    // showing.
    if (s)
        if (auto* r = glow->GetComponent<eng::SpriteRenderer>()) r->tint = GetColor();
}

int32_t CircleColor::Row() const {
    const eng::GameObject* p = gameObject().parent();
    const Circle* c = p ? p->GetComponent<Circle>() : nullptr;
    return c ? c->row : -1;
}

int32_t CircleColor::RandomSequencesNumber() {
    // 2^30 is the largest power of two a 32-bit number holds.
    const int32_t top = std::clamp(GameSettings::settings->maxNumber(), 1, 30);
    int32_t candidate = _previousNumber;
    while (candidate == _previousNumber) candidate = int32_t(1) << eng::Random::Range(0, top);
    _previousNumber = candidate;
    return candidate;
}

int32_t CircleColor::ReverseSequencesNumber(int32_t n) {
    if (n <= 0) return 0;
    // For 8 there are 28 leading zeros, so 31 - 28 = 3; numbers between powers round down, 12 also
    // giving 3.
    return 31 - std::countl_zero(uint32_t(n));
}

void CircleColor::Appear() {
    auto& tweens = gameObject().engine().tweens;
    gameObject().SetLocalScale({0, 0, 0});
    eng::TweenDesc pop =
        eng::tween::Scale(&gameObject(), eng::Vec3::One(), 1).Easing(eng::Ease::OutElastic, 0.5f);
    UIAnimation::Calm(pop);
    tweens.Play(pop.Unscaled(false));
    TextAppear();
}

void CircleColor::TextAppear() {
    eng::Label* l = text.Get();
    if (!l) return;
    eng::GameObject& o = l->gameObject();
    auto& tweens = gameObject().engine().tweens;
    // An earlier stretch still running would drive the same scale as the new one.
    tweens.CancelAll(o.ref());
    o.SetLocalScale({1, 0, 1});
    tweens.Play(eng::tween::ScaleY(&o, 1, 0.2).Unscaled(false));
}

void CircleColor::Rotated(float) {
    if (eng::Label* l = text.Get()) l->gameObject().SetEuler({0, 0, 0});
    if (eng::GameObject* g = _circleGlow.Get()) g->SetEuler({0, 0, 0});
}

eng::Color CircleColor::GetColor() const {
    // What the player sees: the sprite's own colour under the renderer's tint.
    auto mul = [](eng::Color a, eng::Color b) {
        return eng::Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
    };
    if (auto* r = gameObject().GetComponent<eng::SpriteRenderer>())
        return mul(r->sprite.color, r->tint);
    if (auto* i = gameObject().GetComponent<eng::Image>()) return mul(i->sprite.color, i->tint);
    return eng::Color::White();
}

// The callback runs only if the orb lands and no merge starts; with a null parent nothing happens
// and it is never called.
void CircleColor::MoveTo(Circle* parent, std::function<void()> callback) {
    if (!parent) return;
    eng::GameObject& o = gameObject();
    auto& tweens = o.engine().tweens;
    tweens.CancelAll(o.ref());
    o.SetLocalScale({0.75f, 0.75f, 0.75f});
    // Target and duration are fixed now, wherever the orb is when the move starts.
    const eng::Vec3 target = parent->gameObject().position();
    const float duration = Utilities::CalculateDuration(&o, &parent->gameObject(), speed);
    const eng::Ref<CircleColor> self(this);
    const eng::Ref<Circle> slot(parent);
    eng::Sequence seq;
    seq.Append(eng::tween::Scale(&o, eng::Vec3::One(), 0.2).Unscaled(false));
    // The slot receives the orb before the flight, not on landing.
    seq.Call([self, slot] {
        if (self && slot) slot->AddChild(self.Get());
    });
    seq.Append(eng::tween::Move(&o, target, duration).Easing(eng::Ease::OutSine).Unscaled(false));
    seq.Call([self, callback = std::move(callback)] {
        if (!self) return;
        if (!self->TryMerge() && callback) callback();
    });
    seq.Target(o.ref()).Unscaled(false);
    tweens.Play(std::move(seq));
}

float CircleColor::PlayAnimationWithName(const std::string& name) {
    eng::Animator* a = _animator.Get();
    if (!a) return 0;
    a->Play(name);
    return Extentions::GetAnimationLength(a, name);
}

void CircleColor::Delete() {
    gameObject().engine().Destroy(&gameObject());
}

Circle* CircleColor::NearestCircle(const CircleList& list) {
    return _lineCast ? _lineCast->NearestCircle(this, list) : nullptr;
}

// True means a merge has begun, not that it is over: the number doubles later, and Rearrange is
// called after the bounce. Without a match nothing changes.
bool CircleColor::TryMerge() {
    const std::optional<MatchPath> m = _pathFind.FindMatchPath(this);
    if (!m || m->empty()) return false;
    eng::GameObject& o = gameObject();
    auto& tweens = o.engine().tweens;
    double flight = 0;
    for (const auto& orb : m->path) {
        CircleColor* c = orb.Get();
        if (!c) continue;
        // It stays a child of its slot, so the slot counts as full until it arrives.
        const eng::TweenHandle h = Utilities::MoveTo(&c->gameObject(), &o, speed);
        const eng::ObjectRef absorbed = c->gameObject().ref();
        tweens.AddOnComplete(h, [absorbed] {
            if (eng::GameObject* g = absorbed.Get()) g->engine().Destroy(g);
        });
        // The longest flight sets the wait: flights of 0.2 and 0.35 s give 0.45 s, and after the
        // 0.1 s shrink the number doubles at 0.55 s.
        flight = std::max(flight, tweens.Duration(h));
    }
    GamePlay* gp = _gamePlay.Get();
    if (gp) gp->MatchFound(this);

    const eng::Ref<CircleColor> self(this);
    eng::Sequence seq;
    seq.Wait(flight + 0.1);
    seq.Append(eng::tween::Scale(&o, {0.75f, 0.75f, 0.75f}, 0.1).Unscaled(false).OnComplete([self] {
        if (self) self->IncreaseNumber();
    }));
    eng::TweenDesc bounce = eng::tween::Scale(&o, eng::Vec3::One(), 0.2).Easing(eng::Ease::OutBack);
    UIAnimation::Calm(bounce);
    seq.Append(bounce.Unscaled(false).OnComplete([self] {
        if (!self) return;
        if (GamePlay* g = self->_gamePlay.Get()) g->Rearrange(self.Get());
    }));
    seq.Target(o.ref()).Unscaled(false);
    tweens.Play(std::move(seq));
    return true;
}

void CircleColor::IncreaseNumber() {
    // Kept because number() overwrites _number: BeforeIncreaseNumber runs with the old value still
    // on the orb, numberDoubled with the new one set and the old passed along. An orb of 2^29
    // becomes 2^30; one already at 2^30 stays, yet the event still fires.
    const int32_t before = _number;
    GamePlay* gp = _gamePlay.Get();
    if (gp) gp->BeforeIncreaseNumber(this);
    // 2^30 is the last number a 32-bit orb can hold; it stays there rather than overflow.
    number(before <= (INT32_MAX >> 1) ? before * 2 : before);
    TextAppear();
    if (gp) gp->numberDoubled.Invoke(this, before);
}
