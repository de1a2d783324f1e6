#include "services/AdmobManager.h"

#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"

AdmobManager* AdmobManager::instance = nullptr;

namespace {

// No slot has an ad until an ad SDK is built in.
constexpr bool kLoaded = false;

bool Ready(const char* line) {
    eng::Log::Line(std::string(line) + eng::BoolText(kLoaded));
    return kLoaded;
}

}  // namespace

void AdmobManager::Awake() {
    if (instance && instance != this) {
        gameObject().engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    gameObject().engine().DontDestroyOnLoad(&gameObject());
}

void AdmobManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

bool AdmobManager::IsOnlyVideoAvailable() const {
    return Ready("Ready to show admob OnlyVideo :");
}
bool AdmobManager::IsInterstitialAvailable() const {
    return Ready("Ready to show admob Interstitial :");
}
bool AdmobManager::IsReActiveAdsAvailable() const {
    return Ready("Ready to show admob ReActive :");
}
bool AdmobManager::IsRewardVideoAvailable() const {
    return Ready("Ready to show admob RewardVideo: ");
}

void AdmobManager::ShowOnlyVideo() {
    if (!IsOnlyVideoAvailable()) eng::Log::Line("Admob only video not available");
}
void AdmobManager::ShowInterstitial() {
    if (!IsInterstitialAvailable()) eng::Log::Line("Admob interstitial not available");
}
void AdmobManager::ShowReActiveAds() {
    if (!IsReActiveAdsAvailable()) eng::Log::Line("Admob reActive not available");
}
void AdmobManager::ShowRewardVideo() {
    if (!IsRewardVideoAvailable()) eng::Log::Line("Admob RewardVideo not available");
}
