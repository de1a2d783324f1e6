#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Components.h"
#include "engine/Event.h"
#include "engine/FakeFrameRenderer.h"
#include "engine/Random.h"

using namespace eng;

namespace {
// A power of two, 0.015625, so sums of steps are exact in binary and tests can compare times and
// end positions without a tolerance.
constexpr double kDt = 1.0 / 64;

// Records its calls into a shared trace.
struct Probe : Component {
    // Borrowed from the test and null until AddProbe sets it. Every callback dereferences it, so
    // attach a Probe through AddProbe, not by a bare AddComponent.
    std::vector<std::string>* trace = nullptr;
    std::string id;
    void Awake() override { trace->push_back(id + ":awake"); }
    void Start() override { trace->push_back(id + ":start"); }
    void Update() override { trace->push_back(id + ":update"); }
    void OnDestroy() override { trace->push_back(id + ":destroy"); }
};

// The scope closes when this returns, and that is when Awake runs: the caller finds the ":awake"
// entry already in the trace.
Probe* AddProbe(GameObject* o, std::vector<std::string>& trace, const std::string& id) {
    Engine::BuildScope scope(o->engine());  // so the fields are set before Awake
    auto* p = o->AddComponent<Probe>();
    p->trace = &trace;
    p->id = id;
    return p;
}
}  // namespace

TEST(Lifetime, StartOnceBeforeFirstUpdateAndCreatedDuringFrameWaits) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    AddProbe(e.CreateObject("a"), t, "a");
    struct Spawner : Component {
        // Has no initial value; the test sets it before the first Step. That is early enough here
        // because Spawner has no Awake that would read it.
        std::vector<std::string>* trace;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            AddProbe(gameObject().engine().CreateObject("b"), *trace, "b");
        }
    };
    auto* sp = e.CreateObject("s")->AddComponent<Spawner>();
    sp->trace = &t;
    e.Step(kDt);
    // b is made in the middle of the update pass: it wakes at once but gets neither Start nor
    // Update in this step.
    EXPECT_EQ(t, (std::vector<std::string>{"a:awake", "a:start", "a:update", "b:awake"}));
    t.clear();
    e.Step(kDt);
    // b:start comes before a:update although a is the older object, so starts run as a pass of
    // their own ahead of all updates.
    EXPECT_EQ(t, (std::vector<std::string>{"b:start", "a:update", "b:update"}));
}

TEST(Lifetime, DestroyedBeforeFirstFrameNeverStarts) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    GameObject* o = e.CreateObject("a");
    AddProbe(o, t, "a");
    // Awake has already run by now. Destroy leaves OnDestroy to the next Step, which then skips
    // Start and Update for this object.
    e.Destroy(o);
    e.Step(kDt);
    EXPECT_EQ(t, (std::vector<std::string>{"a:awake", "a:destroy"}));
}

TEST(Lifetime, HandlesNullAtOnceFreedAtFrameEndChildrenDie) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    GameObject* p = e.CreateObject("p");
    GameObject* c = e.CreateObject("c", p);
    AddProbe(c, t, "c");
    // Only the parent is destroyed below. Handles to the parent, the child and the child's
    // component are taken now to show that all three go null together.
    ObjectRef pr = p->ref(), cr = c->ref();
    Ref<Probe> probe = c->GetComponent<Probe>();
    e.Step(kDt);
    // Drops the awake, start and update entries of the first step, so the trace below holds the
    // killing frame alone.
    t.clear();
    struct Killer : Component {
        GameObject* victim;
        std::vector<std::string>* trace;
        void Update() override {
            // Cleared after the kill, so a later update would not pass a freed object to Destroy.
            if (!victim) return;
            gameObject().engine().Destroy(victim);
            victim = nullptr;
            trace->push_back("killed");
        }
    };
    auto* k = e.CreateObject("k")->AddComponent<Killer>();
    k->victim = p;
    k->trace = &t;
    e.Step(kDt);  // k starts and kills during this frame's updates
    EXPECT_FALSE(pr.Get());
    EXPECT_FALSE(cr.Get());
    EXPECT_FALSE(probe);
    EXPECT_EQ(e.Find("c"), nullptr);
    // c updated before the kill (creation order), then freed at frame end.
    EXPECT_EQ(t, (std::vector<std::string>{"c:update", "killed", "c:destroy"}));
    // Only k is left: the child was freed along with its parent.
    EXPECT_EQ(e.ObjectCount(), 1u);
    // A later object reusing the slot does not revive old handles.
    e.CreateObject("new");
    EXPECT_FALSE(pr.Get());
}

// Whatever phase of a step creates a component (posted work, input), it first starts and
// updates in the next step.
TEST(Lifetime, CreatedFromPostedWorkOrInputWaitsForTheNextFrame) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    auto* bg = e.CreateObject("bg")->AddComponent<WorldPointerTarget>();
    bg->onTap.Subscribe([&](Vec3) { AddProbe(e.CreateObject("i"), t, "i"); });
    e.Step(kDt);
    e.Post([&] { AddProbe(e.CreateObject("p"), t, "p"); });
    e.Tap({10, 10});
    e.Step(kDt);
    // The tap was queued, not handled inside Tap, and posted work runs ahead of input within a
    // step; hence p wakes before i.
    EXPECT_EQ(t, (std::vector<std::string>{"p:awake", "i:awake"}));
    t.clear();
    e.Step(kDt);
    EXPECT_EQ(t, (std::vector<std::string>{"p:start", "i:start", "p:update", "i:update"}));
}

TEST(Lifetime, ChildAddedToADestroyedParentDiesWithIt) {
    Engine e;
    GameObject* p = e.CreateObject("p");
    GameObject* moved = e.CreateObject("moved");
    e.Destroy(p);
    GameObject* made = e.CreateObject("made", p);
    // Both routes under a dying parent are covered: created there, and moved there. The raw
    // pointers stay usable for the checks below because the objects are freed in the Step that
    // follows.
    moved->SetParent(p);
    EXPECT_FALSE(made->ref().Get());
    EXPECT_FALSE(moved->ref().Get());
    e.Step(kDt);
    EXPECT_EQ(e.ObjectCount(), 0u);
}

// Destruction calls may destroy, create and add components, even on their own dying object.
TEST(Lifetime, DestructionCallsMayChangeTheSceneWhileItIsFlushed) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    struct Chain : Component {
        GameObject* next = nullptr;
        void OnDestroy() override {
            Engine& en = gameObject().engine();
            // Grows the component list of the very object whose OnDestroy calls are being made, so
            // the flush must cope with that list changing under it.
            gameObject().AddComponent<Chain>();  // on a dying object: never wakes
            if (next) en.Destroy(next);
            en.CreateObject("made in OnDestroy");
        }
    };
    GameObject* a = e.CreateObject("a");
    GameObject* b = e.CreateObject("b");
    // Only a gets a Chain made by the test; b is destroyed from inside a's OnDestroy, not by the
    // test.
    a->AddComponent<Chain>()->next = b;
    AddProbe(a, t, "a");
    AddProbe(b, t, "b");
    e.Step(kDt);
    t.clear();
    e.Destroy(a);
    e.Step(kDt);
    // b was still alive during the updates, hence b:update. It was marked while a was being
    // flushed, and b:destroy in the same step shows that the flush goes on until newly marked
    // objects are done too.
    EXPECT_EQ(t, (std::vector<std::string>{"b:update", "a:destroy", "b:destroy"}));
    EXPECT_EQ(e.Find("a"), nullptr);
    EXPECT_EQ(e.Find("b"), nullptr);
    EXPECT_NE(e.Find("made in OnDestroy"), nullptr);
}

// A store that clears its app-wide pointer when it goes, and a writer that needs it then.
struct Store : Component {
    static inline Store* current = nullptr;
    void Awake() override { current = this; }
    void OnDestroy() override {
        if (current == this) current = nullptr;
    }
};
struct OwesAWrite : Component {
    std::vector<std::string>* trace = nullptr;
    std::string id;
    void OnDestroy() override { trace->push_back(id + (Store::current ? ":wrote" : ":lost")); }
};

// At teardown what was made later goes first, so it still finds what it was made on.
TEST(Lifetime, EngineTeardownDestroysNewestFirst) {
    std::vector<std::string> t;
    {
        Engine e;
        GameObject* app = e.CreateObject("app");
        app->AddComponent<Store>();
        auto* same = app->AddComponent<OwesAWrite>();  // beside the store, added after it
        same->trace = &t;
        same->id = "same";
        GameObject* screen = e.CreateObject("screen");
        auto* child = e.CreateObject("bar", screen)->AddComponent<OwesAWrite>();
        child->trace = &t;
        child->id = "child";
        e.Step(kDt);
        AddProbe(screen, t, "screen");  // made after its child's object, but awoken
        e.Step(kDt);
        t.clear();
    }
    EXPECT_EQ(t, (std::vector<std::string>{"child:wrote", "screen:destroy", "same:wrote"}));
    EXPECT_EQ(Store::current, nullptr);
}

TEST(Lifetime, HandleFromAnEngineThatIsGoneResolvesToNothingInTheNext) {
    ObjectRef old;
    {
        Engine first;
        old = first.CreateObject("old")->ref();
    }
    Engine second;
    // The first object of its engine, just as "old" was in the first one. A handle that told
    // objects apart by their place alone would now find this one.
    second.CreateObject("new");
    EXPECT_EQ(old.Get(), nullptr);
}

// Handles resolve in their own engine whichever engine ran last, and nowhere once it is gone.
TEST(Lifetime, HandlesResolveInTheirOwnEngineWhileAnotherLives) {
    Engine first;
    GameObject* a = first.CreateObject("a");
    // Lasts a full second while first is stepped by 1/64 at most, so the tween cannot have run out
    // by the time IsActive is checked.
    const TweenHandle h = first.tweens.Play(tween::MoveLocal(a, {1, 0, 0}, 1));
    ObjectRef inSecond;
    {
        Engine second;
        GameObject* b = second.CreateObject("b");
        inSecond = b->ref();
        // Makes second the engine that ran last before handles of first are resolved; the Step of
        // first below tests the opposite direction.
        second.Step(kDt);
        EXPECT_EQ(a->ref().Get(), a);
        EXPECT_TRUE(first.tweens.IsActive(h));
        first.Step(kDt);
        EXPECT_EQ(inSecond.Get(), b);
    }
    EXPECT_EQ(inSecond.Get(), nullptr);
    EXPECT_EQ(a->ref().Get(), a);
}

TEST(Lifetime, EndingAnOlderEngineLeavesTheNewerOneCurrent) {
    auto first = std::make_unique<Engine>();
    Engine second;
    // Ends the engines in the order they were made, the reverse of what scopes would do. The older
    // one must not clear a current engine that is no longer itself.
    first.reset();
    ASSERT_TRUE(Engine::HasCurrent());
    EXPECT_EQ(&Engine::Current(), &second);
}

TEST(Lifetime, DestroyInAnEngineThatIsNotCurrentKeepsItsOtherTweens) {
    Engine first;
    GameObject* moving = first.CreateObject("moving");
    GameObject* doomed = first.CreateObject("doomed");
    // The tween is exactly one step long, so the single Step below brings x to 1. If Destroy
    // dropped this tween along with those of doomed, x would stay 0.
    first.tweens.Play(tween::MoveLocal(moving, {1, 0, 0}, kDt));
    Engine second;  // now the current one
    first.Destroy(doomed);
    first.Step(kDt);
    EXPECT_EQ(moving->localPosition().x, 1);
}

TEST(Objects, TransformParentingAndLookups) {
    Engine e;
    GameObject* p = e.CreateObject("p");
    p->SetLocalPosition({1, 2, 0});
    p->SetLocalEuler({0, 0, 90});
    p->SetLocalScale({2, 2, 2});
    GameObject* c = e.CreateObject("c");
    // Set while c has no parent, so this is its world position, which the reparenting below has to
    // keep.
    c->SetPosition({1, 4, 0});
    c->SetParent(p, true);  // keeps its world position
    EXPECT_NEAR(c->position().x, 1, 1e-5);
    EXPECT_NEAR(c->position().y, 4, 1e-5);
    EXPECT_NEAR(c->localPosition().x, 1, 1e-5);  // (0,2) rotated back by 90 and halved
    EXPECT_NEAR(c->localPosition().y, 0, 1e-5);
    GameObject* d = e.CreateObject("d");
    d->SetLocalPosition({1, 0, 0});
    // Local (1,0) is scaled by 2 to (2,0), turned by 90 degrees to (0,2) and moved by (1,2), which
    // gives (1,4) in the world.
    d->SetParent(p, false);  // keeps its local values
    EXPECT_NEAR(d->position().x, 1, 1e-5);
    EXPECT_NEAR(d->position().y, 4, 1e-5);
    c->tag = "T";
    d->tag = "T";
    EXPECT_EQ(p->ChildrenWithTag("T"), (std::vector<GameObject*>{c, d}));
    EXPECT_EQ(p->FindChild("d"), d);
    EXPECT_EQ(e.Find("d"), d);
    // No Step follows: a destroyed child drops out of tag lookups at once, though it is not freed
    // yet.
    e.Destroy(c);
    EXPECT_EQ(p->ChildrenWithTag("T"), (std::vector<GameObject*>{d}));
}

TEST(Objects, ComponentLookupsFindBaseTypesFirstInAttachmentOrderAndSeeLaterAttachments) {
    Engine e;
    GameObject* o = e.CreateObject("o");
    // Both lookups miss before anything is attached on purpose, so that a remembered miss exists
    // for the later attachments to overturn.
    EXPECT_EQ(o->GetComponent<WorldDrawable>(), nullptr);  // a miss, remembered
    EXPECT_EQ(o->GetComponent<Label>(), nullptr);
    auto* label = o->AddComponent<Label>();
    EXPECT_EQ(o->GetComponent<WorldDrawable>(), label);  // the miss did not stick
    auto* sprite = o->AddComponent<SpriteRenderer>();
    // Both are drawables; the first attached stays the answer.
    EXPECT_EQ(o->GetComponent<WorldDrawable>(), label);
    // Asking for the common base matches everything attached, so it shows attachment order
    // directly.
    EXPECT_EQ(o->GetComponent<Component>(), label);
    EXPECT_EQ(o->GetComponent<SpriteRenderer>(), sprite);
    EXPECT_EQ(o->GetComponent<Label>(), label);
    // Answers are per object.
    GameObject* other = e.CreateObject("other");
    EXPECT_EQ(other->GetComponent<Label>(), nullptr);
    auto* otherSprite = other->AddComponent<SpriteRenderer>();
    EXPECT_EQ(other->GetComponent<WorldDrawable>(), otherSprite);
    // The same question is asked before and after SetParent, so a miss kept from the time without
    // a parent would show below.
    EXPECT_EQ(other->GetComponentInParent<Label>(), nullptr);
    other->SetParent(o);
    EXPECT_EQ(other->GetComponentInParent<Label>(), label);
}

TEST(Lifetime, ComponentsWithoutUpdateLeaveTheStepButTheirObjectsStillUpdate) {
    std::vector<std::string> t;
    Engine e;
    GameObject* o = e.CreateObject("o");
    o->AddComponent<Widget>();  // no Update of its own
    // Two steps give the engine time to find that o has nothing to update; the Probe added next
    // must bring o back into the update pass.
    e.Step(kDt);
    e.Step(kDt);
    // A component that updates, added once the object had nothing to update.
    AddProbe(o, t, "late");
    // Despite its name this object is made after o, so it updates second.
    GameObject* older = e.CreateObject("older");
    e.Step(kDt);
    AddProbe(older, t, "older");
    t.clear();
    e.Step(kDt);
    e.Step(kDt);
    // Each once a step, in the order the objects were made.
    EXPECT_EQ(t, (std::vector<std::string>{"older:start", "late:update", "older:update",
                                           "late:update", "older:update"}));
    o->SetActive(false);
    t.clear();
    e.Step(kDt);
    EXPECT_EQ(t, (std::vector<std::string>{"older:update"}));
    // Resuming gives late:update with no second late:start, so Start is not repeated after a
    // pause. older is destroyed before the step, so it gets no update, just its OnDestroy at the
    // end.
    o->SetActive(true);
    e.Destroy(older);
    t.clear();
    e.Step(kDt);
    EXPECT_EQ(t, (std::vector<std::string>{"late:update", "older:destroy"}));
}

TEST(Objects, TemplateCopiedAtPositionRotationAndParent) {
    Engine e;
    GameObject* parent = e.CreateObject("parent");
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalScale({2, 2, 2});
    // Counter touches this only in Awake, so unlike the traces it need not outlive the engine.
    int awakes = 0;
    struct Counter : Component {
        int* n;
        int seenValue = 0;
        int value = 0;
        void Awake() override {
            ++*n;
            seenValue = value;
        }
    };
    // Opens no BuildScope of its own: Instantiate holds Awake back until the template has
    // returned, which is why seenValue below is 7 and not 0.
    Template t = [&](Engine& en) {
        GameObject* o = en.CreateObject("copy");
        en.CreateObject("child", o);
        auto* c = o->AddComponent<Counter>();
        c->n = &awakes;
        c->value = 7;  // set after AddComponent: Awake must see it
        return o;
    };
    // Position and rotation are world values even with a parent. Under a parent at x=10 with scale
    // 2, world (12,3) means local (1,1.5).
    GameObject* o = e.Instantiate(t, {12, 3, 0}, 45, parent);
    EXPECT_EQ(awakes, 1);
    EXPECT_EQ(o->GetComponent<Counter>()->seenValue, 7);
    EXPECT_EQ(o->parent(), parent);
    EXPECT_NEAR(o->position().x, 12, 1e-5);
    EXPECT_NEAR(o->rotationZ(), 45, 1e-5);
    EXPECT_EQ(o->localScale(), (Vec3{1, 1, 1}));  // the template's own scale
    EXPECT_NE(o->FindChild("child"), nullptr);
}

TEST(Scenes, KeptObjectsSurviveOthersDieNotificationAfterBuild) {
    std::vector<std::string> t;  // outlives the engine: OnDestroy writes to it
    Engine e;
    e.RegisterScene("A", [&](Engine& en) {
        t.push_back("build A");
        en.CreateObject("a-thing");
    });
    e.RegisterScene("B", [&](Engine& en) {
        t.push_back("build B");
        // Runs inside B's builder, so it proves that the objects of the old scene are gone before
        // the new one is built, not merely afterwards.
        EXPECT_EQ(en.Find("a-thing"), nullptr);
        en.CreateObject("b-thing");
    });
    e.sceneLoaded.Subscribe([&](const std::string& n) { t.push_back("loaded " + n); });
    GameObject* keep = e.CreateObject("keep");
    // Not marked itself; it survives the scene changes because the parent above it is kept.
    e.CreateObject("keep-child", keep);
    e.DontDestroyOnLoad(keep);
    e.LoadScene("A");
    EXPECT_TRUE(t.empty());  // at the end of the frame
    e.Step(kDt);
    e.LoadScene("B");
    e.Step(kDt);
    EXPECT_EQ(t, (std::vector<std::string>{"build A", "loaded A", "build B", "loaded B"}));
    EXPECT_NE(e.Find("keep"), nullptr);
    EXPECT_NE(e.Find("keep-child"), nullptr);
    EXPECT_NE(e.Find("b-thing"), nullptr);
    EXPECT_EQ(e.ActiveScene(), "B");
}

TEST(Events, SubscriptionOrderUnsubscribeDuringDispatchAndDeadOwners) {
    Engine e;
    Event<int> ev;
    std::vector<std::string> t;
    // Captured by reference and filled in after the first subscription, so the handler reads the
    // real token when the event fires.
    Event<int>::Token second = 0;
    ev.Subscribe([&](int v) {
        t.push_back("1:" + std::to_string(v));
        ev.Unsubscribe(second);  // removed before its turn in this very dispatch
    });
    second = ev.Subscribe([&](int) { t.push_back("2"); });
    GameObject* owner = e.CreateObject("owner");
    ev.Subscribe([&](int) { t.push_back("owned"); }, owner->ref());
    ev.Subscribe([&](int) { t.push_back("3"); });
    ev.Invoke(5);
    e.Destroy(owner);
    // The first handler unsubscribes the same token again, which has no effect. The owned handler
    // is skipped as soon as its owner is destroyed, with no Step in between.
    ev.Invoke(6);
    EXPECT_EQ(t, (std::vector<std::string>{"1:5", "owned", "3", "1:6", "3"}));
}

// Closures bound to a dead owner are let go: at the next dispatch, and without one, before
// they can pile up on an event that lives on.
TEST(Events, ClosuresOfDeadOwnersAreReleased) {
    Engine e;
    Event<> ev;
    auto subscribeDoomed = [&] {
        GameObject* owner = e.CreateObject("owner");
        auto held = std::make_shared<int>(0);
        // The closure holds the last strong reference once this lambda returns, so an expired weak
        // pointer means the event has really let the closure go.
        ev.Subscribe([held] {}, owner->ref());
        e.Destroy(owner);
        return std::weak_ptr<int>(held);
    };
    const std::weak_ptr<int> first = subscribeDoomed();
    ev.Invoke();
    EXPECT_TRUE(first.expired());

    std::vector<std::weak_ptr<int>> held;
    // Nothing is invoked here, so any release must come from subscribing itself. The check allows
    // fewer than 100 of 1000 still held, as cleaning up in batches is fine.
    for (int i = 0; i < 1000; ++i) held.push_back(subscribeDoomed());
    const auto stillHeld =
        std::count_if(held.begin(), held.end(), [](auto& w) { return !w.expired(); });
    EXPECT_LT(stillHeld, 100);
    // Counts live subscriptions: closures that are dead but not yet released are left out.
    EXPECT_EQ(ev.Count(), 0u);
}

TEST(Engine, PostedWorkRunsOnMainThreadAtNextStep) {
    Engine e;
    int ran = 0;
    std::thread th([&] { e.Post([&] { ++ran; }); });
    // Joining first means the work is surely queued when ran is read, so the 0 shows that Post
    // does not run it. The increment happens in Step on this thread, so ran needs no atomic.
    th.join();
    EXPECT_EQ(ran, 0);
    e.Step(kDt);
    EXPECT_EQ(ran, 1);
}

TEST(Engine, TimeScaledAndUnscaled) {
    Engine e;
    e.SetTimeScale(0.5);
    // 0.25 and the scale of 0.5 are exact in binary, so the results can be compared with
    // EXPECT_EQ: 0.25 * 0.5 = 0.125 scaled, 0.25 unscaled.
    e.Step(0.25);
    EXPECT_EQ(e.time.deltaTime, 0.125);
    EXPECT_EQ(e.time.unscaledDeltaTime, 0.25);
    EXPECT_EQ(e.time.time, 0.125);
    EXPECT_EQ(e.time.unscaledTime, 0.25);
}

TEST(Random, RangeIncludesBothEndsAndSeedRepeats) {
    Random::Seed(42);
    bool lo = false, hi = false;
    std::vector<int> first;
    // With three equally likely values, 200 draws miss a given end with a chance of (2/3)^200,
    // practically nil, and the fixed seed makes each run the same.
    for (int i = 0; i < 200; ++i) {
        int v = Random::Range(0, 2);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 2);
        lo |= v == 0;
        hi |= v == 2;
        first.push_back(v);
    }
    EXPECT_TRUE(lo && hi);
    Random::Seed(42);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Random::Range(0, 2), first[size_t(i)]);
}

TEST(FrameCapture, ReadsOneFrameEachFrameTimeOfRealTime) {
    struct Case {
        const char* name;
        double rate, timeScale;
        std::vector<double> steps;
        std::vector<int64_t> indices;
    };
    // Time counts from the first captured step, which reads frame 0. At rate 32 the next steps
    // stand at 0.5, 1, 1.5, 2 and 2.5 frames, so frames 1 and 2 are read on the third and fifth
    // steps. At rate 30 a step of 0.1 s jumps to frame 3, and two more of 1/64 s reach about 3.9,
    // short of frame 4.
    const Case cases[] = {
        {"every other step", 32, 1, std::vector<double>(6, 1.0 / 64), {0, 1, 2}},
        {"a long step skips the frames it spans",
         30,
         1,
         {1.0 / 64, 0.1, 1.0 / 64, 1.0 / 64},
         {0, 3}},
        {"paused: real time still runs", 32, 0, std::vector<double>(4, 1.0 / 64), {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<testutil::FakeFrameRenderer>();
        // The engine takes over the renderer, so this pointer is good only as long as e lives,
        // which is to the end of this pass of the loop.
        testutil::FakeFrameRenderer* r = owned.get();
        eng::Engine e(std::move(owned));
        e.SetTimeScale(c.timeScale);
        e.Step(1.0 / 64);  // frames before the start are not read
        std::vector<int64_t> got;
        e.StartFrameCapture(c.rate, [&](eng::FramePixels& f, int64_t i) {
            EXPECT_EQ(f.width, r->width);
            got.push_back(i);
        });
        for (double dt : c.steps) e.Step(dt);
        EXPECT_EQ(got, c.indices);
        EXPECT_EQ(r->reads.size(), c.indices.size());
        e.StopFrameCapture();
        // A whole second would be many frames overdue, so any capture still running would show up
        // in the counts below.
        e.Step(1.0);
        EXPECT_EQ(got.size(), c.indices.size());
        // The two extra frames are the step before the capture and the one after it.
        EXPECT_EQ(r->frames, int(c.steps.size()) + 2);  // every step still rendered
    }
    eng::Engine headless(std::make_unique<eng::NullRenderer>());
    EXPECT_FALSE(headless.CanCaptureFrames());
}

// Pictures made ahead: one texture a drawn frame, none on the frames a start waits for, each
// picture until the renderer says it is done; a renderer that draws nothing is never asked.
TEST(PreparedPictures, OneTextureADrawnFrameAfterTheFirstFrames) {
    struct Counting : eng::NullRenderer {
        explicit Counting(bool draws) : NullRenderer({1080, 1920}, draws) {}
        bool PreparePicture(eng::PictureId id) override {
            asked.push_back(id);
            // The id just added is counted too, so the second request for a picture reports it
            // done. The test is for exactly 2: a picture queued twice would be asked a third time,
            // get false and stay waiting.
            return std::count(asked.begin(), asked.end(), id) == 2;  // two textures each
        }
        std::vector<eng::PictureId> asked;
    };
    for (bool draws : {true, false}) {
        auto r = std::make_unique<Counting>(draws);
        Counting* seen = r.get();
        eng::Engine e(std::move(r));
        e.PreparePictures({4, 7});
        e.PreparePictures({7});  // already waiting: not twice
        std::vector<size_t> after;
        for (int i = 0; i < 8; ++i) {
            e.Step(1.0 / 64);
            after.push_back(seen->asked.size());
        }
        if (!draws) {
            EXPECT_TRUE(seen->asked.empty());
            continue;
        }
        // Two steps pass without a request, then four steps make one each, and the last two find
        // nothing left to prepare.
        EXPECT_EQ(after, (std::vector<size_t>{0, 0, 1, 2, 3, 4, 4, 4}));
        EXPECT_EQ(seen->asked, (std::vector<eng::PictureId>{4, 4, 7, 7}));
    }
}
