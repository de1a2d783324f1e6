/*
 * Checks a numbered orb from its random draw to its landing: which numbers may be drawn, how a
 * number sets the label, sprite and draw cap, and how the orb flies, appears and is deleted. The
 * cap is kept in GameSettings as a power of two, so merges on the board widen later draws. Timed
 * tests stop one step before and one step after a moment to pin it down. In a SetBoard string the
 * bars part the rings, of 1, 6 and 12 slots.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/BoardFixture.h"
#include "board/Extentions.h"
#include "engine/Random.h"
#include "play/Utilities.h"

using NumberedOrb = BoardFixture;

// A cap of 2 allows 2^0 to 2^2. Comparing the whole set checks both sides: nothing above the cap
// is drawn, and each allowed number does turn up.
TEST_F(NumberedOrb, DrawsAreCappedByMaxNumberAndNeverRepeat) {
    eng::Random::Seed(11);
    ASSERT_EQ(GameSettings::settings->maxNumber(), 2);
    std::set<int> seen;
    int previous = CircleColor::PreviousNumber();
    for (int i = 0; i < 300; ++i) {
        CircleColor* c = FreeOrb({}, 1);
        (void)c;
        // The orb itself carries the 1 given to FreeOrb, so its draw can only be read here.
        const int n = CircleColor::PreviousNumber();  // what the new orb drew
        EXPECT_NE(n, previous);
        previous = n;
        seen.insert(n);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 4}));

    // A merge that makes 32 raises the cap to 5, and it stays when the 32 is gone.
    SetBoard(". | 16 16 . . . . | . . . . . . . . . . . .");
    // The landing 16 joins the two on the board and the three become one 32, which is 2^5.
    Land(0, 0, 16);
    Run(2);
    ASSERT_EQ(Orb(0, 0)->number(), 32);
    EXPECT_EQ(GameSettings::settings->maxNumber(), 5);
    Slot(0, 0)->DestroyChild();
    seen.clear();
    // Read again because orbs made for the board since the first loop may have drawn numbers too.
    previous = CircleColor::PreviousNumber();
    for (int i = 0; i < 600; ++i) {
        const CircleColor* c = FreeOrb({}, 1);
        (void)c;
        const int n = CircleColor::PreviousNumber();
        EXPECT_NE(n, previous);
        previous = n;
        seen.insert(n);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(GameSettings::settings->maxNumber(), 5);
}

TEST_F(NumberedOrb, NumberRuleSetsLabelSpriteAndCap) {
    GameManager::instance->sprites.resize(6);
    for (int i = 0; i < 6; ++i)
        GameManager::instance->sprites[size_t(i)].name = "s" + std::to_string(i);
    struct Case {
        int number;
        const char* sprite;
        int cap;
    };
    // The sprite is the exponent modulo the six sprites: 64 is 2^6 and wraps to s0, 128 to s1. The
    // order of the cases matters: 4 comes after 8 to show that the cap stays at 3 when a smaller
    // number is set.
    const Case cases[] = {{1, "s0", 2}, {8, "s3", 3}, {4, "s2", 3}, {64, "s0", 6}, {128, "s1", 7}};
    CircleColor* c = FreeOrb({}, 2);
    for (const Case& k : cases) {
        c->number(k.number);
        EXPECT_EQ(c->text->text, std::to_string(k.number));
        EXPECT_EQ(c->sprite().name, k.sprite) << k.number;
        EXPECT_EQ(c->gameObject().GetComponent<eng::SpriteRenderer>()->sprite.name, k.sprite);
        EXPECT_EQ(GameSettings::settings->maxNumber(), k.cap) << k.number;
    }
}

TEST_F(NumberedOrb, LabelShrinksToFitLongNumbers) {
    CircleColor* c = FreeOrb({}, 2);
    float previous = 0;
    for (int n : {1, 16, 128, 1024, 16384}) {
        c->number(n);
        const float size = c->text->size;
        const float digits = float(std::to_string(n).size());
        EXPECT_LE(size, c->textSize);
        // Takes a digit to be 0.6 of the font size wide, so the whole label must fit in textWidth.
        EXPECT_LE(size * 0.6f * digits, c->textWidth + 1e-5f) << n;
        // One or two digits may both fit at the full textSize, so a strictly smaller size is asked
        // for only from three digits on.
        if (digits > 2) {
            EXPECT_LT(size, previous) << n;
        }
        previous = size;
    }
}

// Rounds down between powers, so 3 gives 1, and returns 0 for zero and negative input.
TEST_F(NumberedOrb, ExponentOfAPowerOfTwo) {
    const std::pair<int, int> cases[] = {{1, 0},     {2, 1},        {3, 1}, {4, 2},
                                         {1024, 10}, {1 << 30, 30}, {0, 0}, {-8, 0}};
    for (auto [n, e] : cases) EXPECT_EQ(CircleColor::ReverseSequencesNumber(n), e) << n;
}

TEST_F(NumberedOrb, PaletteColoursAndTheirLogLines) {
    std::vector<std::string> lines;
    auto old = eng::Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(GameManager::ColorToNumber(0), eng::Color::White());
    EXPECT_EQ(GameManager::ColorToNumber(1), eng::Color::Rgb255(235, 78, 106));
    EXPECT_EQ(GameManager::ColorToNumber(6), eng::Color::Rgb255(149, 82, 181));
    // Put back before the test ends, since the sink holds a reference to the local lines.
    eng::Log::SetSink(old);
    // Three calls leave two lines: 0 gives white without logging, while 1 and 6 log an index one
    // lower.
    EXPECT_EQ(lines, (std::vector<std::string>{"color :0", "color :5"}));
}

TEST_F(NumberedOrb, MoveToScalesUpThenFliesAndTakesTheSlotWhenTheFlightStarts) {
    // 3 units at speed 10: 0.2 s scale-up, 0.3 s flight, match check at 0.5 s.
    SetBoard(". | 2 2 . . . . | . . . . . . . . . . . .");
    CircleColor* c = FreeOrb({0, 3, 0}, 2);
    c->speed = 10;
    bool noMatch = false;
    c->MoveTo(Slot(0, 0), [&] { noMatch = true; });
    EXPECT_EQ(c->gameObject().localScale().x, 0.75f);
    RunTo(0.2 - kDt);
    // Until the flight starts the slot still counts as empty, although MoveTo has already been
    // called.
    EXPECT_FALSE(Slot(0, 0)->hasChild());
    EXPECT_EQ(c->gameObject().position().y, 3.f);
    RunTo(0.2 + kDt);
    // The orb is the slot's child from here on, while it still has the whole flight ahead of it.
    EXPECT_EQ(Slot(0, 0)->GetChild(), c);
    EXPECT_EQ(c->gameObject().localScale().x, 1.f);
    RunTo(0.5 - kDt);
    EXPECT_GT(c->gameObject().position().y, 0.f);
    EXPECT_EQ(engine->Find("MergeBurst"), nullptr);  // no match check yet
    RunTo(0.5 + kDt);
    EXPECT_NEAR(c->gameObject().position().y, 0.f, 1e-5);
    EXPECT_NE(engine->Find("MergeBurst"), nullptr);  // the match has begun
    Run(2);
    EXPECT_FALSE(noMatch);  // a merge carries the round on instead
    EXPECT_EQ(c->number(), 4);

    // A 16 with no equal neighbour cannot merge, so here the callback has to run.
    CircleColor* lone = FreeOrb({0, 3, 0}, 16);
    lone->MoveTo(Slot(1, 0), [&] { noMatch = true; });
    Run(1);
    EXPECT_TRUE(noMatch);
}

TEST_F(NumberedOrb, UtilitiesMoveToTimesTheFlightByDistance) {
    eng::GameObject* a = engine->CreateObject("a");
    eng::GameObject* b = engine->CreateObject("b");
    a->SetPosition({1, 1, 0});
    b->SetPosition({4, 5, 0});
    // The offset (3, 4) is 5 units long, and 5 / 2 is 2.5 s.
    EXPECT_FLOAT_EQ(Utilities::CalculateDuration(a, b, 2), 2.5f);
    const eng::TweenHandle h = Utilities::MoveTo(a, b, 2);
    EXPECT_DOUBLE_EQ(engine->tweens.Duration(h), 2.5);
    b->SetPosition({0, 0, 0});  // the target is where b stood at the call
    RunTo(1.25);
    // Ease-out-sine: past the halfway point at half time.
    EXPECT_NEAR(a->position().x, 1 + 3 * std::sin(0.5 * 3.14159265 / 2), 1e-3);
    RunTo(2.5 + kDt);
    // Compared exactly: the tween must end on the target itself, not merely near it.
    EXPECT_EQ(a->position(), (eng::Vec3{4, 5, 0}));
    EXPECT_FALSE(engine->tweens.IsActive(h));
}

TEST_F(NumberedOrb, AppearRotatedTailGlowAndAnimations) {
    CircleColor* c = FreeOrb({}, 4);
    eng::GameObject& label = c->text->gameObject();
    c->Appear();
    EXPECT_EQ(c->gameObject().localScale().x, 0.f);
    // The label starts flat, with only its y scale at 0. It is full size after 0.2 s, the orb
    // after 1 s.
    EXPECT_EQ(label.localScale(), (eng::Vec3{1, 0, 1}));
    RunTo(0.2 + kDt);
    EXPECT_EQ(label.localScale(), eng::Vec3::One());
    RunTo(1 + kDt);
    EXPECT_EQ(c->gameObject().localScale(), eng::Vec3::One());

    // On a turning carrier the label and the glow stay upright.
    eng::GameObject* carrier = engine->CreateObject("Carrier");
    c->gameObject().SetParent(carrier);
    carrier->SetLocalEuler({0, 0, 123});
    // Rotated gets the carrier's angle and has to cancel it, so the label's rotation in the world
    // is 0 again.
    c->Rotated(123);
    EXPECT_NEAR(label.rotationZ(), 0, 1e-4);
    EXPECT_NEAR(c->gameObject().FindChild("CircleGlow")->rotationZ(), 0, 1e-4);

    eng::GameObject* tail = c->tailGlow.Get();
    ASSERT_NE(tail, nullptr);
    EXPECT_FALSE(tail->activeSelf());
    c->showTailGlow(true);
    EXPECT_TRUE(tail->activeSelf());
    // Kept as a pointer so the test can overwrite the tint below and notice whether a repeated
    // call writes it again.
    auto* tint = &tail->GetComponent<eng::SpriteRenderer>()->tint;
    EXPECT_EQ(*tint, c->GetColor());
    *tint = eng::Color::Clear();
    c->showTailGlow(true);  // same value: not even a re-tint
    EXPECT_EQ(*tint, eng::Color::Clear());
    c->showTailGlow(false);
    EXPECT_FALSE(tail->activeSelf());

    auto* anim = c->gameObject().GetComponent<eng::Animator>();
    anim->clips.push_back({"Pulse", 0.7f, nullptr});
    EXPECT_FLOAT_EQ(c->PlayAnimationWithName("Pulse"), 0.7f);  // the last clip of that name
    EXPECT_EQ(anim->current(), "Pulse");
    EXPECT_EQ(Extentions::GetAnimationLength(anim, "Nope"), 0.f);
    c->Delete();
    // No step runs in between: Delete must mark the object as not alive at once.
    EXPECT_FALSE(c->gameObject().alive());
}
