#pragma once
#include <string>

// Ids issued by the game-services console.
struct GPGSIds {
    static inline const std::string leaderboard_high_score = "RINGMERGEHIGHSCORE";
};
