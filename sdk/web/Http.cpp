/*
 * Sends HTTP requests through the browser's fetch and builds checked request addresses. Start
 * copies what fetch must still read later into a heap-allocated Pending, which travels as userData
 * until Finished takes it back, posts the result and frees it. The client and its Pendings share
 * one flag, which the destructor clears, so an answer that arrives later finds it false and is
 * dropped. GetUrl stands apart and makes no request.
 */
#include "sdk/Http.h"

#include <emscripten/fetch.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sdk {

namespace {

// As libcurl escapes: everything but letters, digits and "-._~".
std::string Escape(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // A space, 0x20, becomes "%20", and a letter of two UTF-8 bytes becomes two such
            // groups. c is unsigned, so both indexes stay within 0 to 15.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The browser's fetch; it never blocks the page, so no worker is needed.
class FetchHttpClient : public HttpClient {
  public:
    using Poster = std::function<void(std::function<void()>)>;
    explicit FetchHttpClient(Poster post) : post_(std::move(post)) {}
    ~FetchHttpClient() override { *alive_ = false; }  // answers still on their way are dropped

    void Get(const std::string& url, Done done) override {
        HttpRequest r;
        r.url = url;
        Start(r, false, std::move(done));
    }
    void Send(const HttpRequest& request, Done done) override {
        Start(request, true, std::move(done));
    }

  private:
    // Owned by the request and not by the client, so it holds its own copies of post and the alive
    // flag and can finish after the client is gone.
    struct Pending {
        std::shared_ptr<bool> alive;
        Poster post;
        Done done;
        bool readAnswer = false;
        // fetch reads these while the request is made, so they live as long as it does.
        std::string body;
        std::vector<std::string> headerText;
        std::vector<const char*> headers;
    };
    void Start(const HttpRequest& request, bool readAnswer, Done done) {
        // requestMethod is a fixed array and needs room for the closing zero, so a method that
        // fills it is refused before the strcpy.
        if (request.method.size() >= sizeof(emscripten_fetch_attr_t::requestMethod)) {
            if (done) post_([done = std::move(done)] { done({0, "not an HTTP method", {}}); });
            return;
        }
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, request.method.c_str());
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = 10000;
        auto* p = new Pending{alive_, post_, std::move(done), readAnswer, request.body, {}, {}};
        for (const auto& [name, value] : request.headers) {
            p->headerText.push_back(name);
            p->headerText.push_back(value);
        }
        // The pointers are taken after headerText has all its strings; while it still grows, its
        // strings can move and leave earlier pointers dangling.
        for (const std::string& h : p->headerText) p->headers.push_back(h.c_str());
        // fetch finds the end of the header list by this null.
        p->headers.push_back(nullptr);
        if (!request.headers.empty()) attr.requestHeaders = p->headers.data();
        if (request.method != "GET") {
            attr.requestData = p->body.data();
            attr.requestDataSize = p->body.size();
        }
        attr.userData = p;
        attr.onsuccess = &Finished;
        attr.onerror = &Finished;
        emscripten_fetch(&attr, request.url.c_str());
    }
    // Called once the request has ended, well or badly. A status of 0 means no HTTP answer came
    // and sets an error; a 404 comes through with its status and no error text. An answer over the
    // limit leaves the body empty.
    static void Finished(emscripten_fetch_t* f) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(f->userData));
        HttpResult r;
        r.status = f->status;
        if (f->status == 0) r.error = f->statusText[0] ? f->statusText : "the request failed";
        if (p->readAnswer && f->data) {
            if (uint64_t(f->numBytes) > kMaxAnswerBytes) {
                r.error = "the answer is too long";
            } else {
                r.body.assign(f->data, size_t(f->numBytes));
            }
        }
        // Closing frees f and its data, so status, text and body are copied out first.
        emscripten_fetch_close(f);
        if (*p->alive && p->done) p->post([done = std::move(p->done), r] { done(r); });
    }

    Poster post_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Only s is lowered, so prefix has to be written in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

std::shared_ptr<HttpClient> MakeHttpClient(std::function<void(std::function<void()>)> post) {
    return std::make_shared<FetchHttpClient>(std::move(post));
}

std::string GetUrl(const std::string& base, const std::string& path, const std::string& key,
                   const std::string& value, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::string();
    };
    const bool http = StartsWithNoCase(base, "http://"), https = StartsWithNoCase(base, "https://");
    if (!http && !https) return fail("not an http or https address");
    const size_t hostAt = http ? 7 : 8;
    if (base.size() == hostAt || base[hostAt] == '/') return fail("not a URL");
    // The base picks the server and folder only; the request's own query is added here.
    if (base.find_first_of("?#") != std::string::npos)
        return fail("the address holds a query or a fragment");
    // Spaces, controls and bytes beyond ASCII are refused, so such characters in a base have to
    // come already encoded.
    for (unsigned char c : base)
        if (c <= ' ' || c >= 0x7f) return fail("not a URL");
    std::string whole = base;
    if (whole.back() != '/') whole += '/';
    return whole + path + "?" + Escape(key) + "=" + Escape(value);
}

void LoadHttpInBackground() {}  // fetch is the browser's own

}  // namespace sdk
