#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"

using namespace eng;
using Nav = InputEvent::Nav;

namespace {
// A power of two, so that adding up steps gives exact times: 64 steps are one second.
constexpr double kDt = 1.0 / 64;

struct FocusTest : ::testing::Test {
    Engine e;
    std::vector<std::string> clicks;

    // The position is the button's centre and y grows upward, so a larger y is higher on the
    // screen. The handler copies the name because the argument is gone by the time a click
    // arrives.
    Button* Add(GameObject* parent, const std::string& name, Vec2 at, Vec2 size = {120, 120}) {
        GameObject* o = e.CreateObject(name, parent);
        o->SetPosition({at.x, at.y, 0});
        o->AddComponent<Widget>()->size = size;
        auto* b = o->AddComponent<Button>();
        b->onClick.Subscribe([this, name] { clicks.push_back(name); });
        return b;
    }
    // A panel: a full-screen backdrop that stops presses, and its buttons.
    GameObject* Panel(const std::string& name) {
        // Centred at (540, 960) with size 1080 by 1920, the backdrop covers x 0 to 1080 and y 0 to
        // 1920.
        GameObject* p = e.CreateObject(name);
        p->SetPosition({540, 960, 0});
        p->AddComponent<Widget>()->size = {1080, 1920};
        p->GetComponent<Widget>()->raycastTarget = true;
        p->AddComponent<WidgetGroup>();
        return p;
    }
    void Key(InputEvent::Type t) {
        e.PushInput({t, {}});
        e.Step(kDt);
    }
    void Move(Nav n) {
        InputEvent ev{InputEvent::Type::Navigate, {}};
        ev.nav = n;
        e.PushInput(ev);
        e.Step(kDt);
    }
    // An empty string stands for no visible ring, even when FocusTarget already has an object.
    std::string Focused() {
        GameObject* o = e.FocusedObject();
        return o ? o->name : "";
    }
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        for (GameObject* o : e.FocusOrder()) out.push_back(o->name);
        return out;
    }
};

}  // namespace

TEST_F(FocusTest, OrderIsReadingOrderOfWhatCanBePressedNow) {
    // Rows from the top, each from the left, whatever order they were made in.
    Add(nullptr, "low-right", {800, 300});
    Add(nullptr, "top", {540, 1500});
    Add(nullptr, "low-left", {200, 320});  // a little off the row's line: still that row
    Add(nullptr, "mid", {540, 900}, {600, 150});
    Add(nullptr, "locked", {540, 700})->interactable = false;
    Add(nullptr, "mouse-only", {540, 600})->focus.focusable = false;
    GameObject* hidden = e.CreateObject("hidden-group");
    hidden->AddComponent<WidgetGroup>()->blocksInput = false;  // a closed panel
    Add(hidden, "in-closed-panel", {540, 1200});
    e.Step(kDt);
    // Three of the seven buttons drop out: the locked one, the mouse-only one and the one in the
    // closed panel. The two low ones are 20 apart in height but 120 tall, so they share a row and
    // x decides: 200 before 800.
    EXPECT_EQ(Order(), (std::vector<std::string>{"top", "mid", "low-left", "low-right"}));

    // A panel on top hides everything under its backdrop, even buttons made after it.
    GameObject* p = Panel("panel");
    Add(p, "ok", {540, 1000});
    Add(p, "cancel", {540, 800})->focus.isCancel = true;
    e.Step(kDt);
    EXPECT_EQ(Order(), (std::vector<std::string>{"ok", "cancel"}));
}

// The first key acts: Enter presses the default as the ring appears, an arrow moves from it.
TEST_F(FocusTest, TheFirstKeyActsOnTheDefaultAndTheRingShowsWhereItActed) {
    Add(nullptr, "a", {200, 1000});
    Add(nullptr, "b", {540, 1000})->focus.isDefault = true;
    Add(nullptr, "c", {880, 1000});
    Add(nullptr, "d", {540, 500});
    e.Step(kDt);
    EXPECT_EQ(Focused(), "") << "hidden until a key is used";
    EXPECT_EQ(e.FocusTarget()->name, "b");
    Key(InputEvent::Type::KeyFire);
    EXPECT_EQ(Focused(), "b");
    EXPECT_EQ(clicks, std::vector<std::string>{"b"});

    // Back to a hidden ring: the first arrow already moves.
    e.PushInput({InputEvent::Type::PointerMove, {10, 10}});
    e.Step(kDt);
    EXPECT_EQ(Focused(), "");
    EXPECT_EQ(e.inputDevice(), InputDevice::Pointer);
    Move(Nav::Left);
    EXPECT_EQ(Focused(), "a");

    struct Step {
        Nav nav;
        const char* to;
    };
    const Step steps[] = {
        {Nav::Next, "b"},     {Nav::Next, "c"}, {Nav::Next, "d"},  // reading order
        {Nav::Next, "a"},                                          // Tab goes round
        {Nav::Previous, "d"}, {Nav::Up, "b"},   {Nav::Right, "c"},
        {Nav::Right, "c"},  // nothing that way: it stays, never wraps or goes on in order
        {Nav::Up, "c"},       {Nav::Down, "d"},  // d is below b, but within the cone from c
        {Nav::Down, "d"},     {Nav::Left, "d"},  // a is above d more than beside it
        {Nav::Up, "b"},       {Nav::Down, "d"},
    };
    for (const Step& s : steps) {
        Move(s.nav);
        EXPECT_EQ(Focused(), s.to) << "nav " << int(s.nav);
    }
    Key(InputEvent::Type::KeyFire);
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "d"}));
}

// Nearest that way by the gap between the boxes, a step aside counting against it; what lies
// beside the pressed direction (outside the cone) is not that way at all.
TEST_F(FocusTest, ArrowsGoToTheNearestButtonThatWayWithinTheCone) {
    Add(nullptr, "top-right", {950, 1790}, {140, 140})->focus.isDefault = true;
    Add(nullptr, "wide", {540, 640}, {640, 180});       // below and left, its edge near
    Add(nullptr, "small-far", {900, 250}, {128, 128});  // straight below, but further
    Add(nullptr, "right-low", {1010, 300}, {80, 80});   // beside small-far, a little higher
    e.Step(kDt);
    const struct {
        Nav nav;
        const char* to;
    } steps[] = {
        {Nav::Down, "wide"},       // its edge is nearer than small-far, which is straight below
        {Nav::Right, "wide"},      // right-low is below the wide one's row, not beside it
        {Nav::Down, "small-far"},  // right-low is nearer, but further aside
        {Nav::Up, "wide"},         // right-low, 50 px higher, is beside it, not above
        {Nav::Up, "top-right"},
    };
    for (const auto& s : steps) {
        Move(s.nav);
        EXPECT_EQ(Focused(), s.to) << "nav " << int(s.nav);
    }
}

TEST_F(FocusTest, EscPressesTheCancelButtonElsePausesAndTheRingComesBackFromAPanel) {
    int pauses = 0;
    e.pauseRequested.Subscribe([&] { ++pauses; });
    Add(nullptr, "open", {300, 1000});
    Add(nullptr, "other", {780, 1000});
    e.Step(kDt);
    Move(Nav::Next);
    ASSERT_EQ(Focused(), "other");

    GameObject* p = Panel("panel");
    Add(p, "ok", {540, 1000});
    Button* close = Add(p, "close", {540, 800});
    close->focus.isCancel = true;
    e.Step(kDt);
    EXPECT_EQ(Focused(), "ok") << "a panel opened right after a key shows the ring at once";

    Key(InputEvent::Type::KeyBack);
    EXPECT_EQ(clicks, std::vector<std::string>{"close"});
    EXPECT_EQ(pauses, 0);
    close->interactable = false;  // a close that may not be used yet: Esc does nothing here
    Key(InputEvent::Type::KeyBack);
    EXPECT_EQ(pauses, 1);  // with nothing to close it is the pause key, as ever

    close->interactable = true;
    Move(Nav::Down);
    ASSERT_EQ(Focused(), "close");

    auto* group = p->GetComponent<WidgetGroup>();
    group->blocksInput = false;  // the panel goes
    e.Step(kDt);
    EXPECT_EQ(Focused(), "other") << "back on the button it left";
    group->blocksInput = true;  // and comes again: on its default, not where it was left
    e.Step(kDt);
    EXPECT_EQ(Focused(), "ok");
}

TEST_F(FocusTest, AScreenArrivingLongAfterTheLastKeyHidesTheRingUntilAKey) {
    Add(nullptr, "old", {540, 1000});
    e.Step(kDt);
    Key(InputEvent::Type::KeyFire);
    ASSERT_EQ(Focused(), "old");
    e.Destroy(e.Find("old"));
    for (int i = 0; i < 2 * 64; ++i) e.Step(kDt);
    Add(nullptr, "new", {540, 1000});
    e.Step(kDt);
    EXPECT_EQ(Focused(), "");
    Key(InputEvent::Type::KeyFire);
    EXPECT_EQ(clicks, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(Focused(), "new");
}

TEST_F(FocusTest, WithTheRingHiddenTheFireKeyStillReachesTheWorld) {
    int taps = 0;
    e.CreateObject("bg")->AddComponent<WorldPointerTarget>()->onTap.Subscribe(
        [&](Vec3) { ++taps; });
    // The only button cannot take focus, so there is no ring to reveal and both fire keys go
    // through to the world as taps.
    Add(nullptr, "pause", {130, 1775})->focus.focusable = false;
    e.Step(kDt);
    Key(InputEvent::Type::KeyFire);
    Key(InputEvent::Type::KeyFire);
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(e.FocusOrder().size(), 0u);
}

TEST_F(FocusTest, HoverFollowsThePointerAndAPressCountsOnlyWhereItBegan) {
    Button* a = Add(nullptr, "a", {300, 1000});
    Button* b = Add(nullptr, "b", {780, 1000});
    e.Step(kDt);
    e.PushInput({InputEvent::Type::PointerMove, {300, 1000}});
    e.Step(kDt);
    EXPECT_TRUE(a->hovered);
    EXPECT_EQ(e.HoveredObject(), &a->gameObject());
    e.PushInput({InputEvent::Type::PointerMove, {780, 1000}});
    e.Step(kDt);
    EXPECT_FALSE(a->hovered);
    EXPECT_TRUE(b->hovered);
    // A point outside the canvas is over no button, so it must clear the hover rather than keep
    // the last one.
    e.PushInput({InputEvent::Type::PointerMove, {-1, -1}});  // onto the bars
    e.Step(kDt);
    EXPECT_FALSE(b->hovered);

    // Pressed on one, released on the other: neither clicks.
    e.PushInput({InputEvent::Type::PointerDown, {300, 1000}});
    // Press and release are handled in one step, in the order they were pushed.
    e.PushInput({InputEvent::Type::PointerUp, {780, 1000}});
    e.Step(kDt);
    // Released over one that was never pressed: nothing either.
    e.PushInput({InputEvent::Type::PointerUp, {780, 1000}});
    e.Step(kDt);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(FocusTest, TheRingIsDrawnAroundTheFocusedButtonOnly) {
    Add(nullptr, "a", {300, 1000}, {200, 100});
    e.Step(kDt);
    auto lines = [&] {
        int n = 0;
        for (const DrawCmd& c : e.CollectDrawCommands())
            n += std::holds_alternative<PolylineCmd>(c);
        return n;
    };
    EXPECT_EQ(lines(), 0);
    Move(Nav::Next);
    // The list is kept in a local because ring points into it.
    const auto cmds = e.CollectDrawCommands();
    ASSERT_FALSE(cmds.empty());
    // The ring is the last command, so it is drawn over everything else.
    const auto* ring = std::get_if<PolylineCmd>(&cmds.back());
    ASSERT_NE(ring, nullptr);
    float minX = 1e9f, maxX = -1e9f;
    for (Vec2 p : ring->points) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    EXPECT_LT(minX, 200);  // outside the button's edges, around it
    EXPECT_GT(maxX, 400);
    // The button spans x 200 to 400, so a width under 260 leaves less than 60 for both sides
    // together: the ring hugs the button.
    EXPECT_LT(maxX - minX, 260);
}

TEST_F(FocusTest, AKeyPressShowsTheButtonHeldDownForAMoment) {
    Button* b = Add(nullptr, "a", {540, 1000});
    // Being the cancel button as well lets KeyBack press it, so both keys can be tried on one
    // button.
    b->focus.isCancel = true;
    e.Step(kDt);
    // Without this the first KeyFire would only reveal the ring and press nothing.
    Move(Nav::Next);
    for (InputEvent::Type t : {InputEvent::Type::KeyFire, InputEvent::Type::KeyBack}) {
        Key(t);
        EXPECT_TRUE(b->pressed);
        // Eight steps are an eighth of a second, by which time the shown press must have ended.
        for (int i = 0; i < 8; ++i) e.Step(kDt);
        EXPECT_FALSE(b->pressed);
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "a"}));
}
