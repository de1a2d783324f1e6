/*
 * Declares the component through which the game shows ads, with one field and one set of handlers
 * per ad slot. Callers reach it through the static pointer, ask whether a slot is ready and call
 * its show method, which requests the next ad itself. The handlers are run by SDK events, bound
 * through member pointers for the banner and full-screen slots and one by one for the rewarded
 * video.
 */
#pragma once
#include <memory>
#include <string>

#include "engine/Object.h"
#include "sdk/MobileAds.h"

// The primary ad network's wrapper, one per app run: a video-only full-screen ad, an
// interstitial, a re-activation ad, the bottom banner and the rewarded video.
class AdmobManager : public eng::Component {
  public:
    // Null before the first Awake and again after that component's OnDestroy, so test it before
    // use.
    static AdmobManager* instance;

    // The unit id of each slot's last request.
    std::string only_video_ID, interstitialID, reActiveID, bannerID, rewardVideoID;
    // Each is null until requested and is replaced by every request; a non-null ad may still be
    // loading.
    std::shared_ptr<sdk::InterstitialAd> onlyVideo, interstitial, reActiveAds;
    std::shared_ptr<sdk::BannerView> bannerView;
    // Not owned: it points at the SDK's single shared video, set in Start, and stays null without
    // an SDK.
    sdk::RewardedVideo* rewardBasedVideo = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    bool IsOnlyVideoAvailable() const;
    bool IsInterstitialAvailable() const;
    bool IsReActiveAdsAvailable() const;
    bool IsRewardVideoAvailable() const;
    bool RewardVideoLoaded() const;  // the same answer, without its log line
    // The show calls need no check beforehand: with nothing loaded they log that and request an
    // ad.
    void ShowOnlyVideo();
    void ShowInterstitial();
    void ShowReActiveAds();
    void ShowRewardVideo();
    void ShowBanner();
    void HideBanner();

    // Calling a request directly drops the slot's current ad, even a loaded one.
    void RequestOnlyVideoAd();
    void RequestInterstitial();
    void ReQuestReActiveAds();
    void RequestBanner();

    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeftApplication();

    void HandleOnlyVideoOnAdLoaded();
    void HandleOnlyVideoOnAdFailedToLoad(const std::string& message);
    void HandleOnlyVideoOnAdOpened();
    void HandleOnlyVideoAdClosed();
    void HandleOnlyVideoAdLeftApplication();

    void HandleInterstitialOnAdLoaded();
    void HandleInterstitialOnAdFailedToLoad(const std::string& message);
    void HandleInterstitialOnAdOpened();
    void HandleInterstitialAdClosed();
    void HandleInterstitialAdLeftApplication();

    void HandleReActiveOnAdLoaded();
    void HandleReActiveOnAdFailedToLoad(const std::string& message);
    void HandleReActiveOnAdOpened();
    void HandleReActiveAdClosed();
    void HandleReActiveAdLeftApplication();

    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const sdk::Reward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

  private:
    void RequestRewardVideo();
    // The five handlers of one full-screen slot or the banner.
    struct Handlers {
        // Filled by position in the .cpp file, so the order of these members matters.
        void (AdmobManager::*loaded)();
        void (AdmobManager::*failed)(const std::string&);
        void (AdmobManager::*opened)();
        void (AdmobManager::*closed)();
        void (AdmobManager::*left)();
    };
    void Register(sdk::AdEvents& events, const Handlers& h);
    // `idField` is an output: it receives `unitId` before the ad is made.
    std::shared_ptr<sdk::InterstitialAd> RequestFullScreen(std::string& idField,
                                                           const std::string& unitId,
                                                           const Handlers& h);
};
