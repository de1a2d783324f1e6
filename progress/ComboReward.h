#pragma once
#include <cstdint>

#include "engine/Components.h"
#include "engine/Math.h"
#include "engine/Object.h"

// The laps-won label: pops up, stays a while and shrinks back to rest.
class ComboReward : public eng::Component {
  public:
    float wait = 1;  // seconds at full size

    void Awake() override;

    int32_t laps() const { return _laps; }
    // Shows a new increase; the one already on show, or none, is ignored.
    void laps(int32_t v);
    void SetValue(int32_t value);

  private:
    eng::Vec3 _startScale{1, 1, 1};
    eng::Ref<eng::Label> _text;
    int32_t _laps = 0;  // the increase on show; 0 at rest
};
