#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "sdk/PlacementAds.h"

// The secondary ad network's wrapper; its operations are class-level. One instance starts the
// network, passes on the app's pause and resume, and lives for the whole run, so that its
// handlers are registered once.
class VungleAdsManager : public eng::Component {
  public:
    static VungleAdsManager* instance;

    // Placement id -> false, in the order interstitial, reward, re-activation; only the keys
    // are used, and in that order, so a list keeps it.
    std::vector<std::pair<std::string, bool>> placements;
    std::vector<std::string> array;  // the keys of placements, handed to the network

    VungleAdsManager();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static bool IsInterstitialAvailable();
    static bool IsRewardVideoAvailable();
    static bool RewardVideoPlayable();  // the same answer, without its log line
    static bool IsReActiveAdsAvailable();
    // Callers check first: these play whatever the network says.
    static void PlayInterstitialAd();
    static void PlayRewardVideo();
    static void PlayReActiveAd();
    static void LoadAd(const std::string& placementID);

    static void OnInit();
    static void OnAdStart(const std::string& placementID);
    static void OnAdFinished(const sdk::AdFinished& args);
    static void OnAdAvailableChanged(const std::string& placementID, bool playable);
    static void OnLogEvent(const std::string& message);

    // The app lost (true) or got back (false) the window's focus.
    void OnApplicationPause(bool paused);

  private:
    uint64_t _focusToken = 0;
};
