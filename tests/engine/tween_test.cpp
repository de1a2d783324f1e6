#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"

using namespace eng;

namespace {
constexpr double kDt = 1.0 / 64;

struct TweenTest : ::testing::Test {
    Engine e;
    GameObject* o = e.CreateObject("o");
    void StepN(int n) {
        for (int i = 0; i < n; ++i) e.Step(kDt);
    }
};
}  // namespace

TEST_F(TweenTest, DelayDurationAndExactEndValueInCompletingStep) {
    std::vector<double> completedAt;
    e.tweens.Play(tween::MoveLocal(o, {10, 0, 0}, 0.5).Delay(0.25).OnComplete([&] {
        completedAt.push_back(e.time.time);
    }));
    StepN(16);  // 0.25 s: still in the delay
    EXPECT_EQ(o->localPosition().x, 0);
    StepN(16);  // 0.5 s: half way, linear
    EXPECT_FLOAT_EQ(o->localPosition().x, 5);
    StepN(15);
    EXPECT_LT(o->localPosition().x, 10);
    EXPECT_TRUE(completedAt.empty());
    StepN(1);  // 0.75 s
    EXPECT_EQ(o->localPosition().x, 10);
    ASSERT_EQ(completedAt.size(), 1u);
    EXPECT_EQ(completedAt[0], 0.75);
    StepN(10);
    EXPECT_EQ(completedAt.size(), 1u);
}

TEST_F(TweenTest, FirstStepUsesItsFullDt) {
    e.tweens.Play(tween::MoveLocal(o, {1, 0, 0}, 1));
    e.Step(0.25);
    EXPECT_FLOAT_EQ(o->localPosition().x, 0.25f);
}

TEST_F(TweenTest, SequenceCarriesLeftoverTimeIntoNextItem) {
    std::vector<double> calls;
    Sequence s;
    s.Wait(0.125)  // ends inside a step: the tween must start there
        .Append(tween::MoveLocal(o, {1, 0, 0}, 0.25))
        .Call([&] { calls.push_back(o->localPosition().x); });
    e.tweens.Play(std::move(s));
    e.Step(0.1875);  // 0.0625 s into the tween
    EXPECT_EQ(o->localPosition().x, 0.25);
    e.Step(0.1875);  // tween done at 0.375; the call runs in the same step
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], 1);
}

TEST_F(TweenTest, CancelWithAndWithoutCompletion) {
    int completions = 0;
    auto a = e.tweens.Play(tween::MoveLocal(o, {4, 0, 0}, 1).OnComplete([&] { ++completions; }));
    StepN(16);
    e.tweens.Cancel(a);
    StepN(64);
    EXPECT_FLOAT_EQ(o->localPosition().x, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(e.tweens.IsActive(a));

    auto b = e.tweens.Play(tween::MoveLocal(o, {8, 0, 0}, 1).OnComplete([&] { ++completions; }));
    StepN(8);
    e.tweens.Cancel(b, true);
    EXPECT_EQ(o->localPosition().x, 8);
    EXPECT_EQ(completions, 1);
    StepN(64);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, CancelFromInsideCallbackOnlyMarks) {
    TweenHandle other;
    int otherUpdates = 0;
    e.tweens.Play(tween::Value(o, 0, 1, 1, [&](float) { e.tweens.Cancel(other); }));
    other = e.tweens.Play(tween::Value(o, 0, 1, 1, [&](float) { ++otherUpdates; }));
    StepN(4);
    EXPECT_EQ(otherUpdates, 0);
    EXPECT_FALSE(e.tweens.IsActive(other));
}

TEST_F(TweenTest, TweenStartedFromCompletionOnSameTargetSurvives) {
    bool second = false;
    e.tweens.Play(tween::MoveLocal(o, {1, 0, 0}, kDt).OnComplete([&] {
        e.tweens.CancelAll(o->ref());
        e.tweens.Play(tween::MoveLocal(o, {3, 0, 0}, 2 * kDt).OnComplete([&] { second = true; }));
    }));
    e.Step(kDt);
    EXPECT_EQ(o->localPosition().x, 1);  // the new tween first advances next step
    StepN(2);
    EXPECT_EQ(o->localPosition().x, 3);
    EXPECT_TRUE(second);
}

TEST_F(TweenTest, DestroyedTargetEndsSilently) {
    bool called = false;
    auto h = e.tweens.Play(tween::MoveLocal(o, {1, 0, 0}, 1).OnComplete([&] { called = true; }));
    auto d = e.tweens.DelayedCall(
        0.5, [&] { called = true; }, o->ref());
    StepN(2);
    e.Destroy(o);
    EXPECT_FALSE(e.tweens.IsActive(h));
    EXPECT_FALSE(e.tweens.IsActive(d));
    StepN(128);
    EXPECT_FALSE(called);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledButNotUnscaled) {
    GameObject* u = e.CreateObject("u");
    int delayed = 0, unscaledDelayed = 0;
    e.tweens.Play(tween::MoveLocal(o, {1, 0, 0}, 0.5).Delay(0.1));
    e.tweens.Play(tween::MoveLocal(u, {1, 0, 0}, 0.5).Unscaled());
    e.tweens.DelayedCall(0.2, [&] { ++delayed; });
    e.tweens.DelayedCall(
        0.2, [&] { ++unscaledDelayed; }, {}, true);
    e.SetTimeScale(0);
    StepN(64);
    EXPECT_EQ(o->localPosition().x, 0);
    EXPECT_EQ(u->localPosition().x, 1);
    EXPECT_EQ(delayed, 0);
    EXPECT_EQ(unscaledDelayed, 1);
    e.SetTimeScale(1);
    StepN(64);
    EXPECT_EQ(o->localPosition().x, 1);
    EXPECT_EQ(delayed, 1);
}

TEST_F(TweenTest, DestroyOnCompleteAndDurationReadable) {
    auto h = e.tweens.Play(tween::Scale(o, {0, 0, 0}, 0.25).DestroyOnComplete());
    EXPECT_EQ(e.tweens.Duration(h), 0.25);
    // Delays count: the duration is the time until the completion runs.
    EXPECT_EQ(e.tweens.Duration(e.tweens.DelayedCall(0.5, [] {})), 0.5);
    EXPECT_EQ(e.tweens.Duration(e.tweens.Play(
                  Sequence{}.Wait(0.5).Append(tween::Value(o, 0, 1, 0.25, {}).Delay(0.125)))),
              0.875);
    ObjectRef r = o->ref();
    StepN(15);
    EXPECT_TRUE(r.Get());
    StepN(1);
    EXPECT_FALSE(r.Get());
}

TEST_F(TweenTest, EasingAppliedAndStartValueTakenWhenTweenStarts) {
    o->SetLocalScale({2, 2, 2});
    e.tweens.Play(tween::ScaleY(o, 0, 1).Delay(0.5).Easing(Ease::OutSine));
    StepN(16);
    o->SetLocalScale({1, 4, 1});  // changed during the delay: the tween starts from here
    StepN(32);                    // 0.25 s into the tween
    EXPECT_NEAR(o->localScale().y, 4 * (1 - std::sin(0.25 * 3.14159265 / 2)), 1e-4);
}

TEST_F(TweenTest, FadeAndColourFindTheirComponent) {
    auto* g = o->AddComponent<WidgetGroup>();
    GameObject* s = e.CreateObject("s");
    auto* sr = s->AddComponent<SpriteRenderer>();
    e.tweens.Play(tween::Fade(o, 0, 0.5));
    e.tweens.Play(tween::Colorize(s, Color::Clear(), 0.5));
    StepN(32);
    EXPECT_EQ(g->alpha, 0);
    EXPECT_EQ(sr->tint, Color::Clear());
}

// Each built-in tween half way and at its end, from values it finds when it starts; world
// moves and turns go through a moved and turned parent. One description played twice keeps
// a start of its own for each play.
TEST_F(TweenTest, BuiltInTweensStartFromTheValueTheyFindAndEndOnTheirTarget) {
    GameObject* parent = e.CreateObject("parent");
    parent->SetLocalPosition({100, 0, 0});
    parent->SetLocalEuler({0, 0, 90});
    o->SetParent(parent, false);
    auto* label = o->AddComponent<Label>();
    label->color = Color{0, 0, 0, 1};
    struct Case {
        const char* name;
        TweenDesc desc;
        std::function<float()> read;
        float to;
    };
    Case cases[] = {
        {"Move", tween::Move(o, {120, 0, 0}, 1), [&] { return o->position().x; }, 120},
        {"MoveLocal", tween::MoveLocal(o, {0, 8, 0}, 1), [&] { return o->localPosition().y; }, 8},
        {"Scale", tween::Scale(o, {3, 3, 3}, 1), [&] { return o->localScale().x; }, 3},
        {"ScaleY", tween::ScaleY(o, 5, 1), [&] { return o->localScale().y; }, 5},
        {"RotateZ", tween::RotateZ(o, 30, 1), [&] { return o->localEuler().z; }, 30},
        {"Fade", tween::Fade(o, 0, 1), [&] { return label->color.a; }, 0},
        {"Colorize", tween::Colorize(o, Color{1, 1, 1, 1}, 1), [&] { return label->color.g; }, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float from = c.read();  // where the one before left it
        e.tweens.Play(c.desc);
        StepN(32);
        EXPECT_NEAR(c.read(), (from + c.to) / 2, 1e-4);
        StepN(32);
        EXPECT_EQ(c.read(), c.to);
    }
    EXPECT_NEAR(o->rotationZ(), 120, 1e-4);

    GameObject* a = e.CreateObject("a");
    GameObject* b = e.CreateObject("b");
    b->SetLocalPosition({0, 4, 0});
    TweenDesc up = tween::MoveLocal(a, {0, 8, 0}, 1);
    up.target = up.of = a->ref();
    e.tweens.Play(up);
    up.target = up.of = b->ref();
    e.tweens.Play(up);
    StepN(32);
    EXPECT_FLOAT_EQ(a->localPosition().y, 4);
    EXPECT_FLOAT_EQ(b->localPosition().y, 6);
}

TEST_F(TweenTest, OvershootingCurvesGoPastTheEndValueAndLandOnIt) {
    std::vector<float> values;
    o->SetLocalScale({0, 0, 0});
    e.tweens.Play(tween::Scale(o, {1, 1, 1}, 1).Easing(Ease::OutBack));
    e.tweens.Play(
        tween::Value(o, 0, 2, 1, [&](float v) { values.push_back(v); }).Easing(Ease::OutBack));
    StepN(32);  // half way: out-back is 1.0877 there
    EXPECT_NEAR(o->localScale().x, 1.0877f, 1e-3);
    EXPECT_NEAR(values.back(), 2 * 1.0877f, 2e-3);
    StepN(32);
    EXPECT_EQ(o->localScale(), Vec3::One());
    EXPECT_EQ(values.back(), 2);
}

TEST_F(TweenTest, CompletingCancelFromItsOwnCallbackCompletesOnce) {
    int completions = 0;
    TweenHandle h;
    h = e.tweens.Play(tween::MoveLocal(o, {4, 0, 0}, 1)
                          .OnUpdate([&](float k) {
                              if (k >= 0.25f) e.tweens.Cancel(h, true);
                          })
                          .OnComplete([&] { ++completions; }));
    StepN(16);
    EXPECT_EQ(o->localPosition().x, 4);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(e.tweens.IsActive(h));
}

// Destroying the target cancels its tweens and delayed calls at once: nothing of theirs runs
// afterwards, not even from a completing cancel or later in the step that destroyed it.
TEST_F(TweenTest, DestroyCancelsTheTargetsTweensAtOnce) {
    std::vector<std::string> t;
    auto kill = [&] { e.Destroy(o); };
    struct Case {
        const char* what;
        std::function<void()> start;
        std::function<void()> afterFirstStep;
    };
    const Case cases[] = {
        {"completing cancel after destroy",
         [&] {
             e.tweens.Play(
                 tween::MoveLocal(o, {1, 0, 0}, 1).OnComplete([&] { t.push_back("tween done"); }));
             e.tweens.DelayedCall(
                 1, [&] { t.push_back("call done"); }, o->ref());
         },
         [&] {
             kill();
             e.tweens.CancelAll(o->ref(), true);
         }},
        {"sequence call destroys its target",
         [&] {
             Sequence s;
             s.Call(kill).Call([&] { t.push_back("next call"); }).Target(o->ref());
             e.tweens.Play(std::move(s));
         },
         [] {}},
        {"per-step callback destroys the target in the completing step",
         [&] {
             e.tweens.Play(tween::MoveLocal(o, {1, 0, 0}, kDt)
                               .OnUpdate([&](float) { kill(); })
                               .OnComplete([&] { t.push_back("tween done"); }));
         },
         [] {}},
    };
    for (const Case& c : cases) {
        t.clear();
        o = e.CreateObject("o");
        c.start();
        e.Step(kDt);
        c.afterFirstStep();
        StepN(128);
        EXPECT_TRUE(t.empty()) << c.what << ": " << t.front();
        EXPECT_EQ(e.tweens.ActiveCount(), 0u) << c.what;
    }
}

TEST_F(TweenTest, TakeHandsBackATweenThatHasNotAdvancedForASequence) {
    o->SetLocalPosition({1, 0, 0});
    std::vector<std::string> t;
    const TweenHandle h =
        e.tweens.Play(tween::MoveLocal(o, {3, 0, 0}, 0.25).OnComplete([&] { t.push_back("own"); }));
    e.tweens.AddOnComplete(h, [&] { t.push_back("added"); });
    std::optional<TweenDesc> tw = e.tweens.Take(h);
    ASSERT_TRUE(tw.has_value());
    EXPECT_FALSE(e.tweens.IsActive(h));
    EXPECT_EQ(e.tweens.Duration(h), 0);
    EXPECT_FALSE(e.tweens.Take(h).has_value());  // taken once only

    Sequence s;
    s.Wait(0.25).Append(std::move(*tw));
    e.tweens.Play(std::move(s));
    StepN(8);  // inside the wait: the taken tween does not run on its own
    EXPECT_EQ(o->localPosition().x, 1);
    o->SetLocalPosition({2, 0, 0});  // it starts from wherever the object is when it starts
    StepN(16);
    EXPECT_FLOAT_EQ(o->localPosition().x, 2.5f);
    StepN(8);
    EXPECT_EQ(o->localPosition().x, 3);
    EXPECT_EQ(t, (std::vector<std::string>{"own", "added"}));

    // Once a tween has run, or for sequences and unknown handles, there is nothing to take.
    const TweenHandle running = e.tweens.Play(tween::MoveLocal(o, {0, 0, 0}, 1));
    e.Step(kDt);
    EXPECT_FALSE(e.tweens.Take(running).has_value());
    EXPECT_TRUE(e.tweens.IsActive(running));
    EXPECT_FALSE(e.tweens.Take(e.tweens.Play(Sequence{}.Wait(1))).has_value());
    EXPECT_FALSE(e.tweens.Take({}).has_value());
}

// Tweens in a sequence keep their own clock; waits and calls follow the sequence's.
TEST_F(TweenTest, SequenceItemsKeepTheirOwnTimeBase) {
    struct Case {
        bool sequenceUnscaled, tweenUnscaled;
        float x;
        bool called;
    };
    const Case cases[] = {
        {false, true, 1, false},  // the wait after the tween is frozen
        {true, false, 0, false},  // the tween is frozen, so nothing behind it runs
        {true, true, 1, true},
        {false, false, 0, false},
    };
    e.SetTimeScale(0);
    for (const Case& c : cases) {
        o->SetLocalPosition({});
        bool called = false;
        Sequence s;
        s.Append(tween::MoveLocal(o, {1, 0, 0}, 0.25).Unscaled(c.tweenUnscaled))
            .Wait(0.25)
            .Call([&] { called = true; })
            .Unscaled(c.sequenceUnscaled);
        const TweenHandle h = e.tweens.Play(std::move(s));
        StepN(32);
        EXPECT_EQ(o->localPosition().x, c.x) << c.sequenceUnscaled << c.tweenUnscaled;
        EXPECT_EQ(called, c.called) << c.sequenceUnscaled << c.tweenUnscaled;
        e.tweens.Cancel(h);
    }

    // Leftover time changes clocks with the step's share still unspent: at half speed a
    // 0.0625 s wait uses half of a 0.25 s step, so the unscaled tween gets 0.125 s.
    e.SetTimeScale(0.5);
    o->SetLocalPosition({});
    e.tweens.Play(Sequence{}.Wait(0.0625).Append(tween::MoveLocal(o, {1, 0, 0}, 1).Unscaled()));
    e.Step(0.25);
    EXPECT_EQ(o->localPosition().x, 0.125f);
}

// A completing cancel finishes the rest of a sequence in order, whether it comes from outside
// or from one of the sequence's own calls.
TEST_F(TweenTest, CompletingCancelOfASequenceRunsTheRestInOrder) {
    GameObject* q = e.CreateObject("q");
    for (const bool fromInside : {false, true}) {
        o->SetLocalPosition({});
        o->SetLocalScale({1, 1, 1});
        std::vector<std::string> t;
        TweenHandle h;
        Sequence s;
        s.Append(tween::MoveLocal(o, {2, 0, 0}, 0.25).OnComplete([&] { t.push_back("moved"); }))
            .Call([&] {
                t.push_back("call x=" + std::to_string(int(o->localPosition().x)));
                if (fromInside) e.tweens.Cancel(h, true);
            })
            .Wait(5)
            .Append(tween::ScaleY(o, 3, 1).OnComplete([&] { t.push_back("scaled"); }))
            .Append(tween::Fade(q, 0, 1).DestroyOnComplete())
            .Call([&] { t.push_back("last call y=" + std::to_string(int(o->localScale().y))); })
            .Target(o->ref());
        const ObjectRef faded = q->ref();
        h = e.tweens.Play(std::move(s));
        e.tweens.AddOnComplete(h, [&] { t.push_back("done"); });
        StepN(fromInside ? 16 : 8);  // inside: the call runs as the move ends
        if (!fromInside) e.tweens.Cancel(h, true);
        EXPECT_EQ(o->localPosition().x, 2) << fromInside;
        EXPECT_EQ(o->localScale().y, 3) << fromInside;
        EXPECT_FALSE(faded.Get()) << fromInside;
        EXPECT_EQ(
            t, (std::vector<std::string>{"moved", "call x=2", "scaled", "last call y=3", "done"}))
            << fromInside;
        EXPECT_FALSE(e.tweens.IsActive(h));
        StepN(64);
        EXPECT_EQ(t.size(), 5u) << fromInside;
        q = e.CreateObject("q");
    }
}
