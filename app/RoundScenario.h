#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <utility>
#include <vector>

#include "app/Scenario.h"
#include "services/GameManager.h"

namespace eng {
class Engine;
}

// A whole round through the real "GameScene" (and what follows it), driven by taps and
// pauses at set moments.
struct RoundPlan {
    GameManager::GamePlayMode mode = GameManager::GamePlayMode::Classic;
    int32_t level = 0;
    std::optional<BoardNumbers> board;
    std::vector<int> orbs;                          // the preview's numbers, in order
    std::vector<double> taps;                       // game seconds
    std::vector<std::pair<double, double>> pauses;  // open at game time, close after close-open s
    double duration = 60;                           // game seconds from the start of GameScene
    bool ads = true;  // the ad networks fill as their settings say (with a fixed seed), or never
};

// Runs the round in `engine` (which must have no scenes yet) on the data folder in use;
// prints the result as JSON on out. 0 when it ran. afterStep gets the real seconds since
// "GameScene" started, pauses included.
int RunRound(eng::Engine& engine, const RoundPlan& plan, std::ostream& out,
             const std::function<void(double gameTime)>& afterStep);
