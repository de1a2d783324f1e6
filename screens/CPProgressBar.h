#pragma once
#include "engine/Components.h"
#include "engine/Tween.h"

// The continue offer's countdown bar: its image's fill shows the time left.
class CPProgressBar : public eng::Component {
  public:
    float duration = 5;

    void Start() override;

    // The countdown from 1 to 0 on this object, not yet started: the caller picks its time
    // base, delay and completion, then plays it.
    eng::TweenDesc Animate();

  private:
    eng::Ref<eng::Image> _image;
};
