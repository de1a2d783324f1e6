#pragma once
#include <functional>

#include "engine/Components.h"
#include "screens/UIAnimation.h"

class Contour;

// The round HUD's opening and closing: the top panel unfolds, score and laps fade and pop,
// and the board comes in once the panel is open.
class HudAnimation : public UIAnimation {
  public:
    eng::Ref<eng::Widget> panel;       // the top panel; unfolds along its height
    eng::Ref<eng::WidgetGroup> laps;   // the laps widgets, one alpha
    eng::Ref<eng::WidgetGroup> score;  // the score widgets, one alpha
    eng::Ref<Contour> contour;

    void Start() override;

    void Appear();
    void Disappear(std::function<void()> action);
    void Disappear();
    void GameOverScene();

  private:
    void PanelAnimation(UIAEvent e, std::function<void()> action);
    void ScoreAnimation(UIAEvent e);
    void LapsAnimation(UIAEvent e);
};
