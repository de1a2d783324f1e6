/*
 * Opens the pause panel with switches that show the stored sound and music settings, and closes it
 * by setting the time scale back to 1. Quitting goes through the same close; a second later the
 * board leaves, then FullScreenAd is called and MainMenu loads.
 */
#include "screens/Pause.h"

#include "engine/Engine.h"
#include "play/Contour.h"
#include "progress/GameSettings.h"
#include "screens/ButtonToggle.h"
#include "screens/Settings.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

namespace {

void Tap() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
}

}  // namespace

void Pause::Init() {
    if (GameSettings* store = GameSettings::settings) {
        if (ButtonToggle* s = sound.Get()) s->IsOn(store->sound());
        if (ButtonToggle* m = music.Get()) m->IsOn(store->music());
    }
    UIAnimation::Init();
    Enter();
    opened.Invoke();
}

void Pause::OnClose() {
    Tap();
    gameObject().engine().SetTimeScale(1);
    if (auto* group = gameObject().GetComponent<eng::WidgetGroup>()) group->blocksInput = false;
    Exit();
    if (!_isQuit) ShowFrontOrBackAds();
}

void Pause::ShowFrontOrBackAds() {
    GameManager::ReActivationAd();
}

void Pause::OnQuit() {
    Tap();
    // Set before OnClose, which reads it to leave out the ad call made on an ordinary close.
    _isQuit = true;
    OnClose();
    eng::Engine& engine = gameObject().engine();
    // Game time: OnClose has just let it run again.
    engine.tweens.DelayedCall(
        1,
        [c = contour, &engine] {
            // Captures the engine and not the panel, so the step needs no live Pause when the
            // board calls it.
            auto step = [&engine] {
                GameManager::FullScreenAd();
                engine.LoadScene("MainMenu");
            };
            if (Contour* k = c.Get())
                k->Disappear(step);
            else
                step();  // nothing to take away; never leave the player stuck here
        },
        gameObject().ref(), false);
}

void Pause::OnSound() {
    Settings::SwitchSound(sound.Get());
}

void Pause::OnMusic() {
    Settings::SwitchMusic(music.Get());
}
