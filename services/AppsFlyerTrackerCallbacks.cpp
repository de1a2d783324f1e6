/*
 * Takes the conversion data that the attribution service reports and passes it on three ways: as
 * text to the postback address, as three analytics events and as one attribution event. The text
 * must parse first, or nothing is sent. The HTTP client lives from Awake to OnDestroy, and a
 * postback that cannot be sent does not hold back the events.
 */
#include "services/AppsFlyerTrackerCallbacks.h"

#include <map>

#include "engine/AppWide.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "sdk/Analytics.h"
#include "services/Constants.h"
#include "services/ModelTest.h"

AppsFlyerTrackerCallbacks* AppsFlyerTrackerCallbacks::instance = nullptr;

void AppsFlyerTrackerCallbacks::Awake() {
    if (!eng::KeepFirstInstance(instance, this)) return;
    // A client that is already set is kept, so one can be put in place before Awake.
    if (!http) {
        eng::Engine& e = gameObject().engine();
        // Freed with this component, which the engine ends before its own queue.
        http = sdk::MakeHttpClient([&e](std::function<void()> fn) { e.Post(std::move(fn)); });
    }
}

void AppsFlyerTrackerCallbacks::Start() {
    eng::Log::Line("AppsFlyerTrackerCallbacks on Start");
}

void AppsFlyerTrackerCallbacks::OnDestroy() {
    if (instance != this) return;
    instance = nullptr;
    http.reset();  // a postback still in flight is dropped: quitting waits for nothing
}

void AppsFlyerTrackerCallbacks::didReceiveConversionData(const std::string& conversionData) {
    // The parse decides whether anything is sent, but Postback gets the original text, so nothing
    // is lost by going through ModelTest.
    const std::optional<ModelTest> data = ModelTest::FromJson(conversionData);
    if (!data) {
        eng::Log::Line("Conversion data is not a JSON object; nothing sent");
        return;
    }
    Postback(conversionData);

    sdk::Analytics& analytics = sdk::Analytics::Instance();
    // The value is part of the event's name, so each distinct value becomes an event of its own:
    // campaign "spring" logs "Campaign_spring".
    analytics.LogEvent("MediaSource_" + data->media_source);
    analytics.LogEvent("Campaign_" + data->campaign);
    analytics.LogEvent("AfStatus_" + data->af_status);

    // Equal values give equal keys, and their entries are the same pair: the map keeps one.
    const std::map<std::string, std::string> values = {
        {"AppsFly_" + data->media_source, data->media_source},
        {"AppsFly_" + data->campaign, data->campaign},
        {"AppsFly_" + data->af_status, data->af_status},
    };
    // With source "a", campaign "a" and status "b" this sends two pairs, AppsFly_a and AppsFly_b.
    sdk::Attribution::Instance().TrackEvent("Attribution", values);

    eng::Log::Line("didReceiveConversionData\xEF\xBC\x9A" + eng::Log::Safe(conversionData, 4096));
}

void AppsFlyerTrackerCallbacks::Postback(const std::string& conversionData) {
    const std::string& base = Constants::POSTBACK_URL();
    if (base.empty()) {
        eng::Log::Line("Postback address is not set; no postback sent");
        return;
    }
    std::string error;
    // An empty result means failure, with the reason left in error.
    const std::string url =
        sdk::GetUrl(base, "pb_gp.php", "Fernquill_conversionData", conversionData, &error);
    if (url.empty()) {
        eng::Log::Line("Postback address cannot be used (" + error + "); no postback sent");
        return;
    }
    // Null once the kept instance has been destroyed, so a late report sends no postback.
    if (http) http->Get(url);  // fire and forget: the answer is never read
}

// These three reports are dropped: a failed conversion sends nothing and logs nothing.
void AppsFlyerTrackerCallbacks::didReceiveConversionDataWithError(const std::string&) {}
void AppsFlyerTrackerCallbacks::onAppOpenAttribution(const std::string&) {}
void AppsFlyerTrackerCallbacks::onAppOpenAttributionFailure(const std::string&) {}
