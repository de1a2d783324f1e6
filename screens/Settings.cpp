/*
 * Drives the settings panel and holds the switch code that the pause panel shares. Start fetches
 * the widget group and copies the stored values to the switches, so it has to run before Init can
 * make the panel visible. The switch handlers flip the toggle first and then store its new state:
 * sound and music go to GameSettings, palette and motion to Preferences. Support mail is built as
 * a mailto link.
 */
#include "screens/Settings.h"

#include <cstdio>

#include "engine/Engine.h"
#include "engine/Url.h"
#include "progress/GameSettings.h"
#include "progress/Preferences.h"
#include "screens/ButtonToggle.h"
#include "screens/OptionSwitch.h"
#include "screens/SoundManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"

namespace {

void Tap() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
}

bool IsFormSafe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

}  // namespace

void Settings::Start() {
    _group = gameObject().GetComponent<eng::WidgetGroup>();
    if (GameSettings* store = GameSettings::settings) {
        if (ButtonToggle* s = sound.Get()) s->IsOn(store->sound());
        if (ButtonToggle* m = music.Get()) m->IsOn(store->music());
    }
    const Preferences& p = Preferences::Get();
    if (OptionSwitch* s = palette.Get()) s->IsOn(p.colourBlind());
    if (OptionSwitch* s = motion.Get()) s->IsOn(p.reducedMotion());
}

void Settings::Init() {
    Group(true);
    UIAnimation::Init();
    Enter();
}

// Visibility and input change together, so the hidden panel takes no touches meant for the menu
// behind it. Until Start has found the group, this does nothing.
void Settings::Group(bool value) {
    eng::WidgetGroup* g = _group.Get();
    if (!g) return;
    g->alpha = value ? 1.f : 0.f;
    g->interactable = value;
    g->blocksInput = value;
}

void Settings::OnClose() {
    Tap();
    Tap();
    Exit();
    const eng::Ref<Settings> self(this);
    gameObject().engine().tweens.DelayedCall(
        1,
        [self] {
            if (self) self->Group(false);
        },
        gameObject().ref(), false);  // game time
}

void Settings::OnSound() {
    SwitchSound(sound.Get());
}

void Settings::OnMusic() {
    SwitchMusic(music.Get());
}

void Settings::OnCostumerSupport() {
    Tap();
    SendEmail(Constants::COSTUMER_SUPPORT_EMAIL(), "Hi", "");
}

void Settings::OnPalette() {
    if (OptionSwitch* s = palette.Get()) {
        s->Toggle();
        Preferences::Get().colourBlind(s->isOn);
    }
    Tap();
}

void Settings::OnReducedMotion() {
    if (OptionSwitch* s = motion.Get()) {
        s->Toggle();
        Preferences::Get().reducedMotion(s->isOn);
    }
    Tap();
}

void Settings::SendEmail(const std::string& email, const std::string& subject,
                         const std::string& body) {
    // The address goes in as it is; only subject and body are escaped. Subject "Hi" with an empty
    // body ends the link in ?subject=Hi&body= with nothing after it.
    eng::OpenURL("mailto:" + email + "?subject=" + MyEscapeURL(subject) +
                 "&body=" + MyEscapeURL(body));
}

std::string Settings::MyEscapeURL(const std::string& text) {
    std::string out;
    // Unsigned, because a negative char would be widened to int and print as more than two hex
    // digits. The UTF-8 bytes of é come out as %C3%A9, and "a b&c" becomes a%20b%26c.
    for (unsigned char c : text) {
        if (IsFormSafe(c)) {
            out += char(c);
        } else if (c == ' ') {
            out += "%20";  // the form's "+" for a space, already replaced
        } else {
            // Room for the percent sign, two digits and the closing null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

void Settings::SwitchSound(ButtonToggle* toggle) {
    if (toggle) {
        toggle->Toggle();
        if (GameSettings* store = GameSettings::settings) store->sound(toggle->isOn);
    }
    Tap();
}

void Settings::SwitchMusic(ButtonToggle* toggle) {
    if (!toggle) {
        Tap();
        return;
    }
    toggle->Toggle();
    if (GameSettings* store = GameSettings::settings) store->music(toggle->isOn);
    Tap();
    // The change is heard at once instead of at the next menu load, under the clip name that Menu
    // also plays.
    if (GameManager::instance && GameManager::instance->soundManager) {
        SoundManager* sm = GameManager::instance->soundManager;
        if (toggle->isOn)
            sm->PlayMusic("background_music");
        else
            sm->StopMusic("background_music");
    }
}
