#pragma once
#include "engine/Components.h"
#include "engine/Tween.h"

// A shine that sweeps across its button, upper left to lower right, once every delay + 1 s.
class Glimmer : public eng::Component {
  public:
    eng::Template glimmerTemplate;
    float delay = 1.2f;  // seconds between sweeps

    // Makes the shine behind the button's other children and starts the sweeps.
    void Start() override;

    bool animate() const { return _animate; }
    // On: the sweeps start again from the first corner. Off: the running one stops.
    void animate(bool value);
    // (-w, h/2) x mult from the button's centre, for its own layout size w x h.
    eng::Vec3 GetPostion(float mult) const;

    eng::GameObject* glimmer() const { return _glimmer.Get(); }

  private:
    void Animate();

    eng::ObjectRef _glimmer;
    eng::Ref<eng::Widget> _rt;
    eng::TweenHandle _id;
    bool _animate = false;
};
