/*
 * Runs the main menu from scene load to round start. Open, called on the scene-loaded event,
 * starts the music or ties it to the intro's end, records the title's position and schedules the
 * entrance. The mode buttons go through AskFirst: with no kept round they reach Play directly,
 * otherwise the chosen mode waits in _askedMode for the dialog's answer. Play stores the mode in
 * the GameManager and starts the exit, after which GameScene loads.
 */
#include "screens/Menu.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Url.h"
#include "engine/media/VideoPlayer.h"
#include "progress/GameSettings.h"
#include "progress/RoundFile.h"
#include "screens/ButtonToggle.h"
#include "screens/NewRound.h"
#include "screens/Settings.h"
#include "screens/SoundManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"
#include "services/GooglePlayManager.h"

namespace {

void Tap() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
}

void SetMode(GameManager::GamePlayMode mode) {
    if (GameManager::instance) GameManager::instance->gameMode = mode;
}

}  // namespace

void Menu::Awake() {
    const eng::Ref<Menu> self(this);
    // The handler holds a Ref, so it does nothing once the menu is gone; the token lets OnDestroy
    // take the subscription back.
    _sceneLoaded = gameObject().engine().sceneLoaded.Subscribe(
        [self](const std::string&) {
            if (Menu* m = self.Get()) m->Open();
        },
        gameObject().ref());
    if (eng::GameObject* bg = blurBG.Get()) bg->SetActive(false);
}

void Menu::OnDestroy() {
    gameObject().engine().sceneLoaded.Unsubscribe(_sceneLoaded);
}

void Menu::Open() {
    auto music = [] {
        if (GameManager::instance && GameManager::instance->soundManager)
            GameManager::instance->soundManager->PlayMusic("background_music");
    };
    // Not over the intro's own sound: the music starts when the intro ends.
    eng::VideoPlayer* intro = nullptr;
    for (eng::VideoPlayer* p : gameObject().engine().FindComponents<eng::VideoPlayer>())
        if (p->playing()) intro = p;
    if (intro)
        intro->ended.Subscribe(music, gameObject().ref());
    else
        music();
    // Recorded before Init and the entrance, so that waves appear where the title stood at scene
    // load, whatever the animation does to it later.
    if (eng::Widget* t = title.Get()) _wavePosition = t->gameObject().position();
    Init();
    const eng::Ref<Menu> self(this);
    // The handle is kept so that Disappear can cancel this entrance when a round is chosen within
    // the first 0.2 s.
    _appear = gameObject().engine().tweens.DelayedCall(
        0.2,
        [self] {
            if (Menu* m = self.Get()) m->Appear();
        },
        gameObject().ref(), false);
}

void Menu::Start() {
    if (GameSettings* store = GameSettings::settings) {
        store->Default();
        // The switch shows what is stored, as the panels' switches do.
        if (ButtonToggle* v = video.Get()) v->IsOn(store->video());
    }
}

void Menu::Update() {
    // Restarts from 0 instead of passing the interval: one wave per interval and a frame.
    const float dt = float(gameObject().engine().time.deltaTime);
    // With an interval of 1.5 and frames of 0.5 s, _time goes 0.5, 1.0, 1.5, since 1.5 is not
    // above the interval; the fourth frame resets it and makes the wave, 2 s after the last reset.
    if (_time + dt > waveInterval) {
        _time = 0;
        AddWave();
    } else {
        _time += dt;
    }
}

void Menu::Appear() {
    Enter();
    const eng::ObjectRef bg = blurBG;
    gameObject().engine().tweens.DelayedCall(
        1.5,
        [bg] {
            if (eng::GameObject* o = bg.Get()) o->SetActive(true);
        },
        gameObject().ref(), false);
}

void Menu::Disappear() {
    eng::Engine& engine = gameObject().engine();
    // Widgets that have not started coming in stay out.
    engine.tweens.Cancel(_appear);
    Exit();
    const eng::Ref<Menu> self(this);
    engine.tweens.DelayedCall(
        2,
        [self] {
            if (Menu* m = self.Get()) m->LoadGamePlay();
        },
        gameObject().ref(), false);
}

void Menu::LoadGamePlay() {
    gameObject().engine().LoadScene("GameScene");
}

void Menu::AddWave() {
    if (!wave) return;
    eng::GameObject* o = gameObject().engine().Instantiate(wave, _wavePosition, 0, &gameObject());
    if (o) o->SetSiblingIndex(1);
}

void Menu::OnPlay() {
    Tap();
    if (!AskFirst(int(GameManager::GamePlayMode::Classic)))
        Play(int(GameManager::GamePlayMode::Classic));
}

void Menu::OnEndlessMode() {
    Tap();
    if (!AskFirst(int(GameManager::GamePlayMode::Infinity)))
        Play(int(GameManager::GamePlayMode::Infinity));
}

void Menu::Play(int mode) {
    // Set before the exit starts, so the mode is in place when GameScene loads 2 s later.
    SetMode(GameManager::GamePlayMode(mode));
    Disappear();
}

// True means the caller must not play: the dialog is open, and OnNewRoundStart or OnNewRoundBack
// takes over. Without a dialog or a kept round nothing is asked.
bool Menu::AskFirst(int mode) {
    NewRound* ask = newRound.Get();
    if (!ask || !RoundFile::Kept()) return false;
    _askedMode = mode;
    ask->Init();
    return true;
}

void Menu::OnNewRoundStart() {
    Tap();
    if (NewRound* ask = newRound.Get()) ask->Close();
    // Dropped only once the player confirms; OnNewRoundBack leaves the kept round for OnContinue.
    RoundFile::Drop();
    Play(_askedMode);
}

void Menu::OnNewRoundBack() {
    Tap();
    if (NewRound* ask = newRound.Get()) ask->Close();
}

// The mode comes from the kept round itself, so no question is asked; with nothing kept, the
// button only makes its tap sound.
void Menu::OnContinue() {
    Tap();
    const auto& kept = RoundFile::Kept();
    if (!kept) return;
    RoundFile::ContinueNext(true);
    Play(int(kept->infinity ? GameManager::GamePlayMode::Infinity
                            : GameManager::GamePlayMode::Classic));
}

void Menu::OnSettings() {
    Tap();
    if (Settings* s = settings.Get()) s->Init();
}

void Menu::OnVideo() {
    ButtonToggle* v = video.Get();
    if (v) v->Toggle();
    Tap();
    if (v && GameSettings::settings) GameSettings::settings->video(v->isOn);
}

void Menu::OnLeaderboard() {
    GooglePlayManager::OpenLeaderboard(&Menu::AuthenticatingCallBack);
}

void Menu::AuthenticatingCallBack(bool success, const std::string& name) {
    eng::Log::Line(success ? "Authenticating success : " + name : "Authenticating failed  ");
}

void Menu::OnRate() {
    Tap();
    eng::OpenURL(Constants::APP_LINK_ANDROID());
}

void Menu::OnMoreGames() {
    Tap();
    eng::OpenURL(Constants::MORE_APP_LINS());
}

void Menu::OnFacebook() {
    Tap();
    eng::OpenURL(Constants::FACEBOOK_LINK());
}

void Menu::OnTwitter() {
    Tap();
    eng::OpenURL(Constants::TWITTER_LINK());
}
