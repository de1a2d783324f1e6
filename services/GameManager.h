#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Object.h"

class SoundManager;
class EveryplayScript;

// The app-wide singleton: mode of the next round, sound, recording, analytics, palette.
class GameManager : public eng::Component {
  public:
    enum class GamePlayMode { Classic = 0, Infinity = 1 };

    static GameManager* instance;
    static const std::array<eng::Color, 6> Colors;

    GamePlayMode gameMode = GamePlayMode::Classic;
    SoundManager* soundManager = nullptr;
    // The recording wrapper, on this object.
    EveryplayScript* everyplay = nullptr;
    std::vector<eng::Sprite> sprites;  // orb sprites by exponent, set in the scene

    static eng::Color ColorToNumber(int n);
    static eng::Sprite SpriteForNumber(int n);

    bool StartRecord();
    bool StopRecord();
    void ShowFrontOrBackAds();
    // The ad moments that ask the primary network first and fall back to the secondary one.
    static void ReActivationAd();  // resuming a round; logs when neither has one
    static void FullScreenAd();    // quitting a round, opening the game-over screen
    void AuthenticatingCallBack(bool success, const std::string& uname);

    void AnalyticsScenes(const std::string& name);
    void AnalyticsLevelUp();
    void AnalyticsClickDoubleXP();
    void AnalyticsAdsRequest(const std::string& name);
    void AnalyticsAdsShow(const std::string& name);
    void AnalyticsAdsClick(const std::string& name);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void Init();
};
