#pragma once
#include <array>
#include <functional>
#include <string>

#include "engine/Components.h"
#include "engine/Event.h"
#include "screens/AnimateData.h"
#include "screens/UIAnimation.h"

class LevelXP;

// The game-over screen: records the round, shows the scores, awards the experience and
// leads to the next round or the menu.
class GameOver : public UIAnimation {
  public:
    eng::Ref<eng::Widget> panel;            // unfolds vertically
    eng::Ref<eng::WidgetGroup> levelingUp;  // the help panel about levels
    AnimateData level;                      // the level section, apart from data
    eng::Ref<eng::WidgetGroup> scoreGroup;
    eng::Ref<LevelXP> levelXP;
    eng::Ref<eng::Label> xpButtonText;
    eng::Ref<eng::Image> doubleXP;
    // [0]: a rewarded video is ready; [1]: none is.
    std::array<eng::Sprite, 2> doubleXPSprites;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void OnRestart();
    void OnMenu();
    void OnDoubleXP();
    void OnQuestion();
    void OnLeaderboard();
    void OnRate();
    void OnFacebook();
    void OnTwitter();
    static void AuthenticatingCallBack(bool success, const std::string& name);

    // One more award of twice the round's score; the rewarded videos call it.
    void DoubleXP();
    // The screen closes; step runs when the panel has folded.
    void Disappear(std::function<void()> step);
    // The round's award has gone to the experience bar (it may still be filling).
    bool awarded() const { return _awarded; }

  private:
    void Open();
    void SetDoubleXPPicture();
    eng::Label* LabelAt(const std::string& path) const;

    eng::Event<const std::string&>::Token _sceneLoaded = 0;
    bool _awarded = false;
    int _videoReady = -1;  // which networks had a rewarded video when last asked aloud
};
