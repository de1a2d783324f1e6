/*
 * Loads, shows and replaces the ads of five slots and turns their SDK events into log lines,
 * analytics reports and the player's reward. Start initializes the SDK, subscribes to the rewarded
 * video and makes the first request for each slot. The full-screen slots get a new ad object per
 * request, with handlers attached before loading, while the rewarded video is one shared object
 * that is reloaded. Each full-screen or rewarded show call ends by requesting the next ad, whether
 * or not one was shown. Most handlers only log; the exceptions report a shown ad, chain to the
 * interstitial, double the XP or reload the rewarded video.
 */
#include "services/AdmobManager.h"

#include <string>

#include "engine/AppWide.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "screens/GameOver.h"
#include "services/AdNumber.h"
#include "services/Constants.h"
#include "services/GameManager.h"

AdmobManager* AdmobManager::instance = nullptr;

namespace {

// An empty slot counts as not loaded, so callers may use the pointer once this returns true. Each
// call writes a log line, so it isn't meant for polling.
bool Ready(const char* line, const std::shared_ptr<sdk::InterstitialAd>& ad) {
    const bool loaded = ad && ad->IsLoaded();
    eng::Log::Line(std::string(line) + eng::BoolText(loaded));
    return loaded;
}

// Without a GameManager the report is dropped, not queued.
void ReportShown(const std::string& name) {
    if (GameManager::instance) GameManager::instance->AnalyticsAdsShow(name);
}

}  // namespace

void AdmobManager::Awake() {
    eng::KeepFirstInstance(instance, this);
}

void AdmobManager::OnDestroy() {
    // The test keeps a second component, destroyed while another one is registered, from clearing
    // the pointer to the registered one.
    if (instance == this) instance = nullptr;
}

// Without an SDK nothing is subscribed or requested: the slots stay empty, the availability checks
// answer false and the show calls only log.
void AdmobManager::Start() {
    sdk::MobileAds* sdk = sdk::MobileAds::Instance();
    if (!sdk) return;
    sdk->Initialize(Constants::AdMob_Android_ID());
    rewardBasedVideo = &sdk->SharedRewardedVideo();
    // Once per run: one watched video grants one reward.
    const eng::ObjectRef owner = gameObject().ref();
    const eng::Ref<AdmobManager> self(this);
    // The shared object outlives each single load, so a subscription per request would pile up:
    // after three requests one watched video would call DoubleXP three times.
    sdk::RewardedVideo& v = *rewardBasedVideo;
    v.loaded.Subscribe([self] { self->HandleRewardBasedVideoLoaded(); }, owner);
    v.failedToLoad.Subscribe(
        [self](const std::string& m) { self->HandleRewardBasedVideoFailedToLoad(m); }, owner);
    v.opening.Subscribe([self] { self->HandleRewardBasedVideoOpened(); }, owner);
    v.started.Subscribe([self] { self->HandleRewardBasedVideoStarted(); }, owner);
    v.rewarded.Subscribe([self](const sdk::Reward& r) { self->HandleRewardBasedVideoRewarded(r); },
                         owner);
    v.closed.Subscribe([self] { self->HandleRewardBasedVideoClosed(); }, owner);
    v.leavingApplication.Subscribe([self] { self->HandleRewardBasedVideoLeftApplication(); },
                                   owner);

    // Requests follow the subscriptions, so an event that a load raises at once still finds its
    // handler.
    RequestOnlyVideoAd();
    RequestInterstitial();
    ReQuestReActiveAds();
    RequestBanner();
    RequestRewardVideo();
}

// --- requests ------------------------------------------------------------------------------

void AdmobManager::Register(sdk::AdEvents& events, const Handlers& h) {
    const eng::ObjectRef owner = gameObject().ref();
    const eng::Ref<AdmobManager> self(this);
    // The init-capture copies the member pointer, so `h` may be a temporary that is gone when the
    // event fires. All five pointers must be set, since none is tested before its call.
    events.loaded.Subscribe([self, f = h.loaded] { (self.Get()->*f)(); }, owner);
    events.failedToLoad.Subscribe(
        [self, f = h.failed](const std::string& m) { (self.Get()->*f)(m); }, owner);
    events.opening.Subscribe([self, f = h.opened] { (self.Get()->*f)(); }, owner);
    events.closed.Subscribe([self, f = h.closed] { (self.Get()->*f)(); }, owner);
    events.leavingApplication.Subscribe([self, f = h.left] { (self.Get()->*f)(); }, owner);
}

// Returns the new ad while it is still loading, or null without an SDK; the caller stores either
// one in its slot, so a null empties it.
std::shared_ptr<sdk::InterstitialAd> AdmobManager::RequestFullScreen(std::string& idField,
                                                                     const std::string& unitId,
                                                                     const Handlers& h) {
    // Recorded before the SDK test, so the field names the wanted unit even when no ad could be
    // made.
    idField = unitId;
    sdk::MobileAds* sdk = sdk::MobileAds::Instance();
    if (!sdk) return nullptr;
    // The ad it replaces may still be on screen; it reports to its own handlers.
    std::shared_ptr<sdk::InterstitialAd> ad = sdk->NewInterstitial(idField);
    // Handlers go on before LoadAd, or a load that finishes or fails at once would go unheard.
    Register(ad->events, h);
    ad->LoadAd();
    return ad;
}

void AdmobManager::RequestOnlyVideoAd() {
    // The braces fill Handlers by position: loaded, failed, opened, closed, left. All but `failed`
    // have the same type, so two swapped entries still compile and only show up as wrong events at
    // run time.
    onlyVideo = RequestFullScreen(
        only_video_ID, Constants::AdMob_Android_Only_Video_ID(),
        {&AdmobManager::HandleOnlyVideoOnAdLoaded, &AdmobManager::HandleOnlyVideoOnAdFailedToLoad,
         &AdmobManager::HandleOnlyVideoOnAdOpened, &AdmobManager::HandleOnlyVideoAdClosed,
         &AdmobManager::HandleOnlyVideoAdLeftApplication});
}

void AdmobManager::RequestInterstitial() {
    interstitial = RequestFullScreen(
        interstitialID, Constants::AdMob_Android_Interstitial_ID(),
        {&AdmobManager::HandleInterstitialOnAdLoaded,
         &AdmobManager::HandleInterstitialOnAdFailedToLoad,
         &AdmobManager::HandleInterstitialOnAdOpened, &AdmobManager::HandleInterstitialAdClosed,
         &AdmobManager::HandleInterstitialAdLeftApplication});
}

void AdmobManager::ReQuestReActiveAds() {
    reActiveAds = RequestFullScreen(
        reActiveID, Constants::AdMob_Android_ReActive_ID(),
        {&AdmobManager::HandleReActiveOnAdLoaded, &AdmobManager::HandleReActiveOnAdFailedToLoad,
         &AdmobManager::HandleReActiveOnAdOpened, &AdmobManager::HandleReActiveAdClosed,
         &AdmobManager::HandleReActiveAdLeftApplication});
}

void AdmobManager::RequestBanner() {
    bannerID = Constants::AdMob_Android_Banner_ID();
    sdk::MobileAds* sdk = sdk::MobileAds::Instance();
    if (!sdk) return;
    // Unlike the full-screen slots, a missing SDK returns before this line and leaves the earlier
    // banner in place.
    bannerView = sdk->NewBanner(bannerID, sdk::AdPosition::Bottom);
    Register(bannerView->events,
             {&AdmobManager::HandleOnAdLoaded, &AdmobManager::HandleOnAdFailedToLoad,
              &AdmobManager::HandleOnAdOpened, &AdmobManager::HandleOnAdClosed,
              &AdmobManager::HandleOnAdLeftApplication});
    bannerView->LoadAd();
}

// Reached from Start, after each show call and after each close. The pointer is null until Start
// has found an SDK, and then only the id is recorded.
void AdmobManager::RequestRewardVideo() {
    rewardVideoID = Constants::AdMob_Android_Reward_ID();
    if (rewardBasedVideo) rewardBasedVideo->LoadAd(rewardVideoID);
}

// --- availability and showing ----------------------------------------------------------------

bool AdmobManager::IsOnlyVideoAvailable() const {
    return Ready("Ready to show admob OnlyVideo :", onlyVideo);
}
bool AdmobManager::IsInterstitialAvailable() const {
    return Ready("Ready to show admob Interstitial :", interstitial);
}
bool AdmobManager::IsReActiveAdsAvailable() const {
    return Ready("Ready to show admob ReActive :", reActiveAds);
}
// The rewarded video has its own check because it is a raw pointer to the SDK's object, not one of
// the shared_ptr slots that Ready takes.
bool AdmobManager::RewardVideoLoaded() const {
    return rewardBasedVideo && rewardBasedVideo->IsLoaded();
}
bool AdmobManager::IsRewardVideoAvailable() const {
    const bool loaded = RewardVideoLoaded();
    eng::Log::Line(std::string("Ready to show admob RewardVideo: ") + eng::BoolText(loaded));
    return loaded;
}

// After the show, the slot holds the next ad, so the availability check answers for that one and
// is false until it has loaded. The ad on screen still reports its closing through its own
// subscriptions.
void AdmobManager::ShowOnlyVideo() {
    if (IsOnlyVideoAvailable())
        onlyVideo->Show();
    else
        eng::Log::Line("Admob only video not available");
    // Runs in the failing case too, which gives a slot whose last load failed another try.
    RequestOnlyVideoAd();
}

void AdmobManager::ShowInterstitial() {
    if (IsInterstitialAvailable())
        interstitial->Show();
    else
        eng::Log::Line("Admob interstitial not available");
    RequestInterstitial();
}

void AdmobManager::ShowReActiveAds() {
    if (IsReActiveAdsAvailable())
        reActiveAds->Show();
    else
        eng::Log::Line("Admob reActive not available");
    ReQuestReActiveAds();
}

void AdmobManager::ShowRewardVideo() {
    if (IsRewardVideoAvailable())
        rewardBasedVideo->Show();
    else
        eng::Log::Line("Admob RewardVideo not available");
    // Loads into the same object that was just shown, so no slot is swapped here;
    // HandleRewardBasedVideoClosed requests once more when the video ends.
    RequestRewardVideo();
}

void AdmobManager::ShowBanner() {
    // Null until RequestBanner has run with an SDK present; a call before that does nothing.
    if (bannerView) bannerView->Show();
}

void AdmobManager::HideBanner() {
    if (bannerView) bannerView->Hide();
}

// --- handlers --------------------------------------------------------------------------------

void AdmobManager::HandleOnAdLoaded() {
    eng::Log::Line("HandleOnAdLoaded event received");
}
void AdmobManager::HandleOnAdFailedToLoad(const std::string& message) {
    // The banner's log texts differ from its method names: look for HandleFailedToReceivedAd, not
    // HandleOnAdFailedToLoad.
    eng::Log::Line("HandleFailedToReceivedAd event received with message:" + message);
}
void AdmobManager::HandleOnAdOpened() {
    eng::Log::Line("HandleAdOpened event received");
}
void AdmobManager::HandleOnAdClosed() {
    eng::Log::Line("HandleAdClosed event received");
}
void AdmobManager::HandleOnAdLeftApplication() {
    eng::Log::Line("HandleAdLeftApplication event received");
}

void AdmobManager::HandleOnlyVideoOnAdLoaded() {
    eng::Log::Line("HandleOnlyVideoOnAdLoaded event received");
}
void AdmobManager::HandleOnlyVideoOnAdFailedToLoad(const std::string& message) {
    // No retry here; the next ShowOnlyVideo requests again. The other slots' failure handlers also
    // just log.
    eng::Log::Line("HandleOnlyVideoOnAdFailedToLoad event received with message:" + message);
}
void AdmobManager::HandleOnlyVideoOnAdOpened() {
    eng::Log::Line("HandleOnlyVideoOnAdOpened event received");
}
void AdmobManager::HandleOnlyVideoAdClosed() {
    eng::Log::Line("HandleOnlyVideoAdClosed event received");
    // Counted on closing, as for the re-activation ad; the interstitial is counted on opening.
    ReportShown("OnlyVideoAds");
    // Checked first because ShowInterstitial requests a new ad even when it has none to show,
    // which would replace one still loading. When it does show, the interstitial adds its own
    // report, so one video can lead to two.
    if (IsInterstitialAvailable()) ShowInterstitial();
}
void AdmobManager::HandleOnlyVideoAdLeftApplication() {
    eng::Log::Line("HandleOnlyVideoAdLeftApplication event received");
}

void AdmobManager::HandleInterstitialOnAdLoaded() {
    eng::Log::Line("HandleInterstitialOnAdLoaded event received");
}
void AdmobManager::HandleInterstitialOnAdFailedToLoad(const std::string& message) {
    eng::Log::Line("HandleInterstitialOnAdFailedToLoad event received with message:" + message);
}
void AdmobManager::HandleInterstitialOnAdOpened() {
    eng::Log::Line("HandleInterstitialOnAdOpened event received");
    // Reported here and not on closing, so an interstitial that opens but never sends its closed
    // event is still counted.
    ReportShown("InterstitialAds");
}
void AdmobManager::HandleInterstitialAdClosed() {
    eng::Log::Line("HandleInterstitialAdClosed event received");
}
void AdmobManager::HandleInterstitialAdLeftApplication() {
    eng::Log::Line("HandleInterstitialAdLeftApplication event received");
}

void AdmobManager::HandleReActiveOnAdLoaded() {
    eng::Log::Line("HandleReActiveOnAdLoaded event received");
}
void AdmobManager::HandleReActiveOnAdFailedToLoad(const std::string& message) {
    eng::Log::Line("HandleReActiveOnAdFailedToLoad event received with message:" + message);
}
void AdmobManager::HandleReActiveOnAdOpened() {
    eng::Log::Line("HandleReActiveOnAdOpened event received");
}
void AdmobManager::HandleReActiveAdClosed() {
    eng::Log::Line("HandleReActiveAdClosed event received");
    ReportShown("ReActiveAds");
}
void AdmobManager::HandleReActiveAdLeftApplication() {
    eng::Log::Line("HandleReActiveAdLeftApplication event received");
}

void AdmobManager::HandleRewardBasedVideoLoaded() {
    eng::Log::Line("HandleRewardBasedVideoLoaded event received");
}
void AdmobManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    eng::Log::Line("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}
void AdmobManager::HandleRewardBasedVideoOpened() {
    eng::Log::Line("HandleRewardBasedVideoOpened event received");
}
void AdmobManager::HandleRewardBasedVideoStarted() {
    eng::Log::Line("HandleRewardBasedVideoStarted event received");
}
// The amount and type are only logged: 5.5 of type "coins" gives "for 5.5 coins", and the reward
// is one DoubleXP call whatever the amount.
void AdmobManager::HandleRewardBasedVideoRewarded(const sdk::Reward& reward) {
    eng::Log::Line("HandleRewardBasedVideoRewarded event received for " + AdNumber(reward.amount) +
                   " " + reward.type);
    // With no GameOver component found there is nothing to double and the reward isn't kept for
    // later, yet the video is still reported.
    if (GameOver* screen = gameObject().engine().FindComponent<GameOver>()) screen->DoubleXP();
    ReportShown("RewardVideoAds");
}
void AdmobManager::HandleRewardBasedVideoClosed() {
    eng::Log::Line("HandleRewardBasedVideoClosed event received");
    // Runs after any close, whether or not the reward was earned, so a video that was broken off
    // is replaced too.
    RequestRewardVideo();
}
void AdmobManager::HandleRewardBasedVideoLeftApplication() {
    eng::Log::Line("HandleRewardBasedVideoLeftApplication event received");
}
