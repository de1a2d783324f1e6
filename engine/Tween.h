#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/Easing.h"
#include "engine/Object.h"

namespace eng {

struct TweenHandle {
    uint64_t id = 0;
    bool IsNone() const { return id == 0; }
    friend bool operator==(TweenHandle a, TweenHandle b) = default;
};

// What a built-in tween changes on its object. These carry their values inline and run
// without callbacks, so a step over many of them reads little memory.
enum class TweenProperty : uint8_t {
    None,
    Move,
    MoveLocal,
    Scale,
    ScaleY,
    RotateZ,
    Fade,
    Colorize
};

// A tween description; nothing runs until it is played (or put in a sequence).
struct TweenDesc {
    ObjectRef target;  // none: lives until done or cancelled
    double delay = 0;
    double duration = 0;
    Ease ease = Ease::Linear;
    float overshoot = 1;
    float period = 0;
    bool unscaled = false;
    bool destroyOnComplete = false;
    // Built-in tweens: the property on `of`, from the value it has when the tween starts.
    TweenProperty property = TweenProperty::None;
    ObjectRef of;
    float from[4] = {};
    float to[4] = {};
    std::function<void()> begin;          // captures start values when the tween starts
    std::function<void(float)> apply;     // eased progress 0..1
    std::function<void(float)> onUpdate;  // value tweens: the value; others: eased progress
    std::function<void()> onComplete;

    TweenDesc& Delay(double d) {
        delay = d;
        return *this;
    }
    TweenDesc& Easing(Ease e, float over = 1, float per = 0) {
        ease = e;
        overshoot = over;
        period = per;
        return *this;
    }
    TweenDesc& OnUpdate(std::function<void(float)> f) {
        onUpdate = std::move(f);
        return *this;
    }
    TweenDesc& OnComplete(std::function<void()> f) {
        onComplete = std::move(f);
        return *this;
    }
    TweenDesc& Unscaled(bool u = true) {
        unscaled = u;
        return *this;
    }
    TweenDesc& DestroyOnComplete(bool d = true) {
        destroyOnComplete = d;
        return *this;
    }
};

// Sequence: waits, tweens and calls, one after another; its handle stands for the whole.
// Clocks: a tween item runs on its own (its Unscaled()), waits and calls on the sequence's.
// Time left when an item ends goes on to the next one as the same share of the step, on
// whichever clock that one runs.
class Sequence {
  public:
    Sequence& Wait(double seconds) {
        TweenDesc w;
        w.delay = seconds;
        items_.push_back({std::move(w), true});
        return *this;
    }
    Sequence& Append(TweenDesc t) {
        items_.push_back({std::move(t), false});
        return *this;
    }
    Sequence& Call(std::function<void()> f) {
        TweenDesc c;
        c.onComplete = std::move(f);
        items_.push_back({std::move(c), true});
        return *this;
    }
    Sequence& Unscaled(bool u = true) {
        unscaled_ = u;
        return *this;
    }
    Sequence& Target(ObjectRef t) {
        target_ = t;
        return *this;
    }
    double Duration() const;

  private:
    friend class Tweens;
    // Waits and calls are tweens with no body that take the sequence's clock when played.
    struct Item {
        TweenDesc tween;
        bool sequenceClock;
    };
    std::vector<Item> items_;
    bool unscaled_ = false;
    ObjectRef target_;
};

// Builders for the common tweens. Positions are world positions.
namespace tween {
TweenDesc Move(GameObject* o, Vec3 to, double duration);
TweenDesc MoveLocal(GameObject* o, Vec3 to, double duration);
TweenDesc Scale(GameObject* o, Vec3 to, double duration);
TweenDesc ScaleY(GameObject* o, float to, double duration);
TweenDesc RotateZ(GameObject* o, float toDegrees, double duration);  // local z
// Alpha of a widget group, sprite, image or label on the object.
TweenDesc Fade(GameObject* o, float toAlpha, double duration);
// Tint of a sprite or image, or a label's colour.
TweenDesc Colorize(GameObject* o, Color to, double duration);
TweenDesc Value(GameObject* o, float from, float to, double duration,
                std::function<void(float)> onValue);
}  // namespace tween

// A single tween plays as a sequence of one item on the tween's target.
class Tweens {
  public:
    Tweens();
    ~Tweens();
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;
    TweenHandle Play(TweenDesc tw);
    TweenHandle Play(Sequence seq);
    TweenHandle DelayedCall(double seconds, std::function<void()> fn, ObjectRef target = {},
                            bool unscaled = false);

    // complete = true runs what is left as if its time had run out: in order, each tween's end
    // value, per-step callback and completion, each call, then the completion of the whole.
    // It stops silently where a target is gone.
    void Cancel(TweenHandle h, bool complete = false);
    void CancelAll(ObjectRef target, bool complete = false);
    // False once done or cancelled, or as soon as its target is destroyed.
    bool IsActive(TweenHandle h) const;
    // Until the completion, delays included; 0 for handles that are not active.
    double Duration(TweenHandle h) const;
    // Removes a tween played on its own that has not advanced yet and hands back its
    // description, with any added completion steps folded in, so that it can go into a
    // sequence instead.
    std::optional<TweenDesc> Take(TweenHandle h);
    // Adds a completion step to a running tween (after any it already has).
    void AddOnComplete(TweenHandle h, std::function<void()> fn);
    size_t ActiveCount() const;

    void Step(double dt, double unscaledDt);
    void Clear();

  private:
    struct Entry;
    Entry* Find(TweenHandle h) const;  // active entries only
    static bool Live(const Entry& e);
    // Advances one tween by dt; returns leftover time once done (< 0 while running).
    static double Advance(TweenDesc& t, double& elapsed, bool& started, double dt);
    static void EndItem(Entry& e);
    static void Finish(Entry& e);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<uint64_t, Entry*> byId_;
    uint64_t nextId_ = 0;
    int depth_ = 0;
    bool sweepPending_ = false;
};

}  // namespace eng
