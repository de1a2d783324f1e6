// The desktop's HTTP: libcurl lives in a module of its own, so that a start does not load it
// and the two dozen libraries it brings.
#include "sdk/Http.h"

#include <future>
#include <mutex>

#include "engine/Log.h"
#include "engine/Module.h"
#include "sdk/NetModule.h"

namespace sdk {

namespace {

constexpr const char* kModuleFile = "ringmerge_net.so";
constexpr const char* kMissing = "no network support (network module missing)";

// Null means the module could not be opened. NetModule calls this once, so the warning is logged
// once too.
const NetModuleApi* Load() {
    std::string why;
    if (const void* t =
            eng::OpenModule(kModuleFile, "ringmerge_net_module", kNetModuleVersion, &why))
        return static_cast<const NetModuleApi*>(t);
    eng::Log::Warn("Network: the module " + std::string(kModuleFile) + " is missing (" + why +
                   "); nothing is sent");
    return nullptr;
}

// Guards the test and the assignment of gPreload together, so two callers cannot both start a
// load.
std::mutex gPreloadMutex;
std::future<void> gPreload;  // waited for at exit, so no load runs on past the program

}  // namespace

const NetModuleApi* NetModule() {
    static std::once_flag once;
    static const NetModuleApi* api = nullptr;
    // A caller that arrives during the background load waits here for it to end. A failure is kept
    // as well: null stays null for the rest of the run.
    std::call_once(once, [] { api = Load(); });
    return api;
}

void LoadHttpInBackground() {
    std::lock_guard<std::mutex> lock(gPreloadMutex);
    // The async policy forces a thread; a deferred task would not run until someone waited for it.
    if (!gPreload.valid()) gPreload = std::async(std::launch::async, [] { NetModule(); });
}

std::string GetUrl(const std::string& base, const std::string& path, const std::string& key,
                   const std::string& value, std::string* error) {
    if (const NetModuleApi* m = NetModule()) return m->getUrl(base, path, key, value, error);
    if (error) *error = kMissing;
    return {};
}

std::shared_ptr<HttpClient> MakeHttpClient(std::function<void(std::function<void()>)> post) {
    return std::make_shared<CurlHttpClient>(std::move(post));
}

// Loads nothing yet; the first request does that through Ready.
CurlHttpClient::CurlHttpClient(Poster post, long timeoutMs)
    : post_(std::move(post)), timeoutMs_(timeoutMs) {}

CurlHttpClient::~CurlHttpClient() = default;

bool CurlHttpClient::Ready() {
    // The real client is made once and then reused.
    if (!inner_)
        if (const NetModuleApi* m = NetModule()) inner_ = m->makeClient(post_, timeoutMs_);
    return inner_ != nullptr;
}

void CurlHttpClient::Get(const std::string& url, Done done) {
    if (Ready()) return inner_->Get(url, std::move(done));
    // The failure goes through post_ like any other work for the caller, so done is not run from
    // inside Get. An empty done posts nothing.
    if (done) post_([done = std::move(done)] { done({0, kMissing, {}}); });
}

void CurlHttpClient::Send(const HttpRequest& request, Done done) {
    if (Ready()) return inner_->Send(request, std::move(done));
    if (done) post_([done = std::move(done)] { done({0, kMissing, {}}); });
}

}  // namespace sdk
