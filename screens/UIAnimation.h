#pragma once
#include <vector>

#include "engine/Object.h"
#include "engine/Tween.h"
#include "screens/AnimateData.h"

// The base of every screen and panel that slides its widget groups in and out.
class UIAnimation : public eng::Component {
  public:
    std::vector<AnimateData> data;

    // Records the groups' home positions (once) and puts them at their waiting places.
    virtual void Init();
    void Enter();
    void Exit();

    // With reduced motion on, a screen's move ends within kCalmSeconds without overshoot;
    // the tween itself keeps its length, so what waits for it comes at the same moment.
    static constexpr double kCalmSeconds = 0.3;
    static void Calm(eng::TweenDesc& t);

  protected:
    void Run(UIAEvent e);
};
