#pragma once
// The two ad networks of the desktop game: local stand-ins that answer requests after a
// configurable latency with a configurable fill, on the engine's unscaled clock, and show
// house ads through the HouseAdScreen on their object.
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "sdk/HouseAdScreen.h"
#include "sdk/HouseAdsConfig.h"
#include "sdk/MobileAds.h"
#include "sdk/PlacementAds.h"

namespace sdk {

// Same seed, same fills: tests and reproducible runs set one.
class FillDraw {
  public:
    void Seed(uint64_t s) { gen_.seed(s); }
    bool Draw(double fill) { return eng::UniformReal(gen_, 0.0, 1.0) < fill; }

  private:
    std::mt19937_64 gen_;
};

class LocalRewardedVideo;

class LocalMobileAds : public eng::Component, public MobileAds {
  public:
    HouseAdsConfig config;
    std::string name = "MOBILE ADS";  // beside the "AD" label

    LocalMobileAds();
    ~LocalMobileAds() override;

    // Keeps the first network for the whole run and makes it the instance.
    void Awake() override;
    void OnDestroy() override;

    void Initialize(const std::string& appId) override;
    std::shared_ptr<InterstitialAd> NewInterstitial(const std::string& unitId) override;
    std::shared_ptr<BannerView> NewBanner(const std::string& unitId, AdPosition at) override;
    RewardedVideo& SharedRewardedVideo() override;

    bool initialized() const { return initialized_; }
    // Loads asked for of a unit, whatever came of them.
    int Requests(const std::string& unitId) const;

    // Answers a load of unitId after its latency: filled, or not with the network's message.
    using Answer = std::function<void(bool filled, const std::string& message)>;
    void Request(const std::string& unitId, Answer answer);
    void Count(const std::string& unitId);  // a load asked for and ignored
    void Show(HouseAdPlay ad);

    static LocalMobileAds* current;

  private:
    bool initialized_ = false;
    FillDraw fills_;
    std::map<std::string, int> requests_;
    std::unique_ptr<LocalRewardedVideo> rewarded_;
};

class LocalPlacementAds : public eng::Component, public PlacementAds {
  public:
    HouseAdsConfig config;
    std::string name = "VIDEO ADS";

    void Awake() override;
    void OnDestroy() override;

    void Init(const std::string& appId, const std::vector<std::string>& placements) override;
    bool IsAdvertAvailable(const std::string& placementId) const override;
    void PlayAd(const std::string& placementId) override;
    void LoadAd(const std::string& placementId) override;
    void OnPause() override;
    void OnResume() override;

    bool initialized() const { return initialized_; }
    bool paused() const { return paused_; }
    // Loads the game asked for (the network's own loads are not counted).
    int LoadCalls(const std::string& placementId) const;

    static LocalPlacementAds* current;

  private:
    enum class State { Idle, Loading, Playable, Playing };
    void Load(const std::string& placementId);

    bool started_ = false, initialized_ = false, paused_ = false;
    FillDraw fills_;
    std::vector<std::string> order_;
    std::map<std::string, State> placements_;
    std::map<std::string, int> loadCalls_;
};

// The object that carries both networks and their screen, kept for the whole run; the
// settings go to all three.
eng::GameObject* BuildHouseAds(eng::Engine& e, const HouseAdsConfig& config);

}  // namespace sdk
