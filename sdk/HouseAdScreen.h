#pragma once
// What the local ad networks show: full-screen house ads drawn by the engine above
// everything, and the banner at the bottom edge. One full-screen ad at a time; while it is up
// game time stands still, the game's sound is ducked, keys and presses stay with the ad, and
// it runs on unscaled time. It is labelled "AD", counts down to its close button and ends by
// itself after its length.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Object.h"
#include "sdk/HouseAdsConfig.h"

namespace sdk {

struct HouseAdResult {
    bool completed = false;  // watched to its end
    double secondsWatched = 0;
    bool clicked = false;
};

struct HouseAdPlay {
    std::string network;  // named small beside the "AD" label
    double length = 5;
    double closableAfter = 3;
    bool rewarded = false;             // its status line counts down to the reward
    const void* owner = nullptr;       // whose pause holds it
    std::function<void()> onOpen;      // on screen now
    std::function<void()> onClick;     // the player took the call to action
    std::function<void()> onComplete;  // watched to the end, just before it closes
    std::function<void(const HouseAdResult&)> onClose;
};

class HouseAdScreen : public eng::Component {
  public:
    std::vector<HouseAdCreative> creatives;
    std::string link;    // the call to action opens it
    float duck = 0.25f;  // share of the game's volume left while an ad is up

    // Keeps the first screen for the whole run, above every scene.
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Shows the ad now, or after the one on screen.
    void Play(HouseAdPlay ad);
    bool showing() const { return showing_; }
    size_t queued() const { return queue_.size(); }
    double elapsed() const { return elapsed_; }
    bool closable() const;
    // The close button: ends the ad on screen once its countdown is over.
    void Close();
    // The call to action: opens the link and tells the ad's network.
    void Click();
    // The owner's app is paused: the clock of its ad on screen stands.
    void Hold(const void* owner, bool held);

    // The banner: one at a time, shown until hidden.
    void SetBanner(std::function<void()> onClick);
    void ShowBanner(bool visible);
    bool bannerVisible() const;
    void ClickBanner();

    // The screen of this run, or null.
    static HouseAdScreen* current;

  private:
    void Begin(HouseAdPlay ad);  // not Start: that is the engine's call
    void Build(const HouseAdCreative& c);
    void Refresh();
    void Finish(bool completed);
    const HouseAdCreative& NextCreative();

    bool showing_ = false;
    HouseAdPlay ad_;
    double elapsed_ = 0;
    bool clicked_ = false;
    std::deque<HouseAdPlay> queue_;
    std::map<const void*, bool> held_;
    size_t nextCreative_ = 0;
    float restoreVolume_ = 1;

    eng::ObjectRef adRoot_, banner_;
    eng::Ref<eng::Label> countdown_, status_;
    eng::Ref<eng::Image> progress_;
    eng::Ref<eng::Button> close_;
    eng::ObjectRef closeIcon_;
    std::function<void()> bannerClick_;
};

}  // namespace sdk
