/*
 * Keeps a local record of attribution calls and hands the install's conversion data to a component
 * in the scene. Start logs the launch and, if the install file does not mark the data as
 * delivered, sets a timer that ends in Deliver. Deliver finds the receiver, marks the install file
 * and then calls the receiver with the data or an error. The app id must be set before Start, and
 * TrackEvent is refused until Start has succeeded. Everything recorded goes through AppendLine to
 * one events file.
 */
#include "sdk/Attribution.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "sdk/Analytics.h"

namespace sdk {

namespace {

Attribution* gInstance = nullptr;

// 65536 bytes, the read limit for the test data file in Deliver.
constexpr size_t kMaxDataBytes = 64u << 10;

std::string Dump(const nlohmann::json& j) {
    // Texts from outside may hold anything; replace bad UTF-8 rather than throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Attribution& Attribution::Instance() {
    if (gInstance) return *gInstance;
    static std::unique_ptr<LocalAttribution> desktop;
    const std::string& folder = eng::Paths::DataDir();
    // The new service takes nothing over from the old one: it needs its app id and a Start of its
    // own. A delivery still pending on the old one is dropped, because its weak pointer to self_
    // has expired.
    if (!desktop || desktop->folder() != folder)
        desktop = std::make_unique<LocalAttribution>(folder);
    return *desktop;
}

void Attribution::SetInstance(Attribution* a) {
    gInstance = a;
}

// self_ holds this object's address and dies with it. Delayed calls keep a weak pointer to it and
// can tell whether the service still exists.
LocalAttribution::LocalAttribution(std::string folder, Clock clock)
    : folder_(std::move(folder)),
      clock_(std::move(clock)),
      self_(std::make_shared<LocalAttribution*>(this)) {
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

std::string LocalAttribution::EventsPath() const {
    return eng::files::Join(folder_, "attribution.jsonl");
}
std::string LocalAttribution::InstallPath() const {
    return eng::files::Join(folder_, "attribution_install.json");
}
std::string LocalAttribution::TestDataPath() const {
    return eng::files::Join(folder_, "conversion_data.json");
}

std::string LocalAttribution::OrganicData(const std::string& installTime) {
    // The service's own time form: "2024-05-01 12:34:56.789", UTC.
    std::string when = installTime;
    // "2024-05-01T12:34:56.789Z" has 24 characters with the T at index 10, and becomes "2024-05-01
    // 12:34:56.789". Text of another shape passes through unchanged.
    if (when.size() == 24 && when[10] == 'T' && when.back() == 'Z') {
        when[10] = ' ';
        when.pop_back();
    }
    return nlohmann::json{{"af_status", "Organic"},
                          {"af_message", "organic install"},
                          {"is_first_launch", true},
                          {"install_time", when}}
        .dump();
}

// Returns the stored delivery flag and fills in the stored install time. An empty installTime
// tells Start that this is a new install. Both fields must be present with the right types;
// otherwise neither is used. A missing file is the normal first run and is not warned about.
bool LocalAttribution::Delivered(std::string* installTime) {
    installTime->clear();
    const std::string path = InstallPath();
    if (!eng::files::Exists(path)) return false;
    if (auto bytes = eng::files::ReadFile(path, nullptr, 4096)) {
        const nlohmann::json doc =
            eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                .value_or(nullptr);
        if (doc.is_object() && doc.contains("install_time") && doc["install_time"].is_string() &&
            doc.contains("conversion_data_delivered") &&
            doc["conversion_data_delivered"].is_boolean()) {
            *installTime = doc["install_time"].get<std::string>();
            return doc["conversion_data_delivered"].get<bool>();
        }
    }
    eng::Log::Warn("Attribution install file " + eng::Log::Quote(path, PATH_MAX) +
                   " cannot be read; taken as a new install");
    return false;
}

void LocalAttribution::Start(const std::string& devKey, const std::string& callbackObject) {
    if (started_) {
        eng::Log::Line("Attribution is already started");
        return;
    }
    // A refused start leaves started_ false, so the caller can set the app id and try again. The
    // key is tested for being empty and then goes no further.
    if (appId_.empty() || devKey.empty()) {
        eng::Log::Line("Attribution cannot start without an app id and a developer key");
        return;
    }
    started_ = true;
    callbackObject_ = callbackObject;
    const bool delivered = Delivered(&installTime_);
    // The new time is written to disk only in Deliver. If the run ends before that, the next start
    // finds no install time and takes a fresh one.
    if (installTime_.empty()) installTime_ = Iso8601Utc(clock_());
    Append("start", "app_id", appId_);
    eng::Log::Line("Attribution started for " + eng::Log::Quote(appId_));
    // The delay runs on the engine's tweens, so without an engine nothing is scheduled, and the
    // install file stays as it was for the next start.
    if (delivered || !eng::Engine::HasCurrent()) return;

    // The tween may fire after this service has been replaced. The weak pointer turns that call
    // into a no-op, where a captured this would dangle.
    const std::weak_ptr<LocalAttribution*> weak = self_;
    eng::Engine::Current().tweens.DelayedCall(
        kDeliveryDelay,
        [weak] {
            if (auto s = weak.lock()) (*s)->Deliver();
        },
        {}, true);
}

void LocalAttribution::Deliver() {
    AttributionReceiver* receiver = nullptr;
    // The first component that implements the interface is taken. A failed cast resets receiver to
    // null, so it is null after the loop unless a match broke out of it.
    if (eng::GameObject* o = eng::Engine::Current().Find(callbackObject_))
        for (const auto& c : o->components())
            if ((receiver = dynamic_cast<AttributionReceiver*>(c.get()))) break;
    // Leaving here, before the install file is marked, is what lets the next start try again.
    if (!receiver) {
        eng::Log::Line("Attribution: no object " + eng::Log::Quote(callbackObject_) +
                       " takes the conversion data; it comes at the next start");
        return;
    }

    std::string data, error;
    const std::string test = TestDataPath();
    if (eng::files::Exists(test)) {
        if (auto bytes = eng::files::ReadFile(test, &error, kMaxDataBytes))
            data.assign(bytes->begin(), bytes->end());
    } else {
        data = OrganicData(installTime_);
    }

    // Marked first: whatever the receiver does, this install hears it once.
    const nlohmann::json state{{"install_time", installTime_}, {"conversion_data_delivered", true}};
    // A failed write is only logged and the receiver is still called. With no mark on disk, the
    // next start can deliver again.
    const std::string text = state.dump() + "\n";
    std::string writeError;
    if (!eng::files::WriteFileAtomic(InstallPath(), {text.begin(), text.end()}, &writeError))
        eng::Log::Warn("Could not keep the attribution install file (" + writeError + ")");

    // A test file that could not be read is reported as an error. It still uses up the install's
    // one delivery, because the mark was written above.
    if (!error.empty()) {
        Append("conversion_data_error", "error", error);
        receiver->didReceiveConversionDataWithError(error);
        return;
    }
    Append("conversion_data", "data", data);
    receiver->didReceiveConversionData(data);
}

// Recorded whether or not Start has run, unlike TrackEvent.
void LocalAttribution::UpdateServerUninstallToken(const std::string& token) {
    Append("uninstall_token", "token", token);
}

void LocalAttribution::TrackEvent(const std::string& name,
                                  const std::map<std::string, std::string>& values) {
    if (!started_) {
        eng::Log::Line("Attribution is not started; event " + eng::Log::Quote(name) + " not sent");
        return;
    }
    AppendLine(Dump({{"time", Iso8601Utc(clock_())},
                     {"type", "event"},
                     {"name", name},
                     {"values", nlohmann::json(values)}}));
}

void LocalAttribution::Append(const std::string& type, const std::string& field,
                              const std::string& value) {
    // Each inner pair begins with a string, so the JSON library builds an object from the list,
    // not an array.
    AppendLine(Dump({{"time", Iso8601Utc(clock_())}, {"type", type}, {field, value}}));
}

void LocalAttribution::AppendLine(const std::string& jsonText) {
    if (!folder_.empty()) eng::files::MakeDirs(folder_);
    std::ofstream out(EventsPath(), std::ios::app | std::ios::binary);
    out << jsonText << '\n';
    out.flush();
    if (!out) {
        // Attribution must never disturb play: say it once, then drop lines quietly.
        if (!failureLogged_)
            eng::Log::Warn("Attribution: cannot write " + eng::Log::Quote(EventsPath(), PATH_MAX));
        failureLogged_ = true;
        return;
    }
    // Lets the next failure after a successful write be logged again.
    failureLogged_ = false;
}

}  // namespace sdk
