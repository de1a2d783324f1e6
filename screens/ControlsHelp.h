#pragma once
#include "engine/Components.h"

// The controls of the input in use (mouse, keyboard or gamepad), kept up to date as the
// player changes hands.
class ControlsHelp : public eng::Component {
  public:
    eng::Ref<eng::Label> heading;
    eng::Ref<eng::Label> keys;     // one control a line
    eng::Ref<eng::Label> actions;  // what each does, line for line

    void Start() override;
    void Update() override;

    struct Lines {
        const char* heading;
        const char* keys;
        const char* actions;
    };
    static Lines For(eng::InputDevice d);

  private:
    void Show(eng::InputDevice d);
    eng::InputDevice _shown = eng::InputDevice::Pointer;
};
