#pragma once
#include <string>

#include "engine/Components.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "screens/UIAnimation.h"

class ButtonToggle;
class NewRound;
class Settings;

// The main menu: the two modes, the video switch, the settings panel, the leaderboard and
// the links. It starts the music, brings its widgets in and shows the blurred backdrop.
class Menu : public UIAnimation {
  public:
    eng::ObjectRef blurBG;  // hidden until 1.5 s after the widgets start coming in
    eng::Ref<ButtonToggle> video;
    eng::Template wave;  // a ripple from the title; grows and removes itself
    eng::Ref<eng::Widget> title;
    eng::Ref<Settings> settings;
    eng::Ref<NewRound> newRound;  // asks before a new round replaces the kept one
    float waveInterval = 1.5f;    // seconds of game time between waves

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void OnPlay();
    void OnEndlessMode();
    // Goes on with the kept round in its own mode.
    void OnContinue();
    // The answers to the question a mode button asks while a round is kept.
    void OnNewRoundStart();
    void OnNewRoundBack();
    void OnSettings();
    void OnVideo();
    void OnLeaderboard();
    void OnRate();
    void OnMoreGames();
    void OnFacebook();
    void OnTwitter();
    static void AuthenticatingCallBack(bool success, const std::string& name);

    void Appear();
    // The widgets leave; "GameScene" loads 2 s later.
    void Disappear();
    void LoadGamePlay();
    // A wave at the title's recorded place, drawn just above the backdrop.
    void AddWave();

    eng::Vec3 wavePosition() const { return _wavePosition; }

  private:
    void Open();
    // With a kept round, asks before playing mode and returns true; else false.
    bool AskFirst(int mode);
    void Play(int mode);

    eng::Vec3 _wavePosition;
    float _time = 0;
    eng::TweenHandle _appear;
    eng::Event<const std::string&>::Token _sceneLoaded = 0;
    int _askedMode = 0;
};
