#pragma once
#include "engine/Components.h"
#include "engine/Event.h"
#include "screens/AnimateData.h"

class Contour;
class GamePlay;

// The end of a round: its cancel step closes the round and loads "GameOver"; it can also
// offer to go on with six more laps, with a countdown.
class Continue : public eng::Component {
  public:
    eng::Ref<eng::Widget> background;
    eng::Ref<eng::Widget> progressBar;  // carries the CPProgressBar
    eng::Ref<eng::Widget> buttons;
    eng::Ref<eng::Widget> title;
    float duration = 1;
    eng::Ref<Contour> contour;
    eng::Ref<GamePlay> gameplay;
    eng::Event<> cancelled;  // the round is over, however it ended
    eng::Event<> continued;  // the lost round goes on

    void Awake() override;

    void Init();
    void Animate(UIAEvent e);
    void SetGroup(bool value);
    void OnCancel();
    void Disappear();
    void OnContinue();

  private:
    eng::Ref<eng::WidgetGroup> _group;
};
