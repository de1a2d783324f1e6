#pragma once
#include "app/BoardScene.h"
#include "engine/Engine.h"

class Continue;
class HudAnimation;
class Pause;
class RoundInput;
class ReplayRecorder;
class RoundKeeper;

// "GameScene": the board scene with its HUD, the pause and continue panels and the keys.
struct GameScene {
    BoardScene board;
    HudAnimation* hudAnimation = nullptr;
    Pause* pause = nullptr;
    Continue* continuePanel = nullptr;
    eng::Button* pauseButton = nullptr;
    eng::Button* resumeButton = nullptr;
    eng::Button* quitButton = nullptr;
    eng::Label* lapsText = nullptr;
    RoundInput* input = nullptr;
    RoundKeeper* keeper = nullptr;
    ReplayRecorder* recorder = nullptr;
};

GameScene BuildGameScene(eng::Engine& e);

// Esc, P, gamepad Start, the pause button, a lost window focus and an unplugged gamepad open
// the pause panel during a round; Esc, P and Start close it.
class RoundInput : public eng::Component {
  public:
    eng::Ref<GameHud> hud;
    eng::Ref<Pause> pause;
    eng::Ref<GamePlay> gamePlay;

    void Start() override;
    void OnDestroy() override;

    bool ended() const { return _ended; }
    bool paused() const;
    // Opens the pause panel unless it is open or the round is on its way out.
    void OpenPause();
    void TogglePause();
    void FocusChanged(bool focused);

  private:
    // The round has ended or the player quit: the scene is on its way out.
    bool leaving() const;

    bool _ended = false;
    uint64_t _pauseToken = 0, _focusToken = 0, _padToken = 0, _endToken = 0;
};
