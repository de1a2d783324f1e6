#pragma once
// HTTP requests, never on the main thread: fire-and-forget GETs, and requests whose
// answers the game reads.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

struct HttpResult {
    long status = 0;    // the server's status code; 0 when none answered
    std::string error;  // libcurl's reason when the request failed
    std::string body;   // the answer's body, for Send; at most kMaxAnswerBytes
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;
};

// An answer longer than this fails the request rather than fill memory.
constexpr size_t kMaxAnswerBytes = 1u << 20;

class HttpClient {
  public:
    using Done = std::function<void(const HttpResult&)>;
    virtual ~HttpClient() = default;
    // Returns at once; done, when given, runs later on the main thread.
    virtual void Get(const std::string& url, Done done = nullptr) = 0;
    // The same for any request, with the answer's body. A client that only GETs sends a GET
    // without headers as Get does, and fails anything else at once.
    virtual void Send(const HttpRequest& request, Done done) {
        if (request.method == "GET" && request.headers.empty() && request.body.empty())
            return Get(request.url, std::move(done));
        if (done) done({0, "this client sends only plain GET requests", {}});
    }
};

// libcurl on one worker thread, from the network module, which is loaded at the first request
// (or before, by LoadHttpInBackground). Results reach the main thread through post (for the
// app: the engine's Post), so the client must not outlive what post hands work to. Destroying
// it abandons the requests still in flight at once, without their results: nothing the game
// sends is worth holding up a quit for. Without the module every request fails at once.
class CurlHttpClient : public HttpClient {
  public:
    using Poster = std::function<void(std::function<void()>)>;
    explicit CurlHttpClient(Poster post, long timeoutMs = 10000);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Get(const std::string& url, Done done = nullptr) override;
    void Send(const HttpRequest& request, Done done) override;

  private:
    bool Ready();
    Poster post_;
    long timeoutMs_;
    std::unique_ptr<HttpClient> inner_;  // the module's, made at the first request
};

// The platform's client (libcurl here, the browser's fetch in a page), handing its results
// to post as CurlHttpClient does.
std::shared_ptr<HttpClient> MakeHttpClient(std::function<void(std::function<void()>)> post);

// base (an http or https address without query or fragment) + "/" + path + "?" + key + "="
// + value, with key and value percent-encoded by libcurl. Empty with error set when base is
// not such an address.
std::string GetUrl(const std::string& base, const std::string& path, const std::string& key,
                   const std::string& value, std::string* error);

// Loads what requests need on a worker, so that the first request does not wait for it; for
// once the menu has settled. Nothing to do in a page.
void LoadHttpInBackground();

}  // namespace sdk
