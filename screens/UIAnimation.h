#pragma once
#include <vector>

#include "engine/Object.h"
#include "screens/AnimateData.h"

// The base of every screen and panel that slides its widget groups in and out.
class UIAnimation : public eng::Component {
  public:
    std::vector<AnimateData> data;

    // Records the groups' home positions (once) and puts them at their waiting places.
    virtual void Init();
    void Enter();
    void Exit();

  protected:
    void Run(UIAEvent e);
};
