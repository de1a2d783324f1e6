#include "app/MenuScene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>

#include "app/BoardScene.h"
#include "app/GameArt.h"
#include "app/UiKit.h"
#include "board/GameLevel.h"
#include "engine/render/Picture.h"
#include "progress/Preferences.h"
#include "progress/RoundFile.h"
#include "progress/Wave.h"
#include "screens/ButtonImageState.h"
#include "screens/ButtonToggle.h"
#include "screens/ControlsHelp.h"
#include "screens/Glimmer.h"
#include "screens/Menu.h"
#include "screens/NewRound.h"
#include "screens/OptionSwitch.h"
#include "screens/Settings.h"
#include "screens/rotation.h"
#include "services/GameManager.h"

using namespace eng;
using Dir = AnimateData::UIADirection;

namespace {

// The canvas height in pixels; y grows upwards, so the top buttons are placed down from it, at
// 1920 - 130 = 1790.
constexpr float kTop = 1920;
// A canvas of 1080 x 1920 gives a bitmap of 135 x 240, a 64th of the pixels to draw and blur.
constexpr float kBackdropDownscale = 8;  // canvas px per backdrop pixel
// On the canvas this spreads over 2.5 * 8 = 20 pixels.
constexpr float kBackdropBlur = 2.5f;    // backdrop pixels

// The backdrop eases in when the menu shows it, instead of popping up.
class FadeInOnShow : public Component {
  public:
    // The opacity the fade ends at, not the one it starts from. It is read in Start, so it has to
    // be set before that runs.
    float alpha = 1;
    float duration = 0.8f;
    void Start() override {
        GameObject& o = gameObject();
        // The tint goes to zero before the tween is started, so the picture does not show at full
        // strength first.
        if (auto* img = o.GetComponent<Image>()) img->tint.a = 0;
        o.engine().tweens.Play(tween::Fade(&o, alpha, duration).Easing(Ease::OutSine));
    }
};

// The offset of a slot from the board's centre, in world units. Sine gives x and cosine gives y,
// so angle 0 points straight up and angles grow clockwise. Ring 0 is the centre itself, since the
// ring number scales the radius.
Vec2 SlotOffset(int ring, int idx) {
    const float a = GameLevel::AngleForIndex(idx, float(GameLevel::CircleCountForArea(ring)));
    return {std::sin(a) * ring * boardlayout::kSpacing, std::cos(a) * ring * boardlayout::kSpacing};
}

// Returns a factory, not an object: each call makes a new ring with its own Wave component in the
// engine it is given.
Template MakeWaveTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("Wave");
        o->AddComponent<Widget>()->size = {220, 220};
        o->AddComponent<Image>()->sprite = {
            "wave_ring", Pictures::Register("wave_ring", {PictureKind::Ring, 256, 256, 0.3f}),
            Color::White()};
        o->AddComponent<Wave>();
        return o;
    };
}

// The strip is tilted by 25 degrees, so it is made 2.2 times as tall as the button to reach past
// both edges: 396 for a button of 180. What sticks out is cut by the RectMask on the button.
Template MakeGlimmerTemplate(float height) {
    return [height](Engine& e) {
        GameObject* o = e.CreateObject("Glimmer");
        o->SetLocalEuler({0, 0, -25});
        o->AddComponent<Widget>()->size = {120, height * 2.2f};
        o->AddComponent<Image>()->sprite = {
            "ui_shine", Pictures::Register("ui_shine", {PictureKind::Glow, 64, 256, 0}),
            Color{1, 1, 1, 0.45f}};
        return o;
    };
}

// Keeps the menu's orbs in the palette of the preferences, and the round's too.
class PaletteFollower : public Component {
  public:
    // The parts of one orb to repaint. The references give null once the objects are gone, which
    // Paint accepts.
    struct Orb {
        Ref<Image> disc;
        Ref<Label> number;
        // The orb shows 2 to this power: 3 stands for 8.
        int exponent = 0;
    };
    std::vector<Orb> orbs;
    Ref<Image> backdrop;

    void Start() override {
        // Remembers the palette the menu was built with, so that Follow can tell a change of
        // palette from a change of another preference.
        _shown = Preferences::Get().colourBlind();
        const Ref<PaletteFollower> self(this);
        // The preferences outlive the menu, so the handler holds a checked reference instead of a
        // bare this, and the token lets OnDestroy take the subscription back.
        _token = Preferences::Get().changed.Subscribe(
            [self] {
                if (self) self->Follow();
            },
            gameObject().ref());
    }
    void OnDestroy() override { Preferences::Get().changed.Unsubscribe(_token); }

    // Runs on a change of the preferences, whichever one it was, and does nothing unless the
    // colour-blind setting differs from the palette shown.
    void Follow() {
        const bool now = Preferences::Get().colourBlind();
        if (now == _shown) return;
        _shown = now;
        // The game manager holds its own set of orb sprites, which would otherwise keep the old
        // colours into the next round.
        if (GameManager::instance) GameManager::instance->sprites = MakeOrbSprites();
        for (const Orb& o : orbs) Paint(o.disc.Get(), o.number.Get(), o.exponent);
        // MenuBackdropPicture reads the preference itself, so it returns the picture of the new
        // palette. The first switch to a palette draws it here at once; later ones find it ready.
        if (Image* b = backdrop.Get())
            b->sprite.picture = MenuBackdropPicture(gameObject().engine().ScreenSize());
    }

    // Colours the disc and its digits together, because the digit colour is derived from the
    // disc's and the two must not drift apart. Either pointer may be null.
    static void Paint(Image* disc, Label* number, int exponent) {
        const Color c = art::OrbColor(exponent);
        if (disc) disc->sprite.color = c;
        if (number) number->color = art::DigitColor(c);
    }

  private:
    bool _shown = false;
    uint64_t _token = 0;
};

// One orb of the emblem: a disc with its number, kept upright while the ring turns.
GameObject* EmblemOrb(Engine& e, GameObject* parent, Vec2 at, float d, int exponent, float spin,
                      PaletteFollower* follower) {
    GameObject* o = ui::Node(e, parent, "Orb", at, {d, d});
    Image* disc = o->AddComponent<Image>();
    disc->sprite = {"orb_disc", art::OrbDisc(), art::OrbColor(exponent)};
    // From exponent 7 on the number has three digits (128), so the text takes a smaller share of
    // the disc: 0.36 * 170 is about 61 pixels, close to the 60 of a two-digit orb of 130.
    Label* number = ui::Text(e, o, "Number", {}, {d, d}, d * (exponent >= 7 ? 0.36f : 0.46f),
                             std::to_string(1 << exponent));
    PaletteFollower::Paint(disc, number, exponent);
    follower->orbs.push_back({disc, number, exponent});
    // Turns the orb back by as much as the wheel turns it forward in a frame, so the number stays
    // level.
    o->AddComponent<rotation>()->speed = -spin;
    return o;
}

// Runs a Menu method on a click. The handler looks the menu up at that moment, so a click that
// comes after the menu is gone does nothing.
void Bind(Button* b, const Ref<Menu>& m, void (Menu::*fn)()) {
    b->onClick.Subscribe([m, fn] {
        if (Menu* s = m.Get()) (s->*fn)();
    });
}

// "CONTINUE" with the kept round's best orb, its mode and its score.
Button* BuildContinueButton(Engine& e, GameObject* root, const KeptRound& kept) {
    Button* b = ui::TextButton(e, root, "Continue", {540, 635}, {640, 180}, "CONTINUE",
                               ui::colour::kGood, ui::type::kHeading);
    GameObject* o = &b->gameObject();
    // Moves the caption right and up, clear of the orb on the left and of the round's line below.
    o->FindChild("Text")->SetLocalPosition({50, 24, 0});
    // A kept round without any orb counts as 1, since a top number of 0 would give exponent -1.
    // Otherwise the exponent is the position of the highest bit: 64 has a bit width of 7, so 6.
    const int32_t top = std::max(kept.TopNumber(), 1);
    const int exponent = std::bit_width(uint32_t(top)) - 1;
    GameObject* orb = ui::Node(e, o, "Orb", {-225, 0}, {128, 128});
    orb->AddComponent<Image>()->sprite = {"orb_disc", art::OrbDisc(), art::OrbColor(exponent)};
    const std::string digits = std::to_string(top);
    // Sizes the number to fit 72% of the disc, taking a digit as 0.6 of the text size wide: two
    // digits stay at the limit of 56, three get about 51 and four about 38.
    ui::Text(e, orb, "Number", {}, {128, 128},
             std::min(56.f, 128 * 0.72f / (0.6f * float(digits.size()))), digits);
    // Right of the orb, whatever the score's length: a long one is drawn smaller.
    ui::Text(e, o, "Round", {50, -44}, {400, 50}, ui::type::kSmall,
             std::string(kept.infinity ? "INFINITY" : "CLASSIC") + "  \u00b7  SCORE " +
                 std::to_string(kept.score),
             Color{1, 1, 1, 0.85f})
        ->fitWidth = true;
    return b;
}

// Asked when a mode button would replace the kept round.
void BuildNewRoundPanel(Engine& e, MenuScene& s) {
    // The layer holds the dimmer, the box and both buttons side by side. The buttons are not
    // children of the box, so they can slide in from another side than it does.
    WidgetGroup* layer = ui::Layer(e, nullptr, "NewRoundPanel", 0, false);
    GameObject* lo = &layer->gameObject();
    s.newRound = lo->AddComponent<NewRound>();
    Image* dim = ui::Panel(e, lo, "Dim", {}, e.ScreenSize(), ui::colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the menu behind rests

    Image* box = ui::Panel(e, lo, "Box", {0, 40}, {860, 640}, ui::colour::kPanel);
    ui::Text(e, &box->gameObject(), "Title", {0, 200}, {780, 110}, ui::type::kTitle, "NEW ROUND?");
    ui::Text(e, &box->gameObject(), "Body", {0, 70}, {780, 60}, ui::type::kSmall,
             "THE KEPT ROUND WILL BE LOST", ui::colour::kMuted);
    s.newRoundStart =
        ui::TextButton(e, lo, "NewRoundStart", {0, -60}, {560, 140}, "START", ui::colour::kPrimary);
    s.newRoundBack =
        ui::TextButton(e, lo, "NewRoundBack", {0, -210}, {560, 120}, "BACK", ui::colour::kNeutral);
    s.newRoundStart->focus.isDefault = true;
    s.newRoundBack->focus.isCancel = true;  // Esc and gamepad B keep the round
    // The handlers take the menu from the scene struct, so s.menu must be set before this panel is
    // built.
    Bind(s.newRoundStart, s.menu, &Menu::OnNewRoundStart);
    Bind(s.newRoundBack, s.menu, &Menu::OnNewRoundBack);

    auto widget = [](Component* c) { return Ref<Widget>(c->gameObject().GetComponent<Widget>()); };
    // The dimmer is in the same group as the box and moves with it, unlike in the settings panel,
    // where it is in no group.
    AnimateData panel;
    panel.list = {widget(dim), widget(box)};
    panel.dirStart = panel.dirOut = Dir::UIAUp;
    AnimateData buttons;
    buttons.list = {widget(s.newRoundStart), widget(s.newRoundBack)};
    buttons.dirStart = buttons.dirOut = Dir::UIADown;
    s.newRound->data = {panel, buttons};
}

// A settings row: its caption on the left, a switch on the right; the whole row presses.
OptionSwitch* OptionRow(Engine& e, GameObject* parent, const std::string& name, Vec2 at,
                        const std::string& caption, Button** button) {
    const Vec2 size{660, 116};
    Image* row = ui::Panel(e, parent, name, at, size, ui::colour::kPanelEdge);
    row->sprite = {"ui_rounded", ui::RoundedPicture(), Color::White()};
    GameObject* o = &row->gameObject();
    Label* l = ui::Text(e, o, "Text", {-40, 0}, {520, 80}, ui::type::kSmall, caption);
    l->align = TextAlign::Left;
    Image* track = ui::Panel(e, o, "Track", {240, 0}, {130, 66}, ui::colour::kNeutral);
    track->sprite = {"ui_rounded", ui::RoundedPicture(), Color::White()};
    // The knob starts at the off end. Its offset of -32 must match the travel of 32 set below:
    // with a width of 52 it then reaches 58 of the track's half width of 65, leaving 7 pixels at
    // either end.
    GameObject* knob = ui::Node(e, &track->gameObject(), "Knob", {-32, 0}, {52, 52});
    knob->AddComponent<Image>()->sprite = {"ui_disc", ui::DiscPicture(), Color::White()};
    auto* sw = o->AddComponent<OptionSwitch>();
    sw->track = track;
    sw->knob = knob->GetComponent<Image>();
    sw->onColor = ui::colour::kGood;
    sw->offColor = ui::colour::kTrack;
    sw->travel = 32;
    // Comes after the parts, colours and travel are filled in, as the off look depends on them.
    // The row is built as off, whatever the preference says.
    sw->IsOn(false);
    o->AddComponent<ui::PressFeedback>();
    *button = o->AddComponent<Button>();
    return sw;
}

// Builds the settings panel and fills in the settings fields of the scene struct. The title and
// the controls help are children of the box and move with it; the switches, rows and buttons hang
// from the layer, because they slide in from the opposite side.
void BuildSettingsPanel(Engine& e, MenuScene& s) {
    WidgetGroup* layer = ui::Layer(e, nullptr, "SettingsPanel", 0, false);
    GameObject* lo = &layer->gameObject();
    s.settings = lo->AddComponent<Settings>();
    Image* dim = ui::Panel(e, lo, "Dim", {}, e.ScreenSize(), ui::colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the menu behind rests

    Image* box = ui::Panel(e, lo, "Box", {0, 10}, {860, 1560}, ui::colour::kPanel);
    GameObject* b = &box->gameObject();
    ui::Text(e, b, "Title", {0, 670}, {700, 110}, ui::type::kTitle, "SETTINGS");
    // The helper returns the switch, which Settings keeps, and hands back the button through the
    // last argument for the click handler and the slide group.
    s.settings->sound = ui::Switch(e, lo, "Sound", {-130, 520}, 170, IconShape::SoundOn,
                                   IconShape::SoundOff, &s.soundButton);
    s.settings->music = ui::Switch(e, lo, "Music", {130, 520}, 170, IconShape::MusicOn,
                                   IconShape::MusicOff, &s.musicButton);
    s.settings->palette =
        OptionRow(e, lo, "Palette", {0, 365}, "COLOUR-BLIND ORBS", &s.paletteButton);
    s.settings->motion = OptionRow(e, lo, "Motion", {0, 230}, "REDUCED MOTION", &s.motionButton);
    s.supportButton =
        ui::TextButton(e, lo, "Support", {0, 80}, {560, 130}, "CONTACT US", ui::colour::kSecondary);
    // The icon sits at the left end of the button, and the caption is moved 40 to the right to
    // make room for it.
    GameObject* mail = ui::Node(e, &s.supportButton->gameObject(), "Icon", {-200, 0}, {70, 70});
    mail->AddComponent<Image>()->sprite = {"icon", ui::IconPicture(IconShape::Mail),
                                           Color::White()};
    s.supportButton->gameObject().FindChild("Text")->SetLocalPosition({40, 0, 0});

    // The controls of the input in use, as two columns.
    GameObject* help = ui::Node(e, b, "Controls", {0, -230}, {700, 420});
    auto* controls = help->AddComponent<ControlsHelp>();
    controls->heading = ui::Text(e, help, "Heading", {0, 170}, {700, 60}, ui::type::kSmall,
                                 "CONTROLS", ui::colour::kMuted);
    controls->heading->gameObject().SetLocalPosition({0, 110, 0});
    // The two columns meet in the middle: 330 wide at -175 and 175, they leave a gutter of 20,
    // with the keys set against it from the left and the actions from the right. Both start empty
    // and are handed to ControlsHelp.
    Label* keys = ui::Text(e, help, "Keys", {-175, -40}, {330, 330}, ui::type::kSmall * 0.85f, "");
    keys->align = TextAlign::Right;
    Label* actions = ui::Text(e, help, "Actions", {175, -40}, {330, 330}, ui::type::kSmall * 0.85f,
                              "", ui::colour::kText, false);
    actions->align = TextAlign::Left;
    controls->keys = keys;
    controls->actions = actions;

    s.closeButton =
        ui::IconButton(e, lo, "Close", {0, -640}, 150, IconShape::Close, ui::colour::kPrimary);
    // Esc and gamepad B close the panel through this button.
    s.closeButton->focus.isCancel = true;
    s.soundButton->focus.isDefault = true;  // the panel slides in, so its order is not yet

    const Ref<Settings> p = s.settings;
    // The same binding as Bind, for methods of Settings: the panel is looked up on each click and
    // may be gone by then.
    auto bind = [p](Button* b, void (Settings::*fn)()) {
        b->onClick.Subscribe([p, fn] {
            if (Settings* t = p.Get()) (t->*fn)();
        });
    };
    bind(s.soundButton, &Settings::OnSound);
    bind(s.musicButton, &Settings::OnMusic);
    bind(s.paletteButton, &Settings::OnPalette);
    bind(s.motionButton, &Settings::OnReducedMotion);
    bind(s.supportButton, &Settings::OnCostumerSupport);
    bind(s.closeButton, &Settings::OnClose);

    auto widget = [](Component* c) { return Ref<Widget>(c->gameObject().GetComponent<Widget>()); };
    AnimateData panel;
    // Only the box is in this group, so the dimmer stays in place while the panel slides.
    panel.list = {widget(box)};
    panel.dirStart = panel.dirOut = Dir::UIAUp;
    AnimateData buttons;
    buttons.list = {widget(s.soundButton),  widget(s.musicButton),   widget(s.paletteButton),
                    widget(s.motionButton), widget(s.supportButton), widget(s.closeButton)};
    buttons.dirStart = buttons.dirOut = Dir::UIADown;
    s.settings->data = {panel, buttons};
}

}  // namespace

namespace {
// The backdrops made so far, by name; a name may hold a stand-in until then.
std::set<std::string> gBackdropsMade;
std::string BackdropName() {
    return Preferences::Get().colourBlind() ? "menu_backdrop_colour_blind" : "menu_backdrop";
}
}  // namespace

// Draws the blurred board behind the menu for the current palette, or returns the one drawn
// before. The canvas size counts only on the first call for a palette; a later call with another
// size gets the same picture.
PictureId MenuBackdropPicture(Vec2 canvas) {
    const std::string name = BackdropName();
    // The name goes into the set before the drawing starts, so a name in the set means a finished
    // picture only once this function has returned.
    if (!gBackdropsMade.insert(name).second) return Pictures::Find(name);

    // At least one pixel each way, so that a tiny canvas still gives a valid bitmap.
    const int w = std::max(1, int(std::lround(canvas.x / kBackdropDownscale)));
    const int h = std::max(1, int(std::lround(canvas.y / kBackdropDownscale)));
    Bitmap bm = MakeBitmap(w, h, ui::colour::kBackground);
    const float unit = 160 / kBackdropDownscale;  // the round's world unit, in backdrop px
    const Vec2 centre{w / 2.f, h * 0.47f};        // row 0 is the top
    // Places a shape by its centre in world units, but takes its diameter in backdrop pixels, so
    // callers multiply sizes by unit and positions not. The y is subtracted because bitmap rows
    // run downwards.
    auto disc = [&](PictureKind kind, Vec2 at, float diameter, Color c, float param = 0) {
        const int px = std::max(2, int(std::lround(diameter)));
        DrawOver(bm, RasterizePicture({kind, px, px, param}), centre.x + at.x * unit,
                 centre.y - at.y * unit, c);
    };
    // Shapes are painted over one another, so the order is the stacking: glow, board, launcher
    // track, then slots with their orbs.
    disc(PictureKind::Glow, {}, 9 * unit, Color{0.35f, 0.45f, 0.95f, 0.12f});
    disc(PictureKind::Disc, {},
         2 * (2 * boardlayout::kSpacing + boardlayout::kSlotSize * 0.62f) * unit,
         Color::Rgb255(27, 32, 52));
    disc(PictureKind::Ring, {}, 2 * boardlayout::kLauncherRadius * unit, Color{1, 1, 1, 0.12f},
         0.08f);
    // A board in mid-round: exponents by ring and slot, 0 for an empty slot.
    const int orbs[3][12] = {{1}, {2, 0, 3, 1, 0, 4}, {0, 1, 5, 0, 2, 0, 0, 3, 1, 0, 6, 2}};
    for (int ring = 0; ring < 3; ++ring)
        for (int i = 0; i < GameLevel::CircleCountForArea(ring); ++i) {
            const Vec2 at = SlotOffset(ring, i);
            disc(PictureKind::Disc, at, boardlayout::kSlotSize * unit, Color::Rgb255(46, 54, 86));
            // The slot is drawn either way; the orb goes on top of it only where the table has
            // one.
            if (const int x = orbs[ring][i]; x > 0)
                disc(PictureKind::Disc, at, boardlayout::kOrbSize * unit, art::OrbColor(x));
        }
    // The launcher part way round its lap.
    const float r = boardlayout::kLauncherRadius * 0.7071f;
    disc(PictureKind::Disc, {r, r}, boardlayout::kOrbSize * unit, art::OrbColor(3));
    return Pictures::RegisterBitmap(name, GaussianBlur(bm, kBackdropBlur));
}

// Builds the whole menu in the engine's scene and returns pointers to its parts. The pointers for
// the continue button and the new-round panel are set only when a round is kept.
MenuScene BuildMenuScene(Engine& e) {
    Engine::BuildScope scope(e);
    MenuScene s;
    const Vec2 screen = e.ScreenSize();

    GameObject* root = e.CreateObject("Menu");
    s.menu = root->AddComponent<Menu>();
    const Ref<Menu> m = s.menu;

    // First child: the backdrop; waves go in right after it, behind the widgets.
    GameObject* bg = ui::Node(e, root, "BlurBG", {screen.x / 2, screen.y / 2}, screen);
    // The blur takes milliseconds and the backdrop only fades in later: it is made after the
    // first frame, a plain stand-in of the background colour until then.
    const std::string backdropName = BackdropName();
    PictureId backdrop = gBackdropsMade.count(backdropName) ? Pictures::Find(backdropName) : -1;
    if (backdrop < 0) {
        backdrop =
            Pictures::RegisterBitmap(backdropName, MakeBitmap(1, 1, ui::colour::kBackground));
        // The size is copied into the job, which runs after this function has returned. The
        // returned id is not needed here.
        e.Post([screen] { MenuBackdropPicture(screen); });
    }
    bg->AddComponent<Image>()->sprite = {backdropName, backdrop, Color::White()};
    bg->AddComponent<FadeInOnShow>()->alpha = 0.85f;
    s.blurBG = bg;
    s.menu->blurBG = bg->ref();
    s.menu->wave = MakeWaveTemplate();
    // While the menu shows, so that the round's first frame does not make them.
    e.PreparePictures(art::RoundPictures());

    // Title.
    GameObject* title = ui::Node(e, root, "Title", {540, 1560}, {900, 330});
    ui::Text(e, title, "Ring", {0, 80}, {900, 160}, ui::type::kHuge, "RING");
    ui::Text(e, title, "Merge", {0, -70}, {900, 160}, ui::type::kHuge, "MERGE",
             ui::colour::kAccent);
    ui::Text(e, title, "Tagline", {0, -185}, {900, 60}, ui::type::kSmall, "MERGE THREE TO DOUBLE",
             ui::colour::kMuted);
    s.menu->title = title->GetComponent<Widget>();

    // A small ring board that turns slowly, its orbs kept upright.
    constexpr float kSpin = 0.2f;  // degrees per frame
    GameObject* emblem = ui::Node(e, root, "Emblem", {540, 1040}, {560, 560});
    GameObject* wheel = ui::Node(e, emblem, "Wheel", {}, {560, 560});
    wheel->AddComponent<rotation>()->speed = kSpin;
    // Must exist before the orbs are made, since each one adds itself to its list.
    auto* follower = root->AddComponent<PaletteFollower>();
    follower->backdrop = bg->GetComponent<Image>();
    // Six orbs from 2 to 64, clockwise from the top and 60 degrees apart. At radius 200 neighbours
    // are also 200 apart, which leaves 70 between discs of 130.
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 60 * kDeg2Rad;
        EmblemOrb(e, wheel, {std::sin(a) * 200, std::cos(a) * 200}, 130, i + 1, kSpin, follower);
    }
    // The seventh, 128, sits in the middle: its radius of 85 and the 65 of an outer orb leave 50
    // between them.
    EmblemOrb(e, wheel, {}, 170, 7, kSpin, follower);

    // The modes; the main one shines now and then, inside its straight part. A kept round
    // comes first, and the two modes share the row below it.
    const auto& kept = RoundFile::Kept();
    if (kept) {
        s.continueButton = BuildContinueButton(e, root, *kept);
        // Centred at 355 and 725 and 310 wide, the two buttons leave 60 between them.
        s.classic = ui::TextButton(e, root, "Classic", {355, 440}, {310, 140}, "CLASSIC",
                                   ui::colour::kPrimary, ui::type::kBody);
        s.infinity = ui::TextButton(e, root, "Infinity", {725, 440}, {310, 140}, "INFINITY",
                                    ui::colour::kSecondary, ui::type::kBody);
        // The round to go on with is what a player most likely wants.
        s.continueButton->focus.isDefault = true;
    } else {
        s.classic = ui::TextButton(e, root, "Classic", {540, 640}, {640, 180}, "CLASSIC",
                                   ui::colour::kPrimary, ui::type::kHeading);
        s.infinity = ui::TextButton(e, root, "Infinity", {540, 440}, {640, 150}, "INFINITY",
                                    ui::colour::kSecondary, ui::type::kHeading);
        s.classic->focus.isDefault = true;
    }
    GameObject* classic = &s.classic->gameObject();
    // Keeps the shine off the rounded ends: the inset leaves 460 of the wide button's 640, or 210
    // of the narrow one's 310.
    classic->AddComponent<RectMask>()->inset = {kept ? 50.f : 90.f, 0};
    s.glimmer = classic->AddComponent<Glimmer>();
    // The height follows the button's own, 140 beside a kept round and 180 without one, and must
    // change with it.
    s.glimmer->glimmerTemplate = MakeGlimmerTemplate(kept ? 140 : 180);

    // Top corners: the video switch and the settings.
    s.video = ui::Switch(e, root, "Video", {130, kTop - 130}, 140, IconShape::Video,
                         IconShape::VideoOff, &s.videoButton);
    s.menu->video = s.video;
    auto* plate = s.videoButton->gameObject().AddComponent<ButtonImageState>();
    plate->image = s.videoButton->gameObject().GetComponent<Image>();
    const Sprite disc{"ui_disc", ui::DiscPicture(), Color::White()};
    // On hover and press the plate takes the primary colour, otherwise neutral. The picture stays
    // the same disc, so only the colour differs.
    plate->states.highlighted = {"ui_disc", disc.picture, ui::colour::kPrimary};
    plate->states.pressed = plate->states.highlighted;
    plate->states.disabled = {"ui_disc", disc.picture, ui::colour::kNeutral};
    plate->image->tint = Color::White();  // the picture carries the colour
    plate->image->sprite = plate->states.disabled;
    s.videoPlate = plate;
    // The plate follows the video switch through a checked reference, so a change of state after
    // the button is gone is ignored.
    const Ref<ButtonImageState> pr = plate;
    s.video->stateChanged.Subscribe([pr](bool on) {
        if (ButtonImageState* p = pr.Get()) p->StateChanged(on);
    });
    s.settingsButton = ui::IconButton(e, root, "SettingsButton", {screen.x - 130, kTop - 130}, 140,
                                      IconShape::Gear, ui::colour::kNeutral);

    // Bottom row: leaderboard, rating, more games and the two social pages.
    constexpr float kRowY = 250, kRowD = 128;  // clear of the banner along the bottom
    // The five buttons are centred 180 apart from 180 to 900, even about the middle at 540, with
    // 52 between discs of 128.
    s.leaderboard = ui::IconButton(e, root, "Leaderboard", {180, kRowY}, kRowD,
                                   IconShape::Leaderboard, ui::colour::kNeutral);
    s.rate =
        ui::IconButton(e, root, "Rate", {360, kRowY}, kRowD, IconShape::Star, ui::colour::kNeutral);
    s.moreGames = ui::IconButton(e, root, "MoreGames", {540, kRowY}, kRowD, IconShape::Grid,
                                 ui::colour::kNeutral);
    s.facebook = ui::TextButton(e, root, "Facebook", {720, kRowY}, {kRowD, kRowD}, "f",
                                ui::colour::kSecondary, ui::type::kHeading);
    s.twitter = ui::TextButton(e, root, "Twitter", {900, kRowY}, {kRowD, kRowD}, "t",
                               ui::colour::kSecondary, ui::type::kHeading);

    // Without a kept round this button was never made.
    if (s.continueButton) Bind(s.continueButton, m, &Menu::OnContinue);
    Bind(s.classic, m, &Menu::OnPlay);
    Bind(s.infinity, m, &Menu::OnEndlessMode);
    Bind(s.videoButton, m, &Menu::OnVideo);
    Bind(s.settingsButton, m, &Menu::OnSettings);
    Bind(s.leaderboard, m, &Menu::OnLeaderboard);
    Bind(s.rate, m, &Menu::OnRate);
    Bind(s.moreGames, m, &Menu::OnMoreGames);
    Bind(s.facebook, m, &Menu::OnFacebook);
    Bind(s.twitter, m, &Menu::OnTwitter);

    auto widget = [](Component* c) { return Ref<Widget>(c->gameObject().GetComponent<Widget>()); };
    // Widgets in one group share their directions of entry and exit. The top buttons and the
    // heading use the upper side, the links the lower one, and the modes come in from one side and
    // leave by the other.
    AnimateData top;
    top.list = {widget(s.videoButton), widget(s.settingsButton)};
    top.dirStart = top.dirOut = Dir::UIAUp;
    AnimateData heading;
    heading.list = {title->GetComponent<Widget>(), emblem->GetComponent<Widget>()};
    heading.dirStart = heading.dirOut = Dir::UIAUp;
    AnimateData modes;
    // The continue button is added only when it exists, ahead of the modes, in the order they
    // stand on the screen.
    if (s.continueButton) modes.list.push_back(widget(s.continueButton));
    modes.list.push_back(widget(s.classic));
    modes.list.push_back(widget(s.infinity));
    modes.dirStart = Dir::UIALeft;
    modes.dirOut = Dir::UIARight;
    AnimateData links;
    links.list = {widget(s.leaderboard), widget(s.rate), widget(s.moreGames), widget(s.facebook),
                  widget(s.twitter)};
    links.dirStart = links.dirOut = Dir::UIADown;
    s.menu->data = {top, heading, modes, links};

    BuildSettingsPanel(e, s);
    s.menu->settings = s.settings;
    // The question is needed only when there is a round to lose; otherwise the menu's newRound is
    // left unset.
    if (kept) {
        BuildNewRoundPanel(e, s);
        s.menu->newRound = s.newRound;
    }
    return s;
}
