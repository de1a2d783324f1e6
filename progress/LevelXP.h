#pragma once
#include <cstdint>
#include <deque>

#include "engine/Components.h"
#include "engine/Tween.h"

// The level label and the experience bar, and the awards that fill it.
class LevelXP : public eng::Component {
  public:
    eng::Ref<eng::Label> text;
    eng::Ref<eng::Widget> bar;  // its horizontal scale is the fill
    float speed = 4;            // seconds for a whole bar
    eng::Template levelupParticle;
    eng::ObjectRef particlePosition;

    void Start() override;
    // An award still filling when the screen goes is written at once, so no experience is lost.
    void OnDestroy() override;

    // Awards value experience. An award that starts while another fills the bar waits
    // for it and then starts from the stored experience, so awards always add up.
    virtual void Progress(int32_t value);
    void UpdateText();
    void UpdateBar(float x);
    void LevelUp();
    void Particle();

    bool busy() const { return _running; }
    // Writes an award straight into the store, without the bar.
    static void WriteAtOnce(int32_t value);

  private:
    void Run(int32_t value);
    void Completed();
    void Finished();
    float Fill() const;

    bool _running = false;
    std::deque<int32_t> _queue;
    // The award filling the bar, fixed when it started.
    int32_t _cur = 0;
    float _scale = 0;
    int32_t _mod = 0;
    float _fill = 0;  // the fill when no bar is set
    eng::TweenHandle _tween;
};
