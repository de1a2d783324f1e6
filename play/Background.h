#pragma once
#include "engine/Object.h"

class GamePlay;

// The full-screen background behind the board: a tap that no control took is a shot.
class Background : public eng::Component {
  public:
    eng::Ref<GamePlay> gamePlay;

    void Start() override;
};
