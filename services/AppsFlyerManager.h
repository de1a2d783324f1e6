#pragma once
#include <cstdint>
#include <string>

#include "engine/Object.h"

namespace sdk {
class PushMessaging;
}

// Starts install attribution once per app run and hands it the push token, which the
// attribution service uses to notice uninstalls.
class AppsFlyerManager : public eng::Component {
  public:
    static AppsFlyerManager* instance;

    void Awake() override;
    void OnDestroy() override;

    void InititalizeAppsFlyer();
    void OnTokenReceived(const sdk::PushMessaging& sender, const std::string& token);

  private:
    uint64_t _tokenSubscription = 0;
};
