/*
 * Writes the game's events as JSON lines to a file in the data folder, unless another service has
 * been set. Instance returns the set service, or else a file service that it builds on first use
 * and rebuilds when the data folder changes. Both LogEvent forms end in Append, which stamps the
 * event with the clock's time and appends one line.
 */
#include "sdk/Analytics.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"

namespace sdk {

namespace {
Analytics* gInstance = nullptr;
}  // namespace

Analytics& Analytics::Instance() {
    if (gInstance) return *gInstance;
    // Follows the data folder, which the app may set after the first event.
    static std::unique_ptr<FileAnalytics> desktop;
    const std::string path = eng::files::Join(eng::Paths::DataDir(), "analytics.jsonl");
    // The data-collection switch lives in the object, so it is read before the old service is
    // replaced and then set on the new one. References taken earlier end with the old object.
    if (!desktop || desktop->path() != path) {
        const bool on = desktop && desktop->dataCollection();
        desktop = std::make_unique<FileAnalytics>(path);
        desktop->SetDataCollection(on);
    }
    return *desktop;
}

void Analytics::SetInstance(Analytics* a) {
    gInstance = a;
}

std::string Iso8601Utc(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Flooring keeps the millisecond part within 0 to 999 before 1970 too: -1 ms gives second -1
    // and 999 ms, written as "1969-12-31T23:59:59.999Z".
    const auto ms = floor<milliseconds>(t.time_since_epoch());
    auto secs = floor<seconds>(ms);
    const time_t tt = time_t(secs.count());
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  int((ms - secs).count()));
    return buf;
}

FileAnalytics::FileAnalytics(std::string path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

void FileAnalytics::LogEvent(const std::string& name) {
    Append(name, nullptr, nullptr);
}

void FileAnalytics::LogEvent(const std::string& name, const std::string& paramName,
                             const std::string& paramValue) {
    Append(name, &paramName, &paramValue);
}

void FileAnalytics::Append(const std::string& name, const std::string* paramName,
                           const std::string* paramValue) {
    // Checked before anything touches the disk, so with collection off neither the folder nor the
    // file is created.
    if (!collecting_) return;
    nlohmann::json line;
    line["time"] = Iso8601Utc(clock_());
    line["name"] = name;
    if (paramName) {
        line["parameter"] = *paramName;
        line["value"] = *paramValue;
    }
    // Event texts come from the game and may hold anything; replace bad UTF-8 rather
    // than throw.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty()) eng::files::MakeDirs(folder);
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    out << text << '\n';
    out.flush();
    if (!out) {
        // Analytics must never disturb play: say it once, then drop events quietly.
        if (!failureLogged_) eng::Log::Warn("Analytics: cannot write " + path_);
        failureLogged_ = true;
        return;
    }
    // A success arms the warning again, so a later run of failures is logged once more.
    failureLogged_ = false;
}

}  // namespace sdk
