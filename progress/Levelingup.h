#pragma once
#include "screens/UIAnimation.h"

// The help panel about levels.
class Levelingup : public UIAnimation {
  public:
    void Init() override;
    void OnClose();
};
