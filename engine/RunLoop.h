#pragma once
// How a run drives the engine's steps: the one place where the desktop and the browser
// differ in shape (a loop that owns the thread against a callback per browser frame).
#include <functional>

namespace eng {

class Engine;

// Called after every step; false ends the run.
using AfterStep = std::function<bool()>;

// Steps of exactly dt, as fast as the platform allows, until frames steps (frames < 0: no
// limit), a quit request or after says stop. Rendering and results do not depend on the
// machine's speed. In a browser, as many steps run per browser frame as keep the page
// responsive, and the call never returns: the caller's objects live on with the page.
void RunExactSteps(Engine& e, double dt, long frames, const AfterStep& after);

// Real-time frames paced to the display until a quit request or after says stop. The game
// itself still moves in exact steps of kRealTimeStep, as many as the frame's time holds (times
// the engine's stepsPerStep), so a round plays alike at any frame rate and as a headless run.
void RunRealTime(Engine& e, const AfterStep& after);

inline constexpr double kRealTimeStep = 1.0 / 64;

// Splits frame times into whole steps; what is left over counts towards the next frame.
class StepSplitter {
  public:
    // Steps due after a frame of wallDt seconds (clamped, so a stall does not jump the game).
    int Take(double wallDt, int speed = 1);

  private:
    double carry_ = 0;  // in steps
};

// One real-time frame: the steps due, the last one drawn; a frame due none is drawn again.
// False once after says stop.
bool RunFrame(Engine& e, StepSplitter& steps, double wallDt, const AfterStep& after);

// The real-time frame at which modules start loading in the background: once the menu has
// settled, about three seconds in. A load holds the dynamic loader's lock, which the main
// thread waits for whenever the graphics driver makes a shader for something drawn the first
// time, as the menu's first frames do (a 50 ms frame), and the gamepad scan of the second.
inline constexpr long kBackgroundLoadsAt = 180;

}  // namespace eng
