#pragma once
#include "engine/Components.h"

// A settings row's on/off switch: a knob that sits right and lit while on, left and dim
// while off.
class OptionSwitch : public eng::Component {
  public:
    bool isOn = false;
    eng::Ref<eng::Image> track;
    eng::Ref<eng::Image> knob;
    eng::Color onColor, offColor;
    float travel = 40;  // canvas px from the middle to either end

    void IsOn(bool value);
    void Toggle() { IsOn(!isOn); }
};
