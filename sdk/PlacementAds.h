#pragma once
// The secondary ad network as the game asks for it: placements by id, started once with the
// ones the app uses, a playable query, play and load, the app's pause and resume, and its
// events. Every event is raised on the main thread.
#include <string>
#include <vector>

#include "engine/Event.h"

namespace sdk {

struct AdFinished {
    std::string placementId;
    bool isCompletedView = false;
    double timeWatched = 0;  // seconds
    bool wasCallToActionClicked = false;
};

class PlacementAds {
  public:
    virtual ~PlacementAds() = default;
    // The network loads the placements itself once it has started.
    virtual void Init(const std::string& appId, const std::vector<std::string>& placements) = 0;
    virtual bool IsAdvertAvailable(const std::string& placementId) const = 0;
    virtual void PlayAd(const std::string& placementId) = 0;
    virtual void LoadAd(const std::string& placementId) = 0;
    virtual void OnPause() = 0;
    virtual void OnResume() = 0;

    eng::Event<> onInitialized;
    eng::Event<const std::string&> onAdStart;
    eng::Event<const AdFinished&> onAdFinished;
    eng::Event<const std::string&, bool> onAdPlayableChanged;
    eng::Event<const std::string&> onLog;  // the network's own messages

    // The network of this run; null until one is set up.
    static PlacementAds* Instance();
    static void SetInstance(PlacementAds* a);  // not owned
};

}  // namespace sdk
