#pragma once

namespace eng {

// Settle: ease-out-sine over the first `period` of the time (the whole when 0), then at rest,
// so a move can end early while whatever waits for the tween still comes on time.
enum class Ease {
    Linear,
    OutSine,
    OutBack,
    InBack,
    OutElastic,
    InOutElastic,
    InOutExpo,
    Spring,
    Settle
};

// t in [0, 1]; exact 0 and 1 at the ends. overshoot scales the back curves'
// 1.70158 and the elastic amplitude; period 0 takes the curve's default
// (0.3 for out-elastic, 0.45 for in-out-elastic).
float Evaluate(Ease e, float t, float overshoot = 1, float period = 0);

}  // namespace eng
