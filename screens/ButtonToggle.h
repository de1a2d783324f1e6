#pragma once
#include "engine/Components.h"

// An on/off button that shows one of two icons on a child image it makes for itself.
class ButtonToggle : public eng::Component {
  public:
    bool isOn = false;
    eng::Sprite enable;   // icon while on
    eng::Sprite disable;  // icon while off
    eng::Color iconColor;
    // After every IsOn, with the state now shown (pictures that follow the switch bind here).
    eng::Event<bool> stateChanged;

    // Makes the child "Image": 200 x 200 at the toggle's centre, no picture until IsOn.
    void Awake() override;

    void IsOn(bool value);
    void Toggle();

    eng::Image* icon() const { return _image.Get(); }

  private:
    eng::Ref<eng::Image> _image;
};
