#include "services/VungleAdsManager.h"

#include <string>

#include "engine/Log.h"

namespace {

// No placement is playable until an ad SDK is built in.
constexpr bool kPlayable = false;

bool Playable(const char* line) {
    eng::Log::Line(std::string(line) + eng::BoolText(kPlayable));
    return kPlayable;
}

}  // namespace

bool VungleAdsManager::IsInterstitialAvailable() {
    return Playable("Vungle interstitial is: ");
}
bool VungleAdsManager::IsRewardVideoAvailable() {
    return Playable("Vungle rewardVideo is: ");
}
bool VungleAdsManager::IsReActiveAdsAvailable() {
    return Playable("Vungle reActiveAds is: ");
}

// Callers check first; a play asked for anyway is not reported as shown.
void VungleAdsManager::PlayInterstitialAd() {
    eng::Log::Line("Vungle interstitial not available");
}
void VungleAdsManager::PlayRewardVideo() {
    eng::Log::Line("Vungle rewardVideo not available");
}
void VungleAdsManager::PlayReActiveAd() {
    eng::Log::Line("Vungle reActiveAds not available");
}
