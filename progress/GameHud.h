#pragma once
#include <cstdint>

#include "engine/Object.h"

class ScorePanel;

// The in-round HUD; here what the merge cascade calls on it.
class GameHud : public eng::Component {
  public:
    eng::Template rewardText;  // copied for each floating label
    eng::Ref<ScorePanel> scorePanel;

    // A floating label for a match, placed at t's screen point as the main camera sees it.
    void AddRewardLabel(const eng::GameObject* t, int32_t score);
};
