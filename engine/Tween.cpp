#include "engine/Tween.h"

#include <algorithm>

#include "engine/Components.h"
#include "engine/Engine.h"

namespace eng {

struct Tweens::Entry {
    uint64_t id = 0;
    bool dead = false;
    ObjectRef target;
    std::vector<Sequence::Item> items;
    size_t item = 0;  // the one running
    double itemElapsed = 0;
    bool itemStarted = false;
    std::vector<std::function<void()>> extraComplete;
};

Tweens::Tweens() = default;
Tweens::~Tweens() = default;

double Sequence::Duration() const {
    double d = 0;
    for (auto& it : items_) d += it.tween.delay + it.tween.duration;
    return d;
}

namespace tween {

namespace {
template <class T>
TweenDesc Lerping(GameObject* o, double duration, std::function<T(GameObject&)> get,
                  std::function<void(GameObject&, T)> set, T to,
                  std::function<T(T, T, float)> lerp) {
    TweenDesc s;
    s.duration = duration;
    if (!o) return s;
    s.target = o->ref();
    auto from = std::make_shared<T>();
    ObjectRef r = o->ref();
    s.begin = [r, from, get] {
        if (auto* g = r.Get()) *from = get(*g);
    };
    s.apply = [r, from, set, to, lerp](float e) {
        // Exactly 1 only at the end; overshooting curves pass 1 on the way.
        if (auto* g = r.Get()) set(*g, e == 1 ? to : lerp(*from, to, e));
    };
    return s;
}

float LerpFloat(float a, float b, float t) {
    return eng::Lerp(a, b, t);
}

float* AlphaOf(GameObject& g) {
    if (auto* w = g.GetComponent<WidgetGroup>()) return &w->alpha;
    if (auto* s = g.GetComponent<SpriteRenderer>()) return &s->tint.a;
    if (auto* i = g.GetComponent<Image>()) return &i->tint.a;
    if (auto* l = g.GetComponent<Label>()) return &l->color.a;
    return nullptr;
}
Color* ColorOf(GameObject& g) {
    if (auto* s = g.GetComponent<SpriteRenderer>()) return &s->tint;
    if (auto* i = g.GetComponent<Image>()) return &i->tint;
    if (auto* l = g.GetComponent<Label>()) return &l->color;
    return nullptr;
}
}  // namespace

TweenDesc Move(GameObject* o, Vec3 to, double d) {
    return Lerping<Vec3>(
        o, d, [](GameObject& g) { return g.position(); },
        [](GameObject& g, Vec3 v) { g.SetPosition(v); }, to, Vec3::Lerp);
}
TweenDesc MoveLocal(GameObject* o, Vec3 to, double d) {
    return Lerping<Vec3>(
        o, d, [](GameObject& g) { return g.localPosition(); },
        [](GameObject& g, Vec3 v) { g.SetLocalPosition(v); }, to, Vec3::Lerp);
}
TweenDesc Scale(GameObject* o, Vec3 to, double d) {
    return Lerping<Vec3>(
        o, d, [](GameObject& g) { return g.localScale(); },
        [](GameObject& g, Vec3 v) { g.SetLocalScale(v); }, to, Vec3::Lerp);
}
TweenDesc ScaleY(GameObject* o, float to, double d) {
    return Lerping<float>(
        o, d, [](GameObject& g) { return g.localScale().y; },
        [](GameObject& g, float v) {
            Vec3 s = g.localScale();
            s.y = v;
            g.SetLocalScale(s);
        },
        to, LerpFloat);
}
TweenDesc RotateZ(GameObject* o, float to, double d) {
    return Lerping<float>(
        o, d, [](GameObject& g) { return g.localEuler().z; },
        [](GameObject& g, float v) {
            Vec3 e = g.localEuler();
            e.z = v;
            g.SetLocalEuler(e);
        },
        to, LerpFloat);
}
TweenDesc Fade(GameObject* o, float to, double d) {
    return Lerping<float>(
        o, d,
        [](GameObject& g) {
            float* a = AlphaOf(g);
            return a ? *a : 1.f;
        },
        [](GameObject& g, float v) {
            if (float* a = AlphaOf(g)) *a = v;
        },
        to, LerpFloat);
}
TweenDesc Colorize(GameObject* o, Color to, double d) {
    return Lerping<Color>(
        o, d,
        [](GameObject& g) {
            Color* c = ColorOf(g);
            return c ? *c : Color::White();
        },
        [](GameObject& g, Color v) {
            if (Color* c = ColorOf(g)) *c = v;
        },
        to, Color::Lerp);
}
TweenDesc Value(GameObject* o, float from, float to, double d, std::function<void(float)> onValue) {
    TweenDesc s;
    s.duration = d;
    if (o) s.target = o->ref();
    s.apply = [from, to, onValue](float e) {
        if (onValue) onValue(e == 1 ? to : eng::Lerp(from, to, e));
    };
    return s;
}

}  // namespace tween

TweenHandle Tweens::Play(TweenDesc tw) {
    const ObjectRef target = tw.target;
    Sequence one;
    one.Append(std::move(tw)).Target(target);
    return Play(std::move(one));
}

TweenHandle Tweens::Play(Sequence seq) {
    auto e = std::make_unique<Entry>();
    e->id = ++nextId_;
    e->target = seq.target_;
    e->items = std::move(seq.items_);
    for (auto& it : e->items)
        if (it.sequenceClock) it.tween.unscaled = seq.unscaled_;
    byId_[e->id] = e.get();
    entries_.push_back(std::move(e));
    return {nextId_};
}

TweenHandle Tweens::DelayedCall(double seconds, std::function<void()> fn, ObjectRef target,
                                bool unscaled) {
    TweenDesc s;
    s.target = target;
    s.delay = seconds;
    s.unscaled = unscaled;
    s.onComplete = std::move(fn);
    return Play(std::move(s));
}

namespace {
bool Resolves(ObjectRef r) {
    return r.IsNone() || r.Get();
}
}  // namespace

// Destroying a target ends its tweens at once without touching them: they are found dead here
// and swept after the next step, so ending many costs one pass.
bool Tweens::Live(const Entry& e) {
    if (e.dead || !Resolves(e.target)) return false;
    if (e.item >= e.items.size()) return true;
    const ObjectRef t = e.items[e.item].tween.target;
    return t == e.target || Resolves(t);
}

Tweens::Entry* Tweens::Find(TweenHandle h) const {
    auto it = byId_.find(h.id);
    return it != byId_.end() && Live(*it->second) ? it->second : nullptr;
}

bool Tweens::IsActive(TweenHandle h) const {
    return Find(h) != nullptr;
}

double Tweens::Duration(TweenHandle h) const {
    Entry* e = Find(h);
    if (!e) return 0;
    double d = 0;
    for (auto& it : e->items) d += it.tween.delay + it.tween.duration;
    return d;
}

void Tweens::AddOnComplete(TweenHandle h, std::function<void()> fn) {
    if (Entry* e = Find(h)) e->extraComplete.push_back(std::move(fn));
}

std::optional<TweenDesc> Tweens::Take(TweenHandle h) {
    Entry* e = Find(h);
    // A one-tween sequence on the tween's own target is the same as the tween played alone.
    if (!e || e->items.size() != 1 || e->items[0].sequenceClock || e->itemStarted ||
        e->itemElapsed > 0 || !(e->target == e->items[0].tween.target))
        return std::nullopt;
    e->dead = true;
    TweenDesc tw = std::move(e->items[0].tween);
    if (!e->extraComplete.empty())
        tw.onComplete = [own = std::move(tw.onComplete), extras = std::move(e->extraComplete)] {
            if (own) own();
            for (auto& f : extras) f();
        };
    return tw;
}

size_t Tweens::ActiveCount() const {
    size_t n = 0;
    for (auto& e : entries_) n += Live(*e) ? 1 : 0;
    return n;
}

void Tweens::Finish(Entry& e) {
    e.dead = true;
    auto extras = std::move(e.extraComplete);
    for (auto& f : extras) f();
}

// The current item is over: on to the next, then its completion. After the last one the entry
// is removed first, so that a completion may start or cancel tweens on the same target.
void Tweens::EndItem(Entry& e) {
    const TweenDesc& t = e.items[e.item].tween;  // the items never change while playing
    const auto done = t.onComplete;
    const ObjectRef doomed = t.destroyOnComplete ? t.target : ObjectRef{};
    e.itemElapsed = 0;
    e.itemStarted = false;
    const bool last = ++e.item == e.items.size();
    if (last) e.dead = true;
    if (done) done();
    if (last) Finish(e);
    if (GameObject* g = doomed.Get()) g->engine().Destroy(g);
}

void Tweens::Cancel(TweenHandle h, bool complete) {
    Entry* e = Find(h);
    if (!e) return;
    e->dead = true;  // first: its own callbacks may cancel it again
    if (!complete) return;
    if (e->items.empty()) Finish(*e);
    while (e->item < e->items.size()) {
        TweenDesc& t = e->items[e->item].tween;
        if (!Resolves(e->target) || !Resolves(t.target)) return;
        if (!e->itemStarted && t.begin) t.begin();
        e->itemStarted = true;
        if (t.apply) t.apply(1);
        if (t.onUpdate) t.onUpdate(1);
        EndItem(*e);
    }
}

void Tweens::CancelAll(ObjectRef target, bool complete) {
    if (target.IsNone()) return;
    std::vector<uint64_t> ids;
    for (auto& e : entries_)
        if (e->target == target && Live(*e)) ids.push_back(e->id);
    for (uint64_t id : ids) Cancel({id}, complete);
}

double Tweens::Advance(TweenDesc& t, double& elapsed, bool& started, double dt) {
    elapsed += dt;
    if (elapsed < t.delay) return -1;
    if (!started) {
        started = true;
        if (t.begin) t.begin();
    }
    const double end = t.delay + t.duration;
    const double k = t.duration > 0 ? std::min((elapsed - t.delay) / t.duration, 1.0) : 1.0;
    const float e = k >= 1 ? 1.f : Evaluate(t.ease, float(k), t.overshoot, t.period);
    if (t.apply) t.apply(e);
    if (t.onUpdate) t.onUpdate(e);
    return elapsed >= end ? elapsed - end : -1;
}

void Tweens::Step(double dt, double unscaledDt) {
    ++depth_;
    const size_t n = entries_.size();  // tweens made in callbacks wait for the next step
    bool sawEnded = false;
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];  // one whose target is gone ends silently, swept below
        if (e.items.empty() && Live(e)) Finish(e);
        // What is left of this step on each clock. An item spends its own; the other keeps the
        // same share, so a change of clock neither loses nor makes up time.
        double left[2] = {dt, unscaledDt};
        while (Live(e)) {
            TweenDesc& t = e.items[e.item].tween;
            const int clock = t.unscaled ? 1 : 0;
            const double rest = Advance(t, e.itemElapsed, e.itemStarted, left[clock]);
            if (rest < 0 || !Live(e)) break;  // running, or its callback ended it
            if (left[clock] > 0) left[1 - clock] *= rest / left[clock];
            left[clock] = rest;
            EndItem(e);
        }
        sawEnded = sawEnded || !Live(e);
    }
    --depth_;
    if (sawEnded && depth_ > 0) sweepPending_ = true;  // the outer step sweeps
    // A step in which every tween runs on leaves nothing to sweep (one ended in a callback is
    // swept after the next step that passes it).
    if (depth_ == 0 && (sawEnded || sweepPending_)) {
        sweepPending_ = false;
        std::erase_if(entries_, [this](const std::unique_ptr<Entry>& e) {
            if (Live(*e)) return false;
            byId_.erase(e->id);
            return true;
        });
    }
}

void Tweens::Clear() {
    entries_.clear();
    byId_.clear();
}

}  // namespace eng
