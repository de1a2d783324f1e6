#pragma once
#include <memory>
#include <string>

#include "engine/Object.h"
#include "sdk/Attribution.h"
#include "sdk/Http.h"

// Sits on the object named "AppsFlyerTrackerCallbacks", which the attribution service
// reports to. Forwards the install's conversion data to the publisher's postback and
// reports it to analytics and attribution.
class AppsFlyerTrackerCallbacks : public eng::Component, public sdk::AttributionReceiver {
  public:
    static AppsFlyerTrackerCallbacks* instance;

    // The postback's client; libcurl on a worker thread unless the scene sets another.
    std::shared_ptr<sdk::HttpClient> http;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void didReceiveConversionData(const std::string& conversionData) override;
    void didReceiveConversionDataWithError(const std::string& error) override;
    void onAppOpenAttribution(const std::string& data) override;
    void onAppOpenAttributionFailure(const std::string& error) override;

  private:
    void Postback(const std::string& conversionData);
};
