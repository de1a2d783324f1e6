#include "engine/Tween.h"

#include <algorithm>

#include "engine/Components.h"
#include "engine/Engine.h"

namespace eng {

struct Tweens::Entry {
    uint64_t id = 0;
    bool isSequence = false;
    bool dead = false;
    bool unscaled = false;
    ObjectRef target;
    TweenDesc tw;  // single tween
    double elapsed = 0;
    bool started = false;
    Sequence seq;  // sequence
    size_t item = 0;
    double itemElapsed = 0;
    bool itemStarted = false;
    std::vector<std::function<void()>> extraComplete;
};

Tweens::Tweens() = default;
Tweens::~Tweens() = default;

double Sequence::Duration() const {
    double d = 0;
    for (auto& it : items_) {
        if (it.kind == Item::Kind::Wait) d += it.seconds;
        if (it.kind == Item::Kind::Tween) d += it.tween.delay + it.tween.duration;
    }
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
    auto e = std::make_unique<Entry>();
    e->id = ++nextId_;
    e->unscaled = tw.unscaled;
    e->target = tw.target;
    e->tw = std::move(tw);
    byId_[e->id] = e.get();
    entries_.push_back(std::move(e));
    return {nextId_};
}

TweenHandle Tweens::Play(Sequence seq) {
    auto e = std::make_unique<Entry>();
    e->id = ++nextId_;
    e->isSequence = true;
    e->unscaled = seq.unscaled_;
    e->target = seq.target_;
    e->seq = std::move(seq);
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

Tweens::Entry* Tweens::Find(TweenHandle h) const {
    auto it = byId_.find(h.id);
    return it == byId_.end() ? nullptr : it->second;
}

bool Tweens::IsActive(TweenHandle h) const {
    Entry* e = Find(h);
    return e && !e->dead && (e->target.IsNone() || e->target.Get());
}

double Tweens::Duration(TweenHandle h) const {
    Entry* e = Find(h);
    if (!e) return 0;
    return e->isSequence ? e->seq.Duration() : e->tw.duration;
}

void Tweens::AddOnComplete(TweenHandle h, std::function<void()> fn) {
    if (Entry* e = Find(h); e && !e->dead) e->extraComplete.push_back(std::move(fn));
}

std::optional<TweenDesc> Tweens::Take(TweenHandle h) {
    Entry* e = Find(h);
    if (!e || e->dead || e->isSequence || e->started || e->elapsed > 0) return std::nullopt;
    if (!e->target.IsNone() && !e->target.Get()) return std::nullopt;
    e->dead = true;
    TweenDesc tw = std::move(e->tw);
    if (!e->extraComplete.empty())
        tw.onComplete = [own = std::move(tw.onComplete), extras = std::move(e->extraComplete)] {
            if (own) own();
            for (auto& f : extras) f();
        };
    if (depth_ == 0) {  // inside a step the loop removes it afterwards
        byId_.erase(h.id);
        std::erase_if(entries_, [e](const std::unique_ptr<Entry>& p) { return p.get() == e; });
    }
    return tw;
}

size_t Tweens::ActiveCount() const {
    size_t n = 0;
    for (auto& e : entries_) n += e->dead ? 0 : 1;
    return n;
}

void Tweens::Finish(Entry& e) {
    e.dead = true;  // before the callbacks: a completion may start or cancel tweens
    if (!e.isSequence && e.tw.onComplete) {
        auto fn = e.tw.onComplete;
        fn();
    }
    auto extras = std::move(e.extraComplete);
    for (auto& f : extras) f();
    if (!e.isSequence && e.tw.destroyOnComplete)
        if (auto* g = e.tw.target.Get()) g->engine().Destroy(g);
}

void Tweens::Cancel(TweenHandle h, bool complete) {
    Entry* e = Find(h);
    if (!e || e->dead) return;
    e->dead = true;  // first: the tween's own callbacks may cancel it again
    if (!complete) return;
    if (!e->isSequence && (e->target.IsNone() || e->target.Get())) {
        if (!e->started && e->tw.begin) e->tw.begin();
        e->started = true;
        if (e->tw.apply) e->tw.apply(1);
        if (e->tw.onUpdate) e->tw.onUpdate(1);
    }
    Finish(*e);
}

void Tweens::CancelUnresolved(const Engine& owner) {
    for (auto& e : entries_)
        if (!e->target.IsNone() && !owner.Resolve(e->target)) e->dead = true;
}

void Tweens::CancelAll(ObjectRef target, bool complete) {
    if (target.IsNone()) return;
    std::vector<uint64_t> ids;
    for (auto& e : entries_)
        if (!e->dead && e->target == target) ids.push_back(e->id);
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
    for (size_t i = 0; i < n; ++i) {
        Entry* e = entries_[i].get();
        if (e->dead) continue;
        if (!e->target.IsNone() && !e->target.Get()) {
            e->dead = true;  // target gone: end silently
            continue;
        }
        const double step = e->unscaled ? unscaledDt : dt;
        if (!e->isSequence) {
            if (Advance(e->tw, e->elapsed, e->started, step) >= 0 && !e->dead) Finish(*e);
            continue;
        }
        double remaining = step;
        auto& items = e->seq.items_;
        while (!e->dead && e->item < items.size()) {
            auto& it = items[e->item];
            if (it.kind == Sequence::Item::Kind::Wait) {
                const double need = it.seconds - e->itemElapsed;
                if (remaining < need) {
                    e->itemElapsed += remaining;
                    remaining = 0;
                    break;
                }
                remaining -= need;
            } else if (it.kind == Sequence::Item::Kind::Call) {
                auto fn = it.fn;
                if (fn) fn();
            } else {
                auto& t = it.tween;
                if (!t.target.IsNone() && !t.target.Get()) {
                    e->dead = true;
                    break;
                }
                const double left = Advance(t, e->itemElapsed, e->itemStarted, remaining);
                if (left < 0 || e->dead) {
                    remaining = 0;
                    break;
                }
                remaining = left;
                if (t.onComplete) {
                    auto fn = t.onComplete;
                    fn();
                }
                if (t.destroyOnComplete)
                    if (auto* g = t.target.Get()) g->engine().Destroy(g);
            }
            if (e->dead) break;
            ++e->item;
            e->itemElapsed = 0;
            e->itemStarted = false;
        }
        if (!e->dead && e->item >= items.size()) Finish(*e);
    }
    --depth_;
    if (depth_ == 0) {
        for (auto& e : entries_)
            if (e->dead) byId_.erase(e->id);
        std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->dead; });
    }
}

void Tweens::Clear() {
    entries_.clear();
    byId_.clear();
}

}  // namespace eng
