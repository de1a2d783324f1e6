#pragma once
#include <cstdint>

#include "engine/Components.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "services/GameManager.h"

class ComboReward;
class PivotRotation;
class ScorePanel;

// The in-round HUD: follows the launcher's laps and state, and shows what the merge
// cascade earns.
class GameHud : public eng::Component {
  public:
    eng::Template rewardText;    // copied for each floating label
    eng::Template waveTemplate;  // copied for each wave
    eng::Ref<eng::Label> lapsText;
    eng::Ref<ScorePanel> scorePanel;
    eng::Ref<PivotRotation> pivotRotation;
    eng::ObjectRef contour;  // the board outline; pulses at every lap change
    eng::Ref<ComboReward> comboReward;
    eng::Ref<eng::WidgetGroup> pause;  // holds the pause panel

    void Start() override;
    void OnDestroy() override;

    void StateChanged(bool value);
    void LapsChanged(int32_t value);
    void LapsIncreased(int32_t value);
    // A floating label for a match, placed at t's screen point as the main camera sees it.
    void AddRewardLabel(const eng::GameObject* t, int32_t score);
    void OnPause();
    void AddScore(int32_t value);
    void AddCombo(int32_t value);

  private:
    GameManager::GamePlayMode _playMode() const;
    void Pulse(eng::GameObject* o);
    void Flash(eng::Label* l);
    void AddWave();

    eng::Ref<PivotRotation> _wired;  // the launcher the handlers are subscribed to
    eng::Event<bool>::Token _stateToken = 0;
    eng::Event<int32_t>::Token _changedToken = 0;
    eng::Event<int32_t>::Token _increasedToken = 0;
    eng::TweenHandle _flash;  // the laps label's fade from red
};
