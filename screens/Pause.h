#pragma once
#include "engine/Event.h"
#include "screens/UIAnimation.h"

class ButtonToggle;
class Contour;

// The pause panel: game time stands still while it is open.
class Pause : public UIAnimation {
  public:
    eng::Ref<ButtonToggle> sound;
    eng::Ref<ButtonToggle> music;
    eng::Ref<Contour> contour;
    eng::Event<> opened;  // after Init; the round is kept at that moment

    void Init() override;
    void OnClose();
    void ShowFrontOrBackAds();
    void OnQuit();
    void OnSound();
    void OnMusic();

    bool isQuit() const { return _isQuit; }

  private:
    bool _isQuit = false;
};
