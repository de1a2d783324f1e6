#pragma once
// Analytics as the game asks for it: a data-collection switch and named events with at
// most one text parameter.
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

class Analytics {
  public:
    virtual ~Analytics() = default;
    virtual void SetDataCollection(bool on) = 0;
    virtual bool dataCollection() const = 0;
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::string& paramName,
                          const std::string& paramValue) = 0;

    // The service the game sends to. Until one is set, a FileAnalytics on
    // "analytics.jsonl" in the data folder is made on first use.
    static Analytics& Instance();
    // Tests install a double; nullptr goes back to the desktop service. Not owned.
    static void SetInstance(Analytics* a);
};

// Desktop service: one JSON line per event, appended only while collection is on.
class FileAnalytics : public Analytics {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    explicit FileAnalytics(std::string path, Clock clock = nullptr);

    void SetDataCollection(bool on) override { collecting_ = on; }
    bool dataCollection() const override { return collecting_; }
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::string& paramName,
                  const std::string& paramValue) override;

    const std::string& path() const { return path_; }

  private:
    void Append(const std::string& name, const std::string* paramName,
                const std::string* paramValue);

    std::string path_;
    Clock clock_;
    bool collecting_ = false;
    bool failureLogged_ = false;
};

// Test double: keeps every event it is given, whether collection is on or not.
class RecordingAnalytics : public Analytics {
  public:
    struct Event {
        std::string name;
        std::optional<std::string> paramName;
        std::optional<std::string> paramValue;
        bool collecting = false;  // the switch at the moment of the event
        friend bool operator==(const Event&, const Event&) = default;
    };

    void SetDataCollection(bool on) override {
        collecting = on;
        switches.push_back(on);
    }
    bool dataCollection() const override { return collecting; }
    void LogEvent(const std::string& name) override {
        events.push_back({name, std::nullopt, std::nullopt, collecting});
    }
    void LogEvent(const std::string& name, const std::string& paramName,
                  const std::string& paramValue) override {
        events.push_back({name, paramName, paramValue, collecting});
    }

    bool collecting = false;
    std::vector<bool> switches;
    std::vector<Event> events;
};

// UTC, "2024-05-01T12:34:56.789Z".
std::string Iso8601Utc(std::chrono::system_clock::time_point t);

}  // namespace sdk
