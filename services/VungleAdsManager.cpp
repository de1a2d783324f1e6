/*
 * Runs the secondary ad network: an instance starts it with the list of distinct placement ids and
 * registers the static handlers, and static calls then query, play and load placements. When an ad
 * ends, OnAdFinished picks the follow-up by placement: an interstitial from AdmobManager, a
 * reload, or the doubled XP on the game-over screen. The network object may be absent, so each use
 * of it is guarded and availability then reads as false. The constructor copies the ids out of
 * Constants, so the configuration must be loaded before an instance is built.
 */
#include "services/VungleAdsManager.h"

#include <algorithm>
#include <string>

#include "engine/AppWide.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "screens/GameOver.h"
#include "services/AdNumber.h"
#include "services/AdmobManager.h"
#include "services/Constants.h"
#include "services/GameManager.h"

VungleAdsManager* VungleAdsManager::instance = nullptr;

namespace {

// An absent network counts as not playable. Each call writes a log line, so code that asks often
// should use RewardVideoPlayable for the reward placement.
bool Playable(const char* line, const std::string& placementID) {
    sdk::PlacementAds* sdk = sdk::PlacementAds::Instance();
    const bool playable = sdk && sdk->IsAdvertAvailable(placementID);
    eng::Log::Line(std::string(line) + eng::BoolText(playable));
    return playable;
}

// The show is reported to analytics on every call, without asking whether the ad really ran. The
// count therefore relies on callers having checked availability.
void Play(const std::string& placementID, const std::string& analyticsName) {
    if (sdk::PlacementAds* sdk = sdk::PlacementAds::Instance()) sdk->PlayAd(placementID);
    if (GameManager::instance) GameManager::instance->AnalyticsAdsShow(analyticsName);
}

}  // namespace

// The configuration may give two placements the same id. The first occurrence wins and the order
// is kept, so ids A, B, A become the entries A, B and the network gets each id once.
VungleAdsManager::VungleAdsManager() {
    for (const std::string* id :
         {&Constants::Vungle_Interstitial_ID(), &Constants::Vungle_Reward_ID(),
          &Constants::Vungle_ReActivity_Id()})
        if (std::none_of(placements.begin(), placements.end(),
                         [&](const auto& p) { return p.first == *id; }))
            placements.emplace_back(*id, false);
}

void VungleAdsManager::Awake() {
    eng::KeepFirstInstance(instance, this);
}

void VungleAdsManager::OnDestroy() {
    // An instance that is not the registered one can be destroyed as well, and it must not clear
    // the pointer to the one in use.
    if (instance == this) instance = nullptr;
    gameObject().engine().focusChanged.Unsubscribe(_focusToken);
}

void VungleAdsManager::Start() {
    // Rebuilt from empty, so that the list holds each key once even if it was filled before.
    array.clear();
    for (const auto& p : placements) array.push_back(p.first);
    eng::Engine& e = gameObject().engine();
    const eng::Ref<VungleAdsManager> self(this);
    // Gaining focus means the pause is over, hence the negation: focused true arrives as paused
    // false and leads to OnResume.
    _focusToken = e.focusChanged.Subscribe(
        [self](bool focused) { self->OnApplicationPause(!focused); }, gameObject().ref());
    sdk::PlacementAds* sdk = sdk::PlacementAds::Instance();
    // The focus handler is already registered at this point. That is harmless without a network,
    // because OnApplicationPause looks the network up again on each change.
    if (!sdk) return;
    sdk->Init(Constants::Vungle_APP_ID(), array);
    // Once per run: one finished rewarded placement grants one reward.
    const eng::ObjectRef owner = gameObject().ref();
    // The handlers are static and use no instance members; owner is what ties each subscription to
    // this object.
    sdk->onInitialized.Subscribe(&VungleAdsManager::OnInit, owner);
    sdk->onAdStart.Subscribe(&VungleAdsManager::OnAdStart, owner);
    sdk->onAdFinished.Subscribe(&VungleAdsManager::OnAdFinished, owner);
    sdk->onAdPlayableChanged.Subscribe(&VungleAdsManager::OnAdAvailableChanged, owner);
    sdk->onLog.Subscribe(&VungleAdsManager::OnLogEvent, owner);
}

void VungleAdsManager::OnApplicationPause(bool paused) {
    sdk::PlacementAds* sdk = sdk::PlacementAds::Instance();
    if (!sdk) return;
    if (paused)
        sdk->OnPause();
    else
        sdk->OnResume();
}

bool VungleAdsManager::IsInterstitialAvailable() {
    return Playable("Vungle interstitial is: ", Constants::Vungle_Interstitial_ID());
}
bool VungleAdsManager::IsRewardVideoAvailable() {
    return Playable("Vungle rewardVideo is: ", Constants::Vungle_Reward_ID());
}
bool VungleAdsManager::RewardVideoPlayable() {
    sdk::PlacementAds* sdk = sdk::PlacementAds::Instance();
    return sdk && sdk->IsAdvertAvailable(Constants::Vungle_Reward_ID());
}
bool VungleAdsManager::IsReActiveAdsAvailable() {
    return Playable("Vungle reActiveAds is: ", Constants::Vungle_ReActivity_Id());
}

void VungleAdsManager::PlayInterstitialAd() {
    Play(Constants::Vungle_Interstitial_ID(), "Vungle_Interstitial");
}
void VungleAdsManager::PlayRewardVideo() {
    Play(Constants::Vungle_Reward_ID(), "Vungle_RewardVideoAds");
}
void VungleAdsManager::PlayReActiveAd() {
    Play(Constants::Vungle_ReActivity_Id(), "Vungle_ReActiveAds");
}

void VungleAdsManager::LoadAd(const std::string& placementID) {
    if (sdk::PlacementAds* sdk = sdk::PlacementAds::Instance()) sdk->LoadAd(placementID);
}

// --- handlers --------------------------------------------------------------------------------

void VungleAdsManager::OnInit() {
    eng::Log::Line("Vungle init succes");
}

void VungleAdsManager::OnAdStart(const std::string& placementID) {
    eng::Log::Line("Vungle start play video" + placementID);
}

void VungleAdsManager::OnAdAvailableChanged(const std::string& placementID, bool playable) {
    eng::Log::Line("Vungle status" + placementID + " change :" + eng::BoolText(playable));
}

void VungleAdsManager::OnLogEvent(const std::string&) {
    eng::Log::Line("Vungle log event");
}

// The placement tests are separate ifs, not an else chain. If the configuration gives two
// placements the same id, one finished ad runs the follow-ups of both.
void VungleAdsManager::OnAdFinished(const sdk::AdFinished& a) {
    eng::Log::Line("Vungle play finish " + a.placementId +
                   " == " + eng::BoolText(a.isCompletedView) + " == " + AdNumber(a.timeWatched) +
                   " == " + eng::BoolText(a.wasCallToActionClicked));
    // A finished interstitial is followed by one from the primary network when that has one ready.
    // The null test comes first, as the manager may not exist.
    if (a.placementId == Constants::Vungle_Interstitial_ID())
        if (AdmobManager* admob = AdmobManager::instance; admob && admob->IsInterstitialAvailable())
            admob->ShowInterstitial();
    // The ad just shown is used up, so the next one is requested at once, ready for a later
    // resume.
    if (a.placementId == Constants::Vungle_ReActivity_Id())
        LoadAd(Constants::Vungle_ReActivity_Id());
    if (a.placementId == Constants::Vungle_Reward_ID()) {
        // The reward does not hang on the completed-view flag: the placement is watched through.
        if (!eng::Engine::HasCurrent()) return;
        // The reward goes to the game-over screen that is present when the ad ends. With no such
        // screen, neither the doubling nor the reload takes place.
        if (GameOver* screen = eng::Engine::Current().FindComponent<GameOver>()) {
            screen->DoubleXP();
            LoadAd(Constants::Vungle_Reward_ID());
        }
    }
}
