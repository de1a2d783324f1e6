#pragma once
#include <cstdint>

#include "engine/Components.h"
#include "engine/Object.h"
#include "engine/Tween.h"

class ScorePanel;

// The combo bar under the multiplier: its object's horizontal scale is the fill. While the
// launcher turns it runs down, one step of multiplier per full bar.
class ComboBar : public eng::Component {
  public:
    void Awake() override;

    bool animate() const { return _animate; }
    void animate(bool a);
    int32_t combo() const;
    void combo(int32_t c);

    void SetColor(int32_t value);
    void UpdateScale();

  private:
    void Run();
    void Stop();

    eng::Ref<eng::Image> _image;
    eng::Ref<ScorePanel> _scorePanel;
    bool _animate = false;
    eng::TweenHandle _run;
};
