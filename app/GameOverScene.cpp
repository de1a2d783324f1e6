/*
 * Builds the screen after a round as a tree of widgets and gives the GameOver component the
 * handles it works on: score group and panel, level bar, double XP button and help layer. Presses
 * reach GameOver's member functions through a Ref that is tested first. The AnimateData groups at
 * the end name the widgets that move together and the sides they come from and leave by, so a new
 * widget has to join a group to move with the rest.
 */
#include "app/GameOverScene.h"

#include <string>

#include "app/CopyLink.h"
#include "app/UiKit.h"
#include "progress/GameSettings.h"
#include "progress/LevelXP.h"
#include "progress/Levelingup.h"
#include "progress/Preferences.h"
#include "screens/CameraScale.h"
#include "screens/GameOver.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

using namespace eng;
using ui::colour::kMuted;
using Dir = AnimateData::UIADirection;

namespace {

// A caption over a number: the number is the child "Score" that the screen fills in.
GameObject* Stat(Engine& e, GameObject* parent, const std::string& name, Vec2 at,
                 const std::string& caption) {
    // The caption's centre lies 40 above the stat's own centre and the number's 25 below it. The
    // "0" stands until the real value is written.
    GameObject* o = ui::Node(e, parent, name, at, {300, 150});
    ui::Text(e, o, "Caption", {0, 40}, {300, 50}, ui::type::kSmall, caption, kMuted);
    ui::Text(e, o, "Score", {0, -25}, {300, 80}, ui::type::kHeading, "0");
    return o;
}

// Returns a factory, not an object: each run makes a fresh burst and reads the reduced motion
// setting at that moment, so a changed preference shows at the next burst.
Template LevelUpBurst() {
    return [](Engine& en) {
        GameObject* o = en.CreateObject("LevelUpBurst");
        auto* ps = o->AddComponent<ParticleSystem>();
        // Reduced motion: smaller sparks that spread half as far; as many, as each draws
        // from the random source.
        const bool calm = Preferences::Get().reducedMotion();
        ps->burstCount = 60;
        ps->lifetime = 1.1f;
        ps->speed = calm ? 260 : 520;  // the screen's world is in canvas pixels
        ps->particleSize = calm ? 22 : 34;
        ps->picture = Pictures::Register("ui_spark", {PictureKind::Glow, 64, 64, 0});
        ps->startColor = ui::colour::kAccent;
        // White with alpha 0, so the sparks fade out as they age instead of vanishing at full
        // strength.
        ps->endColor = Color{1, 1, 1, 0};
        ps->destroyWhenDone = true;
        return o;
    };
}

// Leaves the finished layer in screen->levelingUp, so the GameOver component has to exist before
// this runs. The Levelingup component holds the animation group, and the close button reaches it
// through a Ref.
void AddLevelHelp(Engine& e, GameObject* root, GameOver* screen) {
    WidgetGroup* layer = ui::Layer(e, root, "Levelingup", 0, false);
    GameObject* lo = &layer->gameObject();
    auto* help = lo->AddComponent<Levelingup>();
    Image* dim = ui::Panel(e, lo, "Dim", {}, e.ScreenSize(), ui::colour::kDim);
    // The plain sprite is white, so the colour comes from the tint the panel was made with.
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the screen behind rests
    Image* box = ui::Panel(e, lo, "Box", {0, 80}, {900, 1120}, ui::colour::kPanel);
    GameObject* b = &box->gameObject();
    ui::Text(e, b, "Title", {0, 460}, {800, 110}, ui::type::kTitle, "LEVELS");
    const char* lines =
        "Every round's score is\n"
        "experience. Fill the bar\n"
        "to reach the next level.\n\n"
        "Each level gives your\n"
        "Classic rounds two more\n"
        "laps: level 1 starts with\n"
        "10, level 2 with 12.\n\n"
        "Watch a video after a\n"
        "round for double XP.";
    ui::Text(e, b, "Body", {0, 20}, {800, 700}, ui::type::kBody, lines, Color::White(), false);
    Button* close =
        ui::TextButton(e, b, "Close", {0, -440}, {420, 130}, "GOT IT", ui::colour::kPrimary);
    close->focus.isCancel = true;
    const Ref<Levelingup> h = help;
    close->onClick.Subscribe([h] {
        if (h) h->OnClose();
    });
    AnimateData group;
    // The dim goes with the box: closing leaves the group visible, only not blocking.
    group.list = {dim->gameObject().GetComponent<Widget>(), b->GetComponent<Widget>()};
    group.dirStart = Dir::UIAUp;
    group.dirOut = Dir::UIAUp;
    help->data.push_back(group);
    screen->levelingUp = layer;
}

}  // namespace

GameOver* BuildGameOverScene(Engine& e) {
    Engine::BuildScope scope(e);
    e.SetSortingLayers({"Default", "Background", "NumberText"});
    const Vec2 s = e.ScreenSize();

    // World units are canvas pixels here, so the level-up burst sits where the bar is.
    GameObject* cam = e.CreateObject("Main Camera");
    // The camera looks at the canvas centre, and its orthographic size is half the visible height:
    // on a canvas 1920 high it sees 960 up and down from y 960, which is y 0 to 1920. CameraScale
    // gets the same size and the canvas's aspect, so both must change together.
    cam->SetLocalPosition({s.x / 2, s.y / 2, -10});
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = s.y / 2;
    auto* fit = cam->AddComponent<CameraScale>();
    fit->orthographicSize = s.y / 2;
    fit->aspect = s.x / s.y;
    fit->cam = camera;
    GameObject* bg = e.CreateObject("Background");
    bg->SetLocalPosition({s.x / 2, s.y / 2, 0});
    auto* bgs = bg->AddComponent<SpriteRenderer>();
    bgs->sprite = {"plain", -1, ui::colour::kBackground};
    bgs->size = s;
    bgs->sortingLayer = "Background";
    GameObject* halo = e.CreateObject("Halo");
    halo->SetLocalPosition({s.x / 2, 1340, 0});
    auto* hs = halo->AddComponent<SpriteRenderer>();
    hs->sprite = {"ui_halo", Pictures::Register("ui_halo", {PictureKind::Glow, 256, 256, 0}),
                  Color{0.35f, 0.45f, 0.95f, 0.22f}};
    hs->size = {1500, 1100};
    hs->sortingLayer = "Background";

    GameObject* root = e.CreateObject("GameOver");
    auto* screen = root->AddComponent<GameOver>();

    Label* title = ui::Text(e, root, "Title", {540, 1730}, {900, 120}, ui::type::kTitle,
                            "GAME OVER", ui::colour::kText);

    // The round's score in the centre panel.
    Image* panel = ui::Panel(e, root, "Panel", {540, 1360}, {920, 360}, ui::colour::kPanel);
    // The number has a group of its own inside the panel, which gives the screen separate handles
    // on the score and on the plate behind it.
    GameObject* scoreObj = ui::Node(e, &panel->gameObject(), "Score", {0, 0}, {900, 340});
    screen->scoreGroup = scoreObj->AddComponent<WidgetGroup>();
    ui::Text(e, scoreObj, "Caption", {0, 110}, {600, 60}, ui::type::kSmall, "SCORE", kMuted);
    ui::Text(e, scoreObj, "Score", {0, -10}, {880, 180}, ui::type::kHuge, "0");
    screen->panel = panel->gameObject().GetComponent<Widget>();

    // Best, average and today's best.
    GameObject* data = e.CreateObject("Data", root);
    // Each stat is 300 wide and the centres are 300 apart, so they meet without overlap: BEST ends
    // at 240 + 150 = 390, where AVERAGE begins at 540 - 150.
    GameObject* best = Stat(e, data, "High Score", {240, 1080}, "BEST");
    GameObject* avg = Stat(e, data, "Average", {540, 1080}, "AVERAGE");
    GameObject* today = Stat(e, data, "Today High", {840, 1080}, "TODAY");

    // The level section: label, bar and the question button.
    GameObject* levelObj = ui::Node(e, root, "Level", {540, 860}, {920, 200});
    auto* xp = levelObj->AddComponent<LevelXP>();
    Label* levelText =
        ui::Text(e, root, "LevelText", {500, 905}, {760, 70}, ui::type::kBody, "LEVEL 1");
    xp->text = levelText;
    Image* track = ui::Panel(e, root, "Track", {500, 830}, {760, 40}, ui::colour::kTrack);
    // The bar is an anchor of no width on the track's left edge (760 / 2 = 380), with the fill
    // centred 380 to its right. Scaling the anchor in x therefore shrinks the fill towards the
    // left edge: at 0.25 it is 190 wide, from -380 to -190 on the track. Scaling the fill itself
    // would shrink it towards its middle.
    GameObject* fillAnchor = ui::Node(e, &track->gameObject(), "Bar", {-380, 0}, {0, 40});
    ui::Panel(e, fillAnchor, "Fill", {380, 0}, {760, 40}, ui::colour::kAccent);
    xp->bar = fillAnchor->GetComponent<Widget>();
    xp->levelupParticle = LevelUpBurst();
    xp->particlePosition = track->gameObject().ref();
    Button* question = ui::TextButton(e, root, "Question", {960, 860}, {110, 110}, "?",
                                      ui::colour::kNeutral, ui::type::kHeading);
    screen->levelXP = xp;

    // What next: double XP, menu, again, leaderboard; then rate and the social pages.
    Image* dxp = ui::Panel(e, root, "DoubleXP", {540, 660}, {640, 160}, ui::colour::kPrimary);
    GameObject* dxpObj = &dxp->gameObject();
    dxpObj->AddComponent<ui::PressFeedback>();
    Button* doubleButton = dxpObj->AddComponent<Button>();
    Label* caption =
        ui::Text(e, dxpObj, "Text", {40, 0}, {520, 150}, ui::type::kBody, "DOUBLE XP\n0");
    GameObject* videoIcon = ui::Node(e, dxpObj, "Icon", {-230, 0}, {90, 90});
    videoIcon->AddComponent<Image>()->sprite = {"icon", ui::IconPicture(IconShape::Video),
                                                Color::White()};
    screen->xpButtonText = caption;
    screen->doubleXP = dxp;
    dxp->tint = Color::White();  // the picture carries the colour
    // Two looks of the same rounded picture, primary first and neutral second. Each brings its
    // colour in the sprite, which is why the tint above has to be white.
    screen->doubleXPSprites = {Sprite{"ui_rounded", ui::RoundedPicture(), ui::colour::kPrimary},
                               Sprite{"ui_rounded", ui::RoundedPicture(), ui::colour::kNeutral}};

    Button* menu =
        ui::IconButton(e, root, "Menu", {250, 440}, 170, IconShape::Home, ui::colour::kNeutral);
    Button* again =
        ui::IconButton(e, root, "Restart", {540, 440}, 230, IconShape::Restart, ui::colour::kGood);
    again->focus.isDefault = true;
    Button* board = ui::IconButton(e, root, "Leaderboard", {830, 440}, 170, IconShape::Leaderboard,
                                   ui::colour::kNeutral);
    Button* rate =
        ui::IconButton(e, root, "Rate", {360, 250}, 120, IconShape::Star, ui::colour::kSecondary);
    Button* facebook = ui::TextButton(e, root, "Facebook", {540, 250}, {120, 120}, "f",
                                      ui::colour::kSecondary, ui::type::kHeading);
    Button* twitter = ui::TextButton(e, root, "Twitter", {720, 250}, {120, 120}, "t",
                                     ui::colour::kSecondary, ui::type::kHeading);

    // A new best can be shared as a link that plays it.
    Button* copyLink = nullptr;
    // The comparison is strict and made once, while the screen is built: with a best of 500, a
    // score of 500 gives no button and 501 does. It relies on highscore() still holding the best
    // from before this round; were the new best stored earlier, the two would be equal and the
    // button would not appear.
    if (const auto replay = FinishedRoundReplay();
        replay && GameSettings::settings &&
        replay->result.score > int64_t(GameSettings::settings->highscore()))
        copyLink = CopyLinkButton(e, root, {170, 250}, {230, 120}, *replay);

    const Ref<GameOver> g = screen;
    // The handlers keep a Ref and a member function pointer, so a press after the screen is gone
    // does nothing.
    auto bind = [g](Button* b, void (GameOver::*fn)()) {
        b->onClick.Subscribe([g, fn] {
            if (GameOver* s = g.Get()) (s->*fn)();
        });
    };
    bind(again, &GameOver::OnRestart);
    bind(menu, &GameOver::OnMenu);
    bind(doubleButton, &GameOver::OnDoubleXP);
    bind(question, &GameOver::OnQuestion);
    bind(board, &GameOver::OnLeaderboard);
    bind(rate, &GameOver::OnRate);
    bind(facebook, &GameOver::OnFacebook);
    bind(twitter, &GameOver::OnTwitter);

    auto widget = [](Component* c) { return Ref<Widget>(c->gameObject().GetComponent<Widget>()); };
    // The title comes and goes at the top and the buttons at the bottom, while the stats cross
    // from left to right and the level section from right to left. The score panel is in none of
    // these groups, as the screen has its own handles on it.
    AnimateData top;
    top.list = {widget(title)};
    top.dirStart = top.dirOut = Dir::UIAUp;
    AnimateData stats;
    stats.list = {best->GetComponent<Widget>(), avg->GetComponent<Widget>(),
                  today->GetComponent<Widget>()};
    stats.dirStart = Dir::UIALeft;
    stats.dirOut = Dir::UIARight;
    AnimateData actions;
    actions.list = {widget(doubleButton), widget(menu),     widget(again),  widget(board),
                    widget(rate),         widget(facebook), widget(twitter)};
    // Added only when the button was made, because widget() dereferences what it is given.
    if (copyLink) actions.list.push_back(widget(copyLink));
    actions.dirStart = actions.dirOut = Dir::UIADown;
    screen->data = {top, stats, actions};
    screen->level.list = {widget(levelText), widget(track), widget(question)};
    screen->level.dirStart = Dir::UIARight;
    screen->level.dirOut = Dir::UIALeft;

    AddLevelHelp(e, root, screen);
    return screen;
}
