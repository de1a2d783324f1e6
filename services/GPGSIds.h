#pragma once
#include <string>

#include "services/Constants.h"

// Ids issued by the game-services console; their values are settings of the configuration.
struct GPGSIds {
    static const std::string& leaderboard_high_score() {
        return Constants::GPGS_LEADERBOARD_HIGH_SCORE();
    }
};
