/*
 * Timed changes are played as entries, each a list of items run one after another. Play moves a
 * sequence into an entry and hands out its id; Step then carries each live entry forward, where
 * Advance begins, eases and applies the current item and EndItem moves on to the next. An ended
 * entry is only marked dead, or found dead through its lost target, and stays in memory until the
 * outermost Step sweeps it, so callbacks may play and cancel tweens while an entry is being worked
 * on.
 */
#include "engine/Tween.h"

#include <algorithm>

#include "engine/Components.h"
#include "engine/Engine.h"

namespace eng {

// Held by unique_ptr, so a reference to an entry stays good when a callback plays a tween and
// entries_ grows. itemElapsed counts from the start of the item's delay, not from the end of it.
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
// Without an object the property stays None: the tween changes nothing but still takes its time
// and completes. One-value properties use only slot 0 of `to`.
TweenDesc Property(GameObject* o, TweenProperty p, double duration,
                   std::initializer_list<float> to) {
    TweenDesc s;
    s.duration = duration;
    if (!o) return s;
    s.target = o->ref();
    s.of = o->ref();
    s.property = p;
    std::copy(to.begin(), to.end(), s.to);
    return s;
}
}  // namespace

TweenDesc Move(GameObject* o, Vec3 to, double d) {
    return Property(o, TweenProperty::Move, d, {to.x, to.y, to.z});
}
TweenDesc MoveLocal(GameObject* o, Vec3 to, double d) {
    return Property(o, TweenProperty::MoveLocal, d, {to.x, to.y, to.z});
}
TweenDesc Scale(GameObject* o, Vec3 to, double d) {
    return Property(o, TweenProperty::Scale, d, {to.x, to.y, to.z});
}
TweenDesc ScaleY(GameObject* o, float to, double d) {
    return Property(o, TweenProperty::ScaleY, d, {to});
}
TweenDesc RotateZ(GameObject* o, float to, double d) {
    return Property(o, TweenProperty::RotateZ, d, {to});
}
TweenDesc Fade(GameObject* o, float to, double d) {
    return Property(o, TweenProperty::Fade, d, {to});
}
TweenDesc Colorize(GameObject* o, Color to, double d) {
    return Property(o, TweenProperty::Colorize, d, {to.r, to.g, to.b, to.a});
}
TweenDesc Value(GameObject* o, float from, float to, double d, std::function<void(float)> onValue) {
    TweenDesc s;
    s.duration = d;
    if (o) s.target = o->ref();
    // At exactly 1 the end value is passed as given, free of the rounding a Lerp could leave.
    s.apply = [from, to, onValue](float e) {
        if (onValue) onValue(e == 1 ? to : eng::Lerp(from, to, e));
    };
    return s;
}

}  // namespace tween

namespace {
// The first match wins, a WidgetGroup before the object's own picture or text, so that a fade
// takes the whole group along. The pointer is looked up afresh for each use and never kept between
// steps.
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
Vec3 V3(const float* f) {
    return {f[0], f[1], f[2]};
}
Color C4(const float* f) {
    return {f[0], f[1], f[2], f[3]};
}
void Put(float* f, Vec3 v) {
    f[0] = v.x, f[1] = v.y, f[2] = v.z;
}
void Put(float* f, Color c) {
    f[0] = c.r, f[1] = c.g, f[2] = c.b, f[3] = c.a;
}

// The start value, read when the tween starts.
void BeginProperty(TweenDesc& t) {
    GameObject* g = t.of.Get();
    // `of` is a reference of its own, so it can be gone while the tween's target still lives.
    if (!g) return;
    switch (t.property) {
        case TweenProperty::None:
            break;
        case TweenProperty::Move:
            Put(t.from, g->position());
            break;
        case TweenProperty::MoveLocal:
            Put(t.from, g->localPosition());
            break;
        case TweenProperty::Scale:
            Put(t.from, g->localScale());
            break;
        case TweenProperty::ScaleY:
            t.from[0] = g->localScale().y;
            break;
        case TweenProperty::RotateZ:
            t.from[0] = g->localEuler().z;
            break;
        case TweenProperty::Fade: {
            const float* a = AlphaOf(*g);
            // With nothing to fade the start is a plain 1, and ApplyProperty then finds nothing to
            // write to.
            t.from[0] = a ? *a : 1.f;
            break;
        }
        case TweenProperty::Colorize: {
            const Color* c = ColorOf(*g);
            Put(t.from, c ? *c : Color::White());
            break;
        }
    }
}

// Exactly the end value only at the end; overshooting curves pass 1 on the way.
void ApplyProperty(const TweenDesc& t, float e) {
    GameObject* g = t.of.Get();
    if (!g) return;
    const bool end = e == 1;
    const float one = end ? t.to[0] : Lerp(t.from[0], t.to[0], e);
    auto vec = [&] { return end ? V3(t.to) : Vec3::Lerp(V3(t.from), V3(t.to), e); };
    switch (t.property) {
        case TweenProperty::None:
            break;
        case TweenProperty::Move:
            g->SetPosition(vec());
            break;
        case TweenProperty::MoveLocal:
            g->SetLocalPosition(vec());
            break;
        case TweenProperty::Scale:
            g->SetLocalScale(vec());
            break;
        case TweenProperty::ScaleY: {
            // Read again on each step, so x and z keep whatever else has changed them meanwhile.
            Vec3 s = g->localScale();
            s.y = one;
            g->SetLocalScale(s);
            break;
        }
        case TweenProperty::RotateZ: {
            Vec3 r = g->localEuler();
            r.z = one;
            g->SetLocalEuler(r);
            break;
        }
        case TweenProperty::Fade:
            if (float* a = AlphaOf(*g)) *a = one;
            break;
        case TweenProperty::Colorize:
            if (Color* c = ColorOf(*g)) *c = end ? C4(t.to) : Color::Lerp(C4(t.from), C4(t.to), e);
            break;
    }
}

void Begin(TweenDesc& t) {
    if (t.property != TweenProperty::None) BeginProperty(t);
    if (t.begin) t.begin();
}
void Apply(const TweenDesc& t, float e) {
    if (t.property != TweenProperty::None) ApplyProperty(t, e);
    if (t.apply) t.apply(e);
}
}  // namespace

TweenHandle Tweens::Play(TweenDesc tw) {
    // Copied out first, because tw is moved into the sequence before Target is called.
    const ObjectRef target = tw.target;
    Sequence one;
    one.Append(std::move(tw)).Target(target);
    return Play(std::move(one));
}

TweenHandle Tweens::Play(Sequence seq) {
    auto e = std::make_unique<Entry>();
    // Counting starts at 1, as id 0 stands for no tween.
    e->id = ++nextId_;
    e->target = seq.target_;
    e->items = std::move(seq.items_);
    // Waits and calls get their clock only here, so Unscaled() on the sequence counts whether it
    // came before or after them.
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
// A reference to nothing counts as resolving: such a tween has no target to lose.
bool Resolves(ObjectRef r) {
    return r.IsNone() || r.Get();
}
}  // namespace

// Destroying a target ends its tweens at once without touching them: they are found dead here
// and swept after the next step, so ending many costs one pass.
bool Tweens::Live(const Entry& e) {
    if (e.dead || !Resolves(e.target)) return false;
    // A sequence without items is live until the next step completes it.
    if (e.item >= e.items.size()) return true;
    const ObjectRef t = e.items[e.item].tween.target;
    // The entry's own target was resolved above, so the common case of one shared target costs no
    // second lookup.
    return t == e.target || Resolves(t);
}

// An entry that ended but is not yet swept is still in byId_; the Live check makes its handle
// stale at once.
Tweens::Entry* Tweens::Find(TweenHandle h) const {
    auto it = byId_.find(h.id);
    return it != byId_.end() && Live(*it->second) ? it->second : nullptr;
}

bool Tweens::IsActive(TweenHandle h) const {
    return Find(h) != nullptr;
}

// The length of the whole sequence, not what is left of it.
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
    // The entry stays in entries_ for the sweep, but being dead it is not read again after its
    // parts are moved out.
    e->dead = true;
    TweenDesc tw = std::move(e->items[0].tween);
    // Own completion first, then the added ones: the order in which EndItem and Finish would have
    // run them.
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
    // Dead before the callbacks run, so one that adds a completion to this same handle finds no
    // active entry.
    e.dead = true;
    auto extras = std::move(e.extraComplete);
    for (auto& f : extras) f();
}

// The current item is over: on to the next, then its completion. After the last one the entry
// is removed first, so that a completion may start or cancel tweens on the same target.
void Tweens::EndItem(Entry& e) {
    const TweenDesc& t = e.items[e.item].tween;  // the items never change while playing
    const auto done = t.onComplete;
    // Kept as a reference, so if the completion destroys the object itself, Get() yields null
    // below and nothing is destroyed twice.
    const ObjectRef doomed = t.destroyOnComplete ? t.target : ObjectRef{};
    e.itemElapsed = 0;
    e.itemStarted = false;
    // The position moves on before the completion runs. A completion that cancels this tween with
    // complete = true therefore goes on from the next item and does not end this one again.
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
        // Live is false from here on, so the targets are checked directly, and again for each
        // item, since a callback may have destroyed one.
        if (!Resolves(e->target) || !Resolves(t.target)) return;
        // An item not yet reached still reads its start values and runs its begin callback.
        if (!e->itemStarted) Begin(t);
        e->itemStarted = true;
        Apply(t, 1);
        if (t.onUpdate) t.onUpdate(1);
        EndItem(*e);
    }
}

void Tweens::CancelAll(ObjectRef target, bool complete) {
    // Otherwise a none target would match every tween played without one.
    if (target.IsNone()) return;
    // Ids are gathered first because completions may add entries while the list is walked. An id
    // whose tween has ended by its turn is not found and does nothing.
    std::vector<uint64_t> ids;
    for (auto& e : entries_)
        if (e->target == target && Live(*e)) ids.push_back(e->id);
    for (uint64_t id : ids) Cancel({id}, complete);
}

// With delay 0.5, duration 1 and elapsed 1.0, a dt of 0.7 gives elapsed 1.7 against an end of 1.5:
// the end value is applied and 0.2 returned. A return of exactly 0 also means done, so a call that
// follows runs in the same step.
double Tweens::Advance(TweenDesc& t, double& elapsed, bool& started, double dt) {
    elapsed += dt;
    if (elapsed < t.delay) return -1;
    if (!started) {
        // Set before Begin, so a begin callback that completes this tween does not begin it twice.
        started = true;
        Begin(t);
    }
    const double end = t.delay + t.duration;
    // No duration means straight to the end, without a division by zero.
    const double k = t.duration > 0 ? std::min((elapsed - t.delay) / t.duration, 1.0) : 1.0;
    const float e = k >= 1 ? 1.f : Evaluate(t.ease, float(k), t.overshoot, t.period);
    Apply(t, e);
    if (t.onUpdate) t.onUpdate(e);
    return elapsed >= end ? elapsed - end : -1;
}

void Tweens::Step(double dt, double unscaledDt) {
    // Counts steps nested through callbacks; only the outermost may erase, as the others still
    // walk entries_ by index.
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
            // With dt 0.1 and unscaledDt 0.2, a scaled item ending with 0.04 left has 40% of the
            // step over, so the unscaled clock keeps 0.08. If this clock did not move, the other
            // keeps all it had.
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
            // The id goes in the same sweep as its entry, so byId_ holds no pointer to a freed
            // one.
            byId_.erase(e->id);
            return true;
        });
    }
}

// Drops everything without completions. nextId_ counts on, so a handle from before never matches a
// later tween.
void Tweens::Clear() {
    entries_.clear();
    byId_.clear();
}

}  // namespace eng
