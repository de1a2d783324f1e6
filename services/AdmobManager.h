#pragma once
#include "engine/Object.h"

// The primary ad network's wrapper, one per app run. No ad SDK is built into the app yet, so
// no slot ever has an ad loaded: every query says so in its line and answers false, and
// every show writes the slot's "not available" line.
class AdmobManager : public eng::Component {
  public:
    static AdmobManager* instance;

    void Awake() override;
    void OnDestroy() override;

    bool IsOnlyVideoAvailable() const;
    bool IsInterstitialAvailable() const;
    bool IsReActiveAdsAvailable() const;
    bool IsRewardVideoAvailable() const;
    void ShowOnlyVideo();
    void ShowInterstitial();
    void ShowReActiveAds();
    void ShowRewardVideo();
};
