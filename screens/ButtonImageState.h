#pragma once
#include "engine/Components.h"

// The pictures of a selectable control for its states.
struct SpriteState {
    eng::Sprite highlighted;
    eng::Sprite pressed;
    eng::Sprite disabled;
};

// Swaps a picture with a toggle's state: the highlighted picture while on, the disabled one
// while off. The scene binds StateChanged to the toggle's change notification.
class ButtonImageState : public eng::Component {
  public:
    SpriteState states;
    eng::Ref<eng::Image> image;

    void StateChanged(bool isOn);
};
