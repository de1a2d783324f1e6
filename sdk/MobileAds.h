#pragma once
// The primary ad network as the game asks for it: full-screen ads and a banner made per unit
// id, one shared rewarded video, and the events each raises. Every event is raised on the
// main thread.
#include <memory>
#include <string>

#include "engine/Event.h"

namespace sdk {

// What a full-screen ad or a banner reports.
struct AdEvents {
    eng::Event<> loaded;
    eng::Event<const std::string&> failedToLoad;  // the network's message
    eng::Event<> opening;
    eng::Event<> closed;
    eng::Event<> leavingApplication;  // the player followed the ad out of the game
};

// One full-screen ad for one unit id: loaded once, shown once.
class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual const std::string& unitId() const = 0;
    virtual void LoadAd() = 0;  // a plain request: no targeting, keywords or extras
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;  // nothing unless loaded
    AdEvents events;
};

enum class AdPosition { Bottom };

// The standard banner (320x50) at an edge of the screen; it shows itself once loaded.
class BannerView {
  public:
    virtual ~BannerView() = default;
    virtual void LoadAd() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    AdEvents events;
};

struct Reward {
    std::string type;
    double amount = 0;
};

// The network's one rewarded video, loaded for a unit id at a time.
class RewardedVideo {
  public:
    virtual ~RewardedVideo() = default;
    // Ignored while a video is loading or loaded.
    virtual void LoadAd(const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;  // nothing unless loaded; the loaded video is used up
    eng::Event<> loaded;
    eng::Event<const std::string&> failedToLoad;
    eng::Event<> opening;
    eng::Event<> started;
    eng::Event<const Reward&> rewarded;  // only for a video watched to its end
    eng::Event<> closed;
    eng::Event<> leavingApplication;
};

class MobileAds {
  public:
    virtual ~MobileAds() = default;
    virtual void Initialize(const std::string& appId) = 0;
    // An ad keeps raising its events while it is on screen, even once the game has dropped
    // its object for a new one.
    virtual std::shared_ptr<InterstitialAd> NewInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<BannerView> NewBanner(const std::string& unitId, AdPosition at) = 0;
    virtual RewardedVideo& SharedRewardedVideo() = 0;

    // The network of this run; null until one is set up.
    static MobileAds* Instance();
    static void SetInstance(MobileAds* a);  // not owned
};

}  // namespace sdk
