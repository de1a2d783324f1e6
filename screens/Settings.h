#pragma once
#include <string>

#include "engine/Components.h"
#include "screens/UIAnimation.h"

class ButtonToggle;
class OptionSwitch;

// The main menu's settings panel: sound and music switches, the colour-blind orbs and
// reduced motion, the support mail and the controls of the input in use.
class Settings : public UIAnimation {
  public:
    eng::Ref<ButtonToggle> sound;
    eng::Ref<ButtonToggle> music;
    eng::Ref<OptionSwitch> palette;  // the colour-blind orbs
    eng::Ref<OptionSwitch> motion;   // reduced motion

    void Start() override;
    void Init() override;

    void Group(bool value);
    void OnClose();
    void OnSound();
    void OnMusic();
    void OnCostumerSupport();
    void OnPalette();
    void OnReducedMotion();

    static void SendEmail(const std::string& email, const std::string& subject,
                          const std::string& body);
    // Form-value escaping, with spaces as "%20" because mail programs show "+" literally.
    static std::string MyEscapeURL(const std::string& text);

    // The switches of this panel and the pause panel: flip, store, then tap, so that the
    // tap is heard only when sound is now on.
    static void SwitchSound(ButtonToggle* toggle);
    static void SwitchMusic(ButtonToggle* toggle);

  private:
    eng::Ref<eng::WidgetGroup> _group;
};
