#pragma once
#include "engine/Components.h"
#include "screens/UIAnimation.h"

// The menu's question before a new round replaces the kept one: start anyway, or go back.
class NewRound : public UIAnimation {
  public:
    void Start() override;
    void Init() override;
    void Close();
    bool open() const;

  private:
    void Group(bool value);

    eng::Ref<eng::WidgetGroup> _group;
};
