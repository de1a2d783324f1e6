#pragma once
#include <string>

#include "engine/Components.h"
#include "screens/UIAnimation.h"

class ButtonToggle;

// The main menu's settings panel: sound and music switches and the support mail.
class Settings : public UIAnimation {
  public:
    eng::Ref<ButtonToggle> sound;
    eng::Ref<ButtonToggle> music;

    void Start() override;
    void Init() override;

    void Group(bool value);
    void OnClose();
    void OnSound();
    void OnMusic();
    void OnCostumerSupport();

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
