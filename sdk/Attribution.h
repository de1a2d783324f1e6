#pragma once
// Install attribution as the game asks for it: a start with the app id and the developer
// key, the uninstall-tracking token, in-app events, and the install's conversion data.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sdk {

// What the service calls, by name, on the callback object's component.
class AttributionReceiver {
  public:
    virtual ~AttributionReceiver() = default;
    virtual void didReceiveConversionData(const std::string& conversionData) = 0;
    virtual void didReceiveConversionDataWithError(const std::string& error) = 0;
    virtual void onAppOpenAttribution(const std::string& data) = 0;
    virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

class Attribution {
  public:
    virtual ~Attribution() = default;
    virtual void SetAppId(const std::string& appId) = 0;
    // The key is a secret: no implementation logs, shows or keeps it.
    virtual void Start(const std::string& devKey, const std::string& callbackObject) = 0;
    virtual void UpdateServerUninstallToken(const std::string& token) = 0;
    virtual void TrackEvent(const std::string& name,
                            const std::map<std::string, std::string>& values) = 0;

    // The service the game uses. Until one is set, a LocalAttribution on the data folder is
    // made on first use.
    static Attribution& Instance();
    // Tests install their own; nullptr goes back to the desktop service. Not owned.
    static void SetInstance(Attribution* a);
};

// Desktop service. Keeps what it is told as JSON lines in "attribution.jsonl" and, once
// per install, delivers conversion data a little after the start: organic, unless
// "conversion_data.json" in the folder holds the text to deliver instead. Which install
// has had its data is kept in "attribution_install.json".
class LocalAttribution : public Attribution {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr double kDeliveryDelay = 1.5;  // seconds of real (unscaled) time

    explicit LocalAttribution(std::string folder, Clock clock = nullptr);
    LocalAttribution(const LocalAttribution&) = delete;
    LocalAttribution& operator=(const LocalAttribution&) = delete;

    void SetAppId(const std::string& appId) override { appId_ = appId; }
    void Start(const std::string& devKey, const std::string& callbackObject) override;
    void UpdateServerUninstallToken(const std::string& token) override;
    void TrackEvent(const std::string& name,
                    const std::map<std::string, std::string>& values) override;

    bool started() const { return started_; }
    const std::string& folder() const { return folder_; }
    std::string EventsPath() const;
    std::string InstallPath() const;
    std::string TestDataPath() const;
    // The conversion data of an organic install, as the service words it; installTime as
    // Iso8601Utc writes it.
    static std::string OrganicData(const std::string& installTime);

  private:
    void Deliver();
    void Append(const std::string& type, const std::string& field, const std::string& value);
    void AppendLine(const std::string& jsonText);
    bool Delivered(std::string* installTime);

    std::string folder_;
    Clock clock_;
    std::string appId_;
    std::string callbackObject_;
    std::string installTime_;
    bool started_ = false;
    bool failureLogged_ = false;
    std::shared_ptr<LocalAttribution*> self_;
};

}  // namespace sdk
