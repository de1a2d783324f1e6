/*
 * Supplies the push service the game talks to: an installed one, or else a local one that keeps a
 * random token in a JSON file. Subscribing stores the handler under an id and queues one delivery,
 * which looks the handler up again when it runs. That delivery asks for the token, so the file is
 * first read or written there unless something asked sooner.
 */
#include "sdk/Push.h"

#include <climits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Paths.h"

namespace sdk {

namespace {

PushMessaging* gInstance = nullptr;

constexpr size_t kTokenBytes = 32;

// Accepts exactly what NewToken makes: 64 lowercase hex digits, so an uppercase or shortened token
// counts as damaged.
bool IsToken(const std::string& t) {
    return t.size() == 2 * kTokenBytes &&
           t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// From the system's entropy, not the game's seeded source: a --seed must not make two
// installs share a token.
std::string NewToken() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (size_t i = 0; i < kTokenBytes; ++i) {
        // One byte gives two digits: 0xa7 becomes "a" (10), then "7".
        const unsigned b = rd() & 0xff;
        t += hex[b >> 4];
        t += hex[b & 15];
    }
    return t;
}

}  // namespace

PushMessaging& PushMessaging::Instance() {
    if (gInstance) return *gInstance;
    static std::unique_ptr<LocalPushMessaging> desktop;
    const std::string path = eng::files::Join(eng::Paths::DataDir(), "push.json");
    // A changed data folder replaces the service, ending its subscriptions and references handed
    // out earlier.
    if (!desktop || desktop->path() != path) desktop = std::make_unique<LocalPushMessaging>(path);
    return *desktop;
}

void PushMessaging::SetInstance(PushMessaging* p) {
    gInstance = p;
}

LocalPushMessaging::LocalPushMessaging(std::string path)
    : path_(std::move(path)), self_(std::make_shared<LocalPushMessaging*>(this)) {}

const std::string& LocalPushMessaging::Token() {
    if (!token_.empty()) return token_;
    const std::string quoted = eng::Log::Quote(path_, PATH_MAX);
    if (eng::files::Exists(path_)) {
        if (auto bytes = eng::files::ReadFile(path_, nullptr, 4096)) {
            // Text that does not parse becomes a JSON null, which the object check below turns
            // down.
            const nlohmann::json doc =
                eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                    .value_or(nullptr);
            if (doc.is_object() && doc.contains("token") && doc["token"].is_string() &&
                IsToken(doc["token"].get<std::string>()))
                return token_ = doc["token"].get<std::string>();
        }
        eng::Log::Warn("Push token file " + quoted + " cannot be read; made a new token");
    }
    // Set before the write, so a failed save still gives every later call the same token.
    token_ = NewToken();
    const std::string text = nlohmann::json{{"token", token_}}.dump() + "\n";
    std::string error;
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if ((!folder.empty() && !eng::files::MakeDirs(folder)) ||
        !eng::files::WriteFileAtomic(path_, {text.begin(), text.end()}, &error))
        eng::Log::Warn("Could not keep the push token in " + quoted + " (" + error +
                       "); it lasts for this run only");
    return token_;
}

uint64_t LocalPushMessaging::SubscribeTokenReceived(TokenHandler h) {
    const uint64_t id = ++next_;
    handlers_[id] = std::move(h);
    // The queued call may outlive the service; the weak pointer then fails to lock.
    const std::weak_ptr<LocalPushMessaging*> weak = self_;
    auto deliver = [weak, id] {
        auto s = weak.lock();
        if (!s) return;
        LocalPushMessaging& p = **s;
        const auto it = p.handlers_.find(id);
        if (it == p.handlers_.end()) return;  // unsubscribed in between
        // Copied because a handler may unsubscribe itself, which erases the stored one while it
        // runs.
        const TokenHandler handler = it->second;
        handler(p, p.Token());
    };
    if (eng::Engine::HasCurrent())
        eng::Engine::Current().Post(std::move(deliver));
    else
        deliver();
    return id;
}

void LocalPushMessaging::UnsubscribeTokenReceived(uint64_t subscription) {
    handlers_.erase(subscription);
}

}  // namespace sdk
