/*
 * Feeds pointer and key events to a real Engine and checks who receives them, then inspects the
 * draw commands the engine collects. Input is queued by Tap or PushInput and judged after the next
 * Step, so the input tests alternate between the two. A shared fixture counts what reaches the
 * world, which shows whether a widget took a press, swallowed it or let it through. The render
 * tests mostly skip stepping: they change the scene, collect commands again and tell objects apart
 * by tint.
 */
#include <gtest/gtest.h>

#include "engine/Components.h"
#include "engine/Engine.h"

using namespace eng;

namespace {
// A power of two, so the step is exact in binary and adding steps up brings no rounding.
constexpr double kDt = 1.0 / 64;

// Gtest builds a new fixture for each test, so the engine and both counters start fresh. Within a
// test the counters are running totals: an unchanged count means the last press did not reach the
// world.
struct InputTest : ::testing::Test {
    Engine e;
    int worldTaps = 0, worldDowns = 0;
    void SetUp() override {
        auto* bg = e.CreateObject("Background")->AddComponent<WorldPointerTarget>();
        bg->onTap.Subscribe([this](Vec3) { ++worldTaps; });
        bg->onPointerDown.Subscribe([this](Vec3) { ++worldDowns; });
    }
    // The position is the middle of the box: size 200 at x 500 covers 400 to 600. The handler
    // keeps the bare clicks pointer, so that int must still exist whenever the engine delivers a
    // click.
    Button* MakeButton(GameObject* parent, Vec2 at, Vec2 size, int* clicks) {
        GameObject* o = e.CreateObject("button", parent);
        o->SetPosition({at.x, at.y, 0});
        o->AddComponent<Widget>()->size = size;
        auto* b = o->AddComponent<Button>();
        b->onClick.Subscribe([clicks] { ++*clicks; });
        return b;
    }
};
}  // namespace

// The boxes span x 400 to 600 and 450 to 650, so 560 lies in both, 420 in the back one alone and
// 100 in neither.
TEST_F(InputTest, FrontMostWidgetTakesThePress) {
    int back = 0, front = 0;
    MakeButton(nullptr, {500, 500}, {200, 200}, &back);
    MakeButton(nullptr, {550, 500}, {200, 200}, &front);  // drawn later: in front
    e.Step(kDt);
    e.Tap({560, 500});  // both under the pointer
    e.Step(kDt);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(back, 0);
    e.Tap({420, 500});  // only the back one
    e.Step(kDt);
    EXPECT_EQ(back, 1);
    // Covers both taps so far: a press that a widget takes is not passed on to the world as well.
    EXPECT_EQ(worldTaps, 0);
    e.Tap({100, 100});  // no widget: the world gets it
    e.Step(kDt);
    EXPECT_EQ(worldTaps, 1);
    EXPECT_EQ(worldDowns, 1);
}

TEST_F(InputTest, AButtonKnowsWhileItIsHeldDown) {
    int clicks = 0;
    Button* b = MakeButton(nullptr, {500, 500}, {200, 200}, &clicks);
    e.Step(kDt);
    // Down and up go in separate steps here, since the held state can only be seen between them.
    e.PushInput({InputEvent::Type::PointerDown, {500, 500}});
    e.Step(kDt);
    EXPECT_TRUE(b->pressed);
    EXPECT_EQ(clicks, 0);
    // Released off the button: no click, and no longer held.
    e.PushInput({InputEvent::Type::PointerUp, {900, 900}});
    e.Step(kDt);
    EXPECT_FALSE(b->pressed);
    EXPECT_EQ(clicks, 0);
    b->interactable = false;
    e.PushInput({InputEvent::Type::PointerDown, {500, 500}});
    e.Step(kDt);
    EXPECT_FALSE(b->pressed);  // a button that cannot click shows no press
}

TEST_F(InputTest, GroupsDecideWhetherPressesPassOrClick) {
    GameObject* panel = e.CreateObject("panel");
    auto* group = panel->AddComponent<WidgetGroup>();
    int clicks = 0;
    MakeButton(panel, {500, 500}, {200, 200}, &clicks);
    e.Step(kDt);

    group->blocksInput = false;  // passes presses through to the world
    e.Tap({500, 500});
    e.Step(kDt);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(worldTaps, 1);

    // blocksInput decides whether the group stops a press, interactable whether a stopped press
    // may click. Both counts staying as they were shows that this tap was swallowed.
    group->blocksInput = true;
    group->interactable = false;  // swallows the press, no click
    e.Tap({500, 500});
    e.Step(kDt);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(worldTaps, 1);

    group->interactable = true;
    e.Tap({500, 500});
    e.Step(kDt);
    EXPECT_EQ(clicks, 1);

    panel->SetActive(false);  // hidden widgets take nothing
    e.Tap({500, 500});
    e.Step(kDt);
    EXPECT_EQ(clicks, 1);
    // One tap passed through earlier and one now that the panel is hidden make two; the tap that
    // clicked added none.
    EXPECT_EQ(worldTaps, 2);
}

TEST_F(InputTest, KeysAndToggle) {
    GameObject* o = e.CreateObject("toggle");
    o->SetPosition({200, 200, 0});
    o->AddComponent<Widget>()->size = {100, 100};
    auto* tg = o->AddComponent<Toggle>();
    tg->focus.focusable = false;  // as in a round, where the keys are the game's
    bool last = false;
    tg->onValueChanged.Subscribe([&](bool v) { last = v; });
    int pauses = 0;
    e.pauseRequested.Subscribe([&] { ++pauses; });
    e.Step(kDt);
    // All three inputs are handled in one step. The pointer tap lands on the toggle, which covers
    // 150 to 250, so the single world tap counted below is the fire key's.
    e.PushInput({InputEvent::Type::KeyFire, {}});
    e.PushInput({InputEvent::Type::KeyPause, {}});
    e.Tap({200, 200});
    e.Step(kDt);
    EXPECT_EQ(worldTaps, 1);
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(tg->isOn);
    EXPECT_TRUE(last);
}

// Objects are made in the reverse of the expected drawing order, so creation order alone cannot
// pass. SetSortingLayers names the layers from back to front.
TEST(Render, LayersSortWorldDrawablesAndUiDrawsOnTop) {
    Engine e;
    e.SetSortingLayers({"Back", "Front"});
    auto* ui = e.CreateObject("ui");
    ui->AddComponent<Widget>();
    ui->AddComponent<Image>()->tint = Color{0, 0, 1, 1};
    auto* front = e.CreateObject("front")->AddComponent<SpriteRenderer>();
    front->sortingLayer = "Front";
    front->tint = Color{1, 0, 0, 1};
    auto* back = e.CreateObject("back")->AddComponent<SpriteRenderer>();
    back->sortingLayer = "Back";
    back->tint = Color{0, 1, 0, 1};
    auto cmds = e.CollectDrawCommands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(std::get<QuadCmd>(cmds[0]).tint, back->tint);
    EXPECT_EQ(std::get<QuadCmd>(cmds[1]).tint, front->tint);
    EXPECT_EQ(std::get<QuadCmd>(cmds[2]).tint, (Color{0, 0, 1, 1}));
}

// The red of each quad drawn, in drawing order: which one is which, in the tests below.
std::vector<float> RedsDrawn(Engine& e) {
    std::vector<float> out;
    // std::get throws if a command is not a quad, so scenes passed here may hold only sprites and
    // images. Reds can be compared exactly because each is the same float literal that was set.
    for (const DrawCmd& c : e.CollectDrawCommands()) out.push_back(std::get<QuadCmd>(c).tint.r);
    return out;
}

// The drawing order is kept between frames; a change of a sort key, a new or a gone object must
// still reorder it.
TEST(Render, OrderFollowsLayerChangesMadeBetweenFrames) {
    Engine e;
    auto* a = e.CreateObject("a")->AddComponent<SpriteRenderer>();
    a->tint = Color{0.1f, 0, 0, 1};
    auto* b = e.CreateObject("b")->AddComponent<SpriteRenderer>();
    b->tint = Color{0.2f, 0, 0, 1};
    auto addPanel = [&](float r) {
        GameObject* root = e.CreateObject("panel");
        root->AddComponent<Widget>();
        root->AddComponent<Image>()->tint = Color{r, 0, 0, 1};
        return root->AddComponent<CanvasLayer>();
    };
    CanvasLayer* p1 = addPanel(0.5f);
    CanvasLayer* p2 = addPanel(0.6f);
    // Equal sort keys keep creation order. Collecting here also settles an order before the keys
    // change, so the next check tests reordering and not a first sort.
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.6f}));
    a->orderInLayer = 1;
    p1->order = 1;
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.2f, 0.1f, 0.6f, 0.5f}));
    e.Destroy(&b->gameObject());
    // A step of zero length gives the engine a frame after Destroy without moving time on; b must
    // be missing from the next list.
    e.Step(0);
    CanvasLayer* p3 = addPanel(0.7f);
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.1f, 0.6f, 0.7f, 0.5f}));
    p3->order = -1;
    p2->order = 2;
    // Layer orders are now -1, 1 and 2 for 0.7, 0.5 and 0.6. Even the layer at -1 stays above the
    // world sprite 0.1.
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.1f, 0.7f, 0.5f, 0.6f}));
}

// Trees without a widget are passed over from frame to frame; one that gains a widget, or a
// widget tree moved under a layer, must show at once and in its new place.
TEST(Render, WidgetsAddedOrMovedBetweenFramesDrawInTheirNewPlace) {
    Engine e;
    auto widget = [](GameObject* o, float r) {
        o->AddComponent<Widget>();
        o->AddComponent<Image>()->tint = Color{r, 0, 0, 1};
    };
    GameObject* bare = e.CreateObject("bare");
    GameObject* top = e.CreateObject("top");
    top->AddComponent<CanvasLayer>()->order = 5;
    widget(e.CreateObject("lone"), 0.3f);
    // This first collection runs while bare and top hold no widget, so the changes below must undo
    // whatever was concluded about them.
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.3f}));
    widget(bare, 0.2f);  // nothing made or moved: only a component added
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.2f, 0.3f}));
    widget(e.CreateObject("child", bare), 0.1f);
    // A parent draws before its child, and the whole tree before the later root: 0.2, 0.1, then
    // 0.3.
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.2f, 0.1f, 0.3f}));
    bare->SetParent(top);
    // Under top the tree takes its layer order of 5, so it moves behind lone in the list and is
    // drawn over it.
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.3f, 0.2f, 0.1f}));
    bare->SetActive(false);
    EXPECT_EQ(RedsDrawn(e), (std::vector<float>{0.3f}));
}

TEST(Render, ARendererThatDrawsNothingIsHandedNoFrames) {
    auto drawing = std::make_unique<NullRenderer>();
    auto silent = std::make_unique<NullRenderer>(Vec2{1080, 1920}, false);
    // The raw pointers are taken before the move, as the unique_ptrs are empty afterwards. They
    // stay usable while the engines that now own the renderers live.
    NullRenderer* d = drawing.get();
    NullRenderer* s = silent.get();
    Engine a(std::move(drawing));
    a.CreateObject("o")->AddComponent<SpriteRenderer>();
    a.Step(kDt);
    EXPECT_EQ(d->frames, 1);
    EXPECT_EQ(d->lastFrame.size(), 1u);
    Engine b(std::move(silent));
    b.CreateObject("o")->AddComponent<SpriteRenderer>();
    b.Step(kDt);
    EXPECT_EQ(s->frames, 0);
    EXPECT_TRUE(s->lastFrame.empty());
}

TEST(Render, CameraMapsWorldToCanvas) {
    Engine e;
    auto* cam = e.CreateObject("cam")->AddComponent<Camera>();
    cam->orthographicSize = 8;  // 16 units over 1920 px
    // Adding a camera to an engine without one makes it the main camera at once, with no step
    // needed.
    ASSERT_EQ(e.mainCamera, cam);
    Vec2 p = cam->WorldToScreen({1, 2, 0});
    // 1920 / 16 gives 120 px per unit, measured from the canvas centre (540, 960) with y up: (1,
    // 2) lands at (660, 1200).
    EXPECT_FLOAT_EQ(p.x, 540 + 120);
    EXPECT_FLOAT_EQ(p.y, 960 + 240);
    Vec3 w = cam->ScreenToWorld(p);
    EXPECT_FLOAT_EQ(w.x, 1);
    EXPECT_FLOAT_EQ(w.y, 2);
}

TEST(Render, AMaskCutsItsChildrenToItsRectangleLessItsInset) {
    Engine e;
    GameObject* pill = e.CreateObject("Pill");
    pill->SetPosition({540, 600, 0});
    pill->AddComponent<Widget>()->size = {400, 100};
    pill->AddComponent<Image>();
    pill->AddComponent<RectMask>()->inset = {50, 0};
    GameObject* shine = e.CreateObject("Shine", pill);
    // Puts the child's centre at x 240, left of the pill's edge at 340. Its quad is still
    // collected; the cut travels with it as a clip rectangle.
    shine->SetLocalPosition({-300, 0, 0});
    shine->AddComponent<Widget>();
    shine->AddComponent<Image>();
    GameObject* other = e.CreateObject("Other");
    other->AddComponent<Widget>();
    other->AddComponent<Image>();
    auto clips = [&] {
        std::vector<std::optional<ClipRect>> out;
        for (const DrawCmd& c : e.CollectDrawCommands()) out.push_back(std::get<QuadCmd>(c).clip);
        return out;
    };
    auto v = clips();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FALSE(v[0]) << "the mask itself is drawn whole";
    ASSERT_TRUE(v[1]);
    // The pill spans x 340 to 740 and y 550 to 650. The inset takes 50 from the left and right and
    // nothing from top or bottom.
    EXPECT_EQ(v[1]->min, (Vec2{390, 550}));
    EXPECT_EQ(v[1]->max, (Vec2{690, 650}));
    EXPECT_FALSE(v[2]);

    pill->SetLocalScale({0.5f, 0.5f, 1});  // a pressed button cuts at its drawn size
    v = clips();
    ASSERT_TRUE(v[1]);
    // At half scale the pill spans x 440 to 640 and the inset shrinks to 25, leaving 465 to 615.
    EXPECT_EQ(v[1]->min, (Vec2{465, 575}));
    EXPECT_EQ(v[1]->max, (Vec2{615, 625}));
}
