#pragma once
#include "engine/Object.h"

// The secondary ad network's wrapper; its operations are class-level. No ad SDK is built into
// the app yet, so no placement is ever playable: every query says so in its line and answers
// false, and a play asked for anyway writes one line and plays nothing.
class VungleAdsManager : public eng::Component {
  public:
    static bool IsInterstitialAvailable();
    static bool IsRewardVideoAvailable();
    static bool IsReActiveAdsAvailable();
    static void PlayInterstitialAd();
    static void PlayRewardVideo();
    static void PlayReActiveAd();
};
