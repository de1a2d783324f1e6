/*
 * Assembles a round and handles its pause input. BuildGameScene first settles mode, level and
 * seed, from a replay waiting to be played or afresh, and then builds the board, HUD, pause and
 * continue panels, input, keeper and recorder. The parts find each other through GameScene, so
 * each builder relies on the fields set by those before it. While the round runs, RoundInput turns
 * pause requests, a lost focus or an unplugged gamepad into calls on the HUD and the Pause panel,
 * and opens nothing once the round is ending.
 */
#include "app/GameScene.h"

#include "app/GameArt.h"
#include "app/UiKit.h"
#include "board/GameLevel.h"
#include "engine/Random.h"
#include "engine/render/Picture.h"
#include "play/CircleColor.h"
#include "play/Contour.h"
#include "play/GamePlay.h"
#include "play/NextObject.h"
#include "play/PivotRotation.h"
#include "play/RoundKeeper.h"
#include "progress/ComboBar.h"
#include "progress/ComboReward.h"
#include "progress/GameHud.h"
#include "progress/GameSettings.h"
#include "progress/RewardText.h"
#include "progress/ScorePanel.h"
#include "progress/Wave.h"
#include "replay/ReplayRecorder.h"
#include "screens/ButtonToggle.h"
#include "screens/CPProgressBar.h"
#include "screens/Continue.h"
#include "screens/HudAnimation.h"
#include "screens/Pause.h"
#include "services/GameManager.h"

using namespace eng;
using Dir = AnimateData::UIADirection;

namespace {

// The canvas's top edge, from which the HUD panel hangs: with a height of 330 it reaches down to y
// 1590.
constexpr float kTop = 1920;
constexpr float kPanelHeight = 330;

// Each run of the returned factory makes a new text object, so several rewards can be on screen at
// once.
Template MakeRewardTextTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("RewardText");
        o->AddComponent<Widget>()->size = {300, 100};
        auto* l = o->AddComponent<Label>();
        l->size = ui::type::kHeading;
        l->bold = true;
        l->color = Color::White();
        o->AddComponent<RewardText>()->offset = 110;  // canvas pixels
        return o;
    };
}

// Unlike the HUD's pieces, the wave is a sprite in the board's world, so its size is in world
// units and not canvas pixels. Order 1 puts it over sprites of order 0 in the Background layer.
Template MakeWaveTemplate() {
    return [](Engine& e) {
        GameObject* o = e.CreateObject("Wave");
        auto* s = o->AddComponent<SpriteRenderer>();
        s->sprite = {"wave_ring",
                     Pictures::Register("wave_ring", {PictureKind::Ring, 256, 256, 0.3f}),
                     Color::White()};
        s->size = {1.4f, 1.4f};
        s->sortingLayer = "Background";
        s->orderInLayer = 1;
        o->AddComponent<Wave>();
        return o;
    };
}

// Takes over the score panel that the board scene made, places it anew and adds the other HUD
// pieces around it. The board's hud, scorePanel, contour and score labels are used without a test,
// so BuildBoardScene must have filled them.
void BuildHud(Engine& e, GameScene& g) {
    BoardScene& b = g.board;
    GameObject* hudObj = &b.hud->gameObject();
    auto* hudAnim = hudObj->AddComponent<HudAnimation>();
    g.hudAnimation = hudAnim;

    // The top panel unfolds downwards from the top edge.
    GameObject* panel = ui::Node(e, hudObj, "Panel", {540, kTop}, {1080, kPanelHeight});
    // Larger than the panel on purpose: centred at 1920 - 165 + 30 = 1785 and 390 high, the plate
    // runs from 1590 to 1980. Its top edge lies 60 above the canvas and its sides stick out 20
    // each, so only the lower edge is seen.
    ui::Panel(e, panel, "Plate", {0, -kPanelHeight / 2 + 30}, {1120, kPanelHeight + 60},
              ui::colour::kPanel);
    hudAnim->panel = panel->GetComponent<Widget>();
    // Drawn first so the panel lies behind the score and laps.
    GameObject* scoreObj = &b.scorePanel->gameObject();
    // Detaching and attaching again moves the score to the end of the HUD's children, behind the
    // new panel in the list and so in front of it on the screen.
    scoreObj->SetParent(nullptr, true);
    scoreObj->SetParent(hudObj, true);

    auto* scoreGroup = scoreObj->AddComponent<WidgetGroup>();
    scoreGroup->blocksInput = false;
    hudAnim->score = scoreGroup;
    Label* score = b.scorePanel->scoreText.Get();
    score->gameObject().SetLocalPosition({540, 1805, 0});
    score->size = 124;
    score->gameObject().GetComponent<Widget>()->size = {560, 150};
    Label* combo = b.scorePanel->comboText.Get();
    combo->gameObject().SetLocalPosition({540, 1700, 0});
    combo->size = ui::type::kBody;
    combo->gameObject().GetComponent<Widget>()->size = {300, 70};
    ui::Panel(e, scoreObj, "ComboTrack", {540, 1652}, {360, 16}, ui::colour::kTrack);
    // Lies exactly over the track and starts transparent, so the empty track shows until the bar
    // is given a colour.
    Image* bar = ui::Panel(e, scoreObj, "ComboBar", {540, 1652}, {360, 16}, Color::Clear());
    b.scorePanel->comboBar = bar->gameObject().AddComponent<ComboBar>();

    GameObject* lapsObj = ui::Node(e, hudObj, "Laps", {930, 1775}, {240, 220});
    auto* lapsGroup = lapsObj->AddComponent<WidgetGroup>();
    lapsGroup->blocksInput = false;
    hudAnim->laps = lapsGroup;
    g.lapsText = ui::Text(e, lapsObj, "LapsText", {0, 25}, {240, 120}, ui::type::kTitle, "10");
    ui::Text(e, lapsObj, "Caption", {0, -62}, {240, 50}, ui::type::kSmall, "LAPS",
             ui::colour::kMuted);

    // Bound with the keys, in BuildGameScene.
    g.pauseButton = ui::IconButton(e, hudObj, "PauseButton", {130, 1775}, 150, IconShape::Pause,
                                   ui::colour::kNeutral);
    // Space and Enter fire in a round, so the keys leave it to Esc and P.
    g.pauseButton->focus.focusable = false;

    Label* reward = ui::Text(e, hudObj, "ComboReward", {540, 1500}, {700, 110}, ui::type::kTitle,
                             "", ui::colour::kAccent);
    reward->gameObject().SetLocalScale({0, 0, 0});  // at rest it is out of sight
    auto* comboReward = reward->gameObject().AddComponent<ComboReward>();
    comboReward->wait = 0.8f;

    b.hud->rewardText = MakeRewardTextTemplate();
    b.hud->waveTemplate = MakeWaveTemplate();
    b.hud->lapsText = g.lapsText;
    b.hud->pivotRotation = b.pivot;
    b.hud->contour = b.contour->gameObject().ref();
    b.hud->comboReward = comboReward;
    // The contour and the HUD animation refer to each other, so both links are set here, once the
    // two exist.
    hudAnim->contour = b.contour;
    b.contour->hudAnimation = hudAnim;
}

// Fills the fields of g that the input, the keeper and the focus order use later, and ends by
// giving the layer to the HUD.
void BuildPause(Engine& e, GameScene& g) {
    WidgetGroup* layer = ui::Layer(e, nullptr, "Pause", 0, false);
    GameObject* lo = &layer->gameObject();
    g.pause = lo->AddComponent<Pause>();
    Image* dim = ui::Panel(e, lo, "Dim", {}, e.ScreenSize(), ui::colour::kDim);
    dim->sprite = {"plain", -1, Color::White()};
    dim->gameObject().GetComponent<Widget>()->raycastTarget = true;  // the round behind rests

    Image* box = ui::Panel(e, lo, "Box", {0, 40}, {820, 820}, ui::colour::kPanel);
    ui::Text(e, &box->gameObject(), "Title", {0, 300}, {700, 110}, ui::type::kTitle, "PAUSED");
    g.resumeButton =
        ui::IconButton(e, lo, "Resume", {0, 110}, 240, IconShape::Play, ui::colour::kGood);
    g.resumeButton->focus.isDefault = true;
    Button* soundButton = nullptr;
    Button* musicButton = nullptr;
    // Switch returns the switch itself for the Pause component and hands its button out through
    // the last argument; the buttons are needed below for the handlers and the animation.
    g.pause->sound = ui::Switch(e, lo, "Sound", {-230, -150}, 170, IconShape::SoundOn,
                                IconShape::SoundOff, &soundButton);
    g.pause->music = ui::Switch(e, lo, "Music", {0, -150}, 170, IconShape::MusicOn,
                                IconShape::MusicOff, &musicButton);
    g.quitButton =
        ui::IconButton(e, lo, "Quit", {230, -150}, 170, IconShape::Home, ui::colour::kPrimary);
    g.pause->contour = g.board.contour;

    const Ref<Pause> p = g.pause;
    auto bind = [p](Button* b, void (Pause::*fn)()) {
        b->onClick.Subscribe([p, fn] {
            if (Pause* s = p.Get()) (s->*fn)();
        });
    };
    bind(g.resumeButton, &Pause::OnClose);
    bind(g.quitButton, &Pause::OnQuit);
    bind(soundButton, &Pause::OnSound);
    bind(musicButton, &Pause::OnMusic);

    auto widget = [](Component* c) { return Ref<Widget>(c->gameObject().GetComponent<Widget>()); };
    AnimateData panel;
    // The dim goes with the box: closing leaves the group visible, only not blocking.
    panel.list = {widget(dim), widget(box)};
    panel.dirStart = panel.dirOut = Dir::UIAUp;
    AnimateData buttons;
    buttons.list = {widget(g.resumeButton), widget(soundButton), widget(musicButton),
                    widget(g.quitButton)};
    buttons.dirStart = buttons.dirOut = Dir::UIADown;
    g.pause->data = {panel, buttons};
    // RoundInput::paused() reads this layer through the HUD. Without the link it would report
    // false for good, and the pause key could open the panel but not close it.
    g.board.hud->pause = layer;
}

// Everything here starts out of sight: the background, title and progress bar with alpha 0, the
// buttons at scale 0. The Continue component gets their widgets so that it can bring them in.
void BuildContinue(Engine& e, GameScene& g) {
    WidgetGroup* layer = ui::Layer(e, nullptr, "Continue", 1, false);
    GameObject* lo = &layer->gameObject();
    Image* dim = ui::Panel(e, lo, "Background", {}, e.ScreenSize(), Color::White());
    // The dark colour sits in the sprite and the tint is white, so fading needs only the tint's
    // alpha.
    dim->sprite = {"plain", -1, Color::Rgb255(8, 10, 18)};
    dim->tint.a = 0;
    Label* title = ui::Text(e, lo, "Title", {0, 420}, {900, 120}, ui::type::kTitle, "CONTINUE?");
    title->color.a = 0;
    Image* track = ui::Panel(e, lo, "Progress", {0, 260}, {700, 40}, ui::colour::kAccent);
    track->tint.a = 0;
    auto* countdown = track->gameObject().AddComponent<CPProgressBar>();
    // The countdown's length, separate from the panel's own duration of 1 set below.
    countdown->duration = 5;
    GameObject* buttons = ui::Node(e, lo, "Buttons", {0, 0}, {700, 260});
    buttons->SetLocalScale({0, 0, 0});
    Button* goOn = ui::TextButton(e, buttons, "Continue", {0, 60}, {560, 150}, "+6 LAPS",
                                  ui::colour::kGood, ui::type::kHeading);
    Button* cancel = ui::TextButton(e, buttons, "Cancel", {0, -110}, {400, 110}, "NO THANKS",
                                    ui::colour::kNeutral);
    goOn->focus.isDefault = true;
    cancel->focus.isCancel = true;

    auto* c = lo->AddComponent<Continue>();
    c->background = dim->gameObject().GetComponent<Widget>();
    c->progressBar = track->gameObject().GetComponent<Widget>();
    c->buttons = buttons->GetComponent<Widget>();
    c->title = title->gameObject().GetComponent<Widget>();
    c->duration = 1;
    c->contour = g.board.contour;
    c->gameplay = g.board.play;
    g.continuePanel = c;
    g.board.play->continueScript = c;
    const Ref<Continue> cr = c;
    // Accepting makes two calls, OnContinue and then Disappear, while declining makes only the one
    // to OnCancel.
    goOn->onClick.Subscribe([cr] {
        if (!cr) return;
        cr->OnContinue();
        cr->Disappear();
    });
    cancel->onClick.Subscribe([cr] {
        if (cr) cr->OnCancel();
    });
}

}  // namespace

GameScene BuildGameScene(Engine& e) {
    // A replayed round is made as it was; any other draws its seed, which its replay keeps.
    std::optional<Replay> playback = ReplaySession::TakeNext();
    // Stays empty in an ordinary round, or when there are no settings, and then the recorder has
    // no level to give back.
    std::optional<int32_t> playerLevel;
    // A replay's mode other than "Infinity" is played as Classic.
    if (playback) {
        if (GameManager::instance)
            GameManager::instance->gameMode = playback->mode == "Infinity"
                                                  ? GameManager::GamePlayMode::Infinity
                                                  : GameManager::GamePlayMode::Classic;
        // In memory only, and given back when the round screen goes: the player's level is
        // not the replay's.
        if (GameSettings::settings) {
            // The player's level is read before it is overwritten. With the player at level 7 and
            // a replay of level 3, playerLevel keeps 7 while the settings, and the level passed to
            // Begin below, say 3.
            playerLevel = GameSettings::settings->data.level;
            GameSettings::settings->data.level = playback->level;
        }
    }
    const uint64_t seed = playback ? playback->seed : eng::Random::Next64();
    // Has to come before the board is built, so that draws made while building already follow the
    // seed. Seeding later would give a replay a different start from the round it repeats.
    eng::Random::Seed(seed);
    // Nor do the last round's last draw and highest orb decide this one's first draws.
    CircleColor::SetPreviousNumber(0);
    if (GameSettings::settings) GameSettings::settings->Default();

    Engine::BuildScope scope(e);
    GameScene g;
    // The board comes first because the three builders after it take their links from g.board.
    g.board = BuildBoardScene(e);
    BuildHud(e, g);
    BuildPause(e, g);
    BuildContinue(e, g);
    GameObject* io = e.CreateObject("RoundInput");
    g.input = io->AddComponent<RoundInput>();
    g.input->hud = g.board.hud;
    g.input->pause = g.pause;
    g.input->gamePlay = g.board.play;
    g.keeper = e.CreateObject("RoundKeeper")->AddComponent<RoundKeeper>();
    g.keeper->gamePlay = g.board.play;
    g.keeper->pivotRotation = g.board.pivot;
    g.keeper->gameLevel = g.board.level;
    g.keeper->nextObject = g.board.next;
    g.keeper->scorePanel = g.board.scorePanel;
    g.keeper->gameHud = g.board.hud;
    g.keeper->pause = g.pause;
    g.keeper->continuePanel = g.continuePanel;
    g.recorder = e.CreateObject("ReplayRecorder")->AddComponent<ReplayRecorder>();
    g.recorder->gamePlay = g.board.play;
    g.recorder->pivotRotation = g.board.pivot;
    g.recorder->continuePanel = g.continuePanel;
    g.recorder->scorePanel = g.board.scorePanel;
    // Read after a replay has set the game mode, so the recorder is told the mode in force.
    // Without a GameManager the round counts as Classic, and without settings its level is passed
    // as 0.
    const bool infinity = GameManager::instance &&
                          GameManager::instance->gameMode == GameManager::GamePlayMode::Infinity;
    // Called once the recorder has its links. The replay is moved away here, so nothing below may
    // read playback; its seed, mode and level were taken from it above.
    g.recorder->Begin(infinity ? "Infinity" : "Classic",
                      GameSettings::settings ? GameSettings::settings->data.level : 0, seed,
                      std::move(playback));
    g.recorder->playerLevel = playerLevel;
    g.keeper->recorder = g.recorder;
    // The button, like the keys, opens nothing once the round is on its way out: a quit from
    // there would skip the game-over screen and the round's record.
    const Ref<RoundInput> input = g.input;
    g.pauseButton->onClick.Subscribe([input] {
        if (input) input->OpenPause();
    });
    return g;
}

// --- keys and focus -------------------------------------------------------------------------

void RoundInput::Start() {
    // The tokens are kept for OnDestroy, which takes the handlers off again. Each handler also
    // goes through a Ref, so it does nothing if this component is gone.
    Engine& e = gameObject().engine();
    const Ref<RoundInput> self(this);
    _pauseToken = e.pauseRequested.Subscribe(
        [self] {
            if (self) self->TogglePause();
        },
        gameObject().ref());
    _focusToken = e.focusChanged.Subscribe(
        [self](bool f) {
            if (self) self->FocusChanged(f);
        },
        gameObject().ref());
    // An unplugged gamepad leaves the player without controls: as a lost focus.
    _padToken = e.gamepadRemoved.Subscribe(
        [self] {
            if (self) self->FocusChanged(false);
        },
        gameObject().ref());
    // Every kind of game over sets the flag, and from then on leaving() holds and the pause panel
    // stays shut.
    if (GamePlay* g = gamePlay.Get())
        _endToken = g->roundEnded.Subscribe(
            [self](GamePlay::GameOverType) {
                if (self) self->_ended = true;
            },
            gameObject().ref());
}

void RoundInput::OnDestroy() {
    Engine& e = gameObject().engine();
    e.pauseRequested.Unsubscribe(_pauseToken);
    e.focusChanged.Unsubscribe(_focusToken);
    e.gamepadRemoved.Unsubscribe(_padToken);
    // The event belongs to GamePlay, so there is something to unsubscribe from only while that
    // object still exists.
    if (GamePlay* g = gamePlay.Get()) g->roundEnded.Unsubscribe(_endToken);
}

// There is no pause flag here: the answer comes from whether the pause layer blocks input. Its
// visibility would not do, since a closed layer stays visible and only stops blocking.
bool RoundInput::paused() const {
    const GameHud* h = hud.Get();
    const WidgetGroup* g = h ? h->pause.Get() : nullptr;
    return g && g->blocksInput;
}

// True once the round has ended or the player has chosen to quit from the pause panel.
bool RoundInput::leaving() const {
    const Pause* p = pause.Get();
    return _ended || (p && p->isQuit());
}

// The one way in for the keys, the button and a lost focus, so these two checks cover them all. A
// request while the panel is open changes nothing.
void RoundInput::OpenPause() {
    if (paused() || leaving()) return;
    if (GameHud* h = hud.Get()) h->OnPause();
}

// Only opening is refused when the round is on its way out; a panel already open is closed
// regardless.
void RoundInput::TogglePause() {
    if (!paused()) return OpenPause();
    if (Pause* p = pause.Get()) p->OnClose();
}

// Calls OpenPause and not TogglePause, because losses can follow one another: a window left and
// then a gamepad unplugged would otherwise close the panel again. Regaining focus does nothing, so
// the player resumes the round.
void RoundInput::FocusChanged(bool focused) {
    // As a phone game pauses when sent to the background.
    if (!focused) OpenPause();
}
