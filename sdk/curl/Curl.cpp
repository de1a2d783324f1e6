// libcurl behind the game's HTTP interface: the network module.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sdk/NetModule.h"

namespace sdk {

namespace {

// Both ways into libcurl, the client's constructor and CurlGetUrl, call this first, since either
// may be the first to run.
void GlobalInit() {
    // Not thread-safe in older libcurl, so once and before any worker exists.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;  // a GET's answer is never read
}

// What Keep gathers for one Send. tooLong tells Run why the transfer was cut off, since libcurl
// itself would report just a failed write.
struct Answer {
    std::string body;
    bool tooLong = false;
};

// libcurl calls this for each piece as it arrives. The limit is tested before the append, so the
// body never grows past kMaxAnswerBytes; an answer of exactly that size is kept.
size_t Keep(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<Answer*>(user);
    const size_t n = size * count;
    if (a->body.size() + n > kMaxAnswerBytes) {
        a->tooLong = true;
        return 0;  // ends the transfer
    }
    a->body.append(data, n);
    return n;
}

// Gives an empty string when libcurl cannot allocate. The escaped text belongs to libcurl, so it
// is copied out before curl_free.
std::string Escape(const std::string& text) {
    CURL* h = curl_easy_init();
    if (!h) return {};
    char* e = curl_easy_escape(h, text.data(), int(text.size()));
    std::string out = e ? e : "";
    curl_free(e);
    curl_easy_cleanup(h);
    return out;
}

// Owns one parsed URL for the length of a scope. u is null when memory ran out, so test it before
// the first Get. Do not copy it, or both copies would free one handle.
struct UrlHandle {
    CURLU* u = curl_url();
    ~UrlHandle() { curl_url_cleanup(u); }
    // False when the part is absent.
    bool Get(CURLUPart part, std::string* out) const {
        char* p = nullptr;
        if (curl_url_get(u, part, &p, 0) != CURLUE_OK) return false;
        *out = p ? p : "";
        curl_free(p);
        return true;
    }
};

// libcurl on one worker thread. Destroying it abandons the requests still in flight at once,
// without their results: nothing the game sends is worth holding up a quit for.
class CurlClient : public HttpClient {
  public:
    using Poster = std::function<void(std::function<void()>)>;
    CurlClient(Poster post, long timeoutMs);
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    void Get(const std::string& url, Done done = nullptr) override;
    void Send(const HttpRequest& request, Done done) override;

  private:
    struct Request {
        HttpRequest http;
        bool readAnswer = false;
        Done done;
    };
    void Queue(Request r);
    void Run();

    Poster post_;
    long timeoutMs_;
    std::mutex mutex_;
    std::deque<Request> queue_;
    bool stop_ = false;
    CURLM* multi_ = nullptr;  // made before the worker starts
    std::thread worker_;
};

// With a base ending in "/game", the path "top", the key "a b" and the value "c&d", the result
// ends in "/game/top?a%20b=c%26d". path goes in as it stands. On failure the result is empty and
// error, which may be null, gets the reason.
std::string CurlGetUrl(const std::string& base, const std::string& path, const std::string& key,
                       const std::string& value, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::string();
    };
    GlobalInit();
    UrlHandle url;
    if (!url.u) return fail("out of memory");
    // With no flags libcurl guesses nothing, so a base without a scheme fails here.
    if (curl_url_set(url.u, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return fail("not a URL");
    std::string scheme, ignored, whole;
    url.Get(CURLUPART_SCHEME, &scheme);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return fail("not an http or https address");
    // The base picks the server and folder only; the request's own query is added here.
    if (url.Get(CURLUPART_QUERY, &ignored) || url.Get(CURLUPART_FRAGMENT, &ignored))
        return fail("the address holds a query or a fragment");
    if (!url.Get(CURLUPART_URL, &whole)) return fail("not a URL");
    if (whole.empty() || whole.back() != '/') whole += '/';
    return whole + path + "?" + Escape(key) + "=" + Escape(value);
}

// Without a multi handle no worker starts, and Queue then answers requests with an error. post
// must be callable from the worker as well as from the caller's thread.
CurlClient::CurlClient(Poster post, long timeoutMs)
    : post_(std::move(post)), timeoutMs_(timeoutMs) {
    GlobalInit();
    multi_ = curl_multi_init();
    if (multi_) worker_ = std::thread([this] { Run(); });
}

// The order matters: the flag is set under the lock, the wakeup cuts short the worker's poll, and
// the join waits until Run has let go of its handles before the multi handle is freed. Requests
// still in queue_ are dropped too.
CurlClient::~CurlClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (!multi_) return;
    curl_multi_wakeup(multi_);
    worker_.join();
    curl_multi_cleanup(multi_);
}

void CurlClient::Get(const std::string& url, Done done) {
    HttpRequest r;
    r.url = url;
    Queue({std::move(r), false, std::move(done)});
}

void CurlClient::Send(const HttpRequest& request, Done done) {
    Queue({request, true, std::move(done)});
}

void CurlClient::Queue(Request r) {
    if (!multi_) {
        if (r.done) post_([done = std::move(r.done)] { done({0, "libcurl could not start", {}}); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(r));
    }
    // libcurl allows this call from another thread. If the worker is not polling just now, its
    // next poll returns at once, so a request queued after the swap does not sit out the second.
    curl_multi_wakeup(multi_);
}

// The worker's loop takes new requests, lets libcurl move data, reports what has ended and sleeps
// in the poll. The easy handles are made, used and freed on this thread.
void CurlClient::Run() {
    auto* multi = multi_;
    // libcurl keeps pointers to error, body, headers and answer, so a Transfer sits on the heap at
    // a fixed address and must outlive its handle.
    struct Transfer {
        Done done;
        char error[CURL_ERROR_SIZE] = {};
        std::string body;  // the request's, which libcurl reads from here
        curl_slist* headers = nullptr;
        Answer answer;
        ~Transfer() { curl_slist_free_all(headers); }
    };
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    auto finish = [this](Done done, HttpResult r) {
        if (done) post_([done = std::move(done), r = std::move(r)] { done(r); });
    };

    for (;;) {
        std::deque<Request> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
            fresh.swap(queue_);
        }
        for (Request& r : fresh) {
            CURL* h = curl_easy_init();
            if (!h) {
                finish(std::move(r.done), {0, "libcurl could not start the request", {}});
                continue;
            }
            auto t = std::make_unique<Transfer>();
            t->done = std::move(r.done);
            curl_easy_setopt(h, CURLOPT_URL, r.http.url.c_str());
            if (r.http.method == "GET") {
                curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            } else {
                // The body moves in before its pointer is taken: POSTFIELDS copies nothing, and a
                // short string's characters change address when the string is moved.
                t->body = std::move(r.http.body);
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->body.c_str());
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
                // POSTFIELDS makes the request a POST. This swaps the method's word alone, so a
                // PUT still carries the body.
                if (r.http.method != "POST")
                    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.http.method.c_str());
            }
            for (const auto& [name, value] : r.http.headers)
                t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
            // No "Expect: 100-continue" round trip for a small body.
            t->headers = curl_slist_append(t->headers, "Expect:");
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);
            // Keeps libcurl from using signals for timeouts, which do not mix with threads.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs_);
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            if (r.readAnswer) {
                curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Keep);
                curl_easy_setopt(h, CURLOPT_WRITEDATA, &t->answer);
            } else {
                curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
            }
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->error);
            curl_multi_add_handle(multi, h);
            running[h] = std::move(t);
        }

        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* h = m->easy_handle;
            HttpResult r;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
            auto it = running.find(h);
            // Any HTTP status counts as CURLE_OK here, so a 404 arrives with its status and body.
            // For a failed transfer the reason noted by Keep comes first, then libcurl's detailed
            // text, then its general one.
            if (m->data.result != CURLE_OK)
                r.error = it != running.end() && it->second->answer.tooLong
                              ? "the answer is too long"
                          : it != running.end() && it->second->error[0]
                              ? it->second->error
                              : curl_easy_strerror(m->data.result);
            if (it != running.end() && m->data.result == CURLE_OK)
                r.body = std::move(it->second->answer.body);
            // m is not valid after this call, so its result is read above. The Transfer is erased
            // last, once no handle points into it.
            curl_multi_remove_handle(multi, h);
            curl_easy_cleanup(h);
            if (it != running.end()) {
                finish(std::move(it->second->done), std::move(r));
                running.erase(it);
            }
        }
        // Woken at once by a new request or the destructor.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    // Reached on stop. done is not called for these, and the Transfers are freed after their
    // handles, when running goes out of scope.
    for (auto& [h, t] : running) {
        curl_multi_remove_handle(multi, h);
        curl_easy_cleanup(h);
    }
}

std::unique_ptr<HttpClient> MakeCurlClient(std::function<void(std::function<void()>)> post,
                                           long timeoutMs) {
    return std::make_unique<CurlClient>(std::move(post), timeoutMs);
}

}  // namespace

}  // namespace sdk

// The functions above have internal linkage, so this table is the way to reach them. Its values
// must follow the order of NetModuleApi's fields, and being static it stays valid while the module
// is loaded.
extern "C" __attribute__((visibility("default"))) const void* ringmerge_net_module() {
    using namespace sdk;
    static const NetModuleApi api{kNetModuleVersion, CurlGetUrl, MakeCurlClient};
    return &api;
}
