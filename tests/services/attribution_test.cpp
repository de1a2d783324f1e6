/*
 * Runs the attribution code through simulated app runs and checks what reaches analytics, the
 * event file, the log and the postback address. A fixture loads an altered configuration, creates
 * an engine and local services for a run, builds the app's attribution objects and then steps
 * frames by hand, so time passes only as fast as a test asks. Order matters: configuration and
 * data folder contents first, then a new run, then the build, then the steps. Most postbacks end
 * in a recording client, while one test sends them through the real client to a small server on
 * its own thread. The last test checks the address builder alone.
 */
#include "sdk/Attribution.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "progress/SettingsFixture.h"
#include "sdk/Analytics.h"
#include "sdk/Http.h"
#include "sdk/Push.h"
#include "services/AppsFlyerManager.h"
#include "services/AppsFlyerTrackerCallbacks.h"
#include "services/Constants.h"
#include "services/ModelTest.h"

namespace {

// A power of two, so adding it up frame by frame has no rounding error: 64 frames make exactly one
// second, and a delay can be tested to the frame.
constexpr double kDt = 1.0 / 64;
const std::string kShipped = std::string(RINGMERGE_SOURCE_DATA) + "/constants.json";
const std::string kFullWidthColon = "\xEF\xBC\x9A";

// Takes the requests instead of a network.
struct RecordingHttp : sdk::HttpClient {
    // The callback is dropped, so a postback sent through this client never gets an answer and
    // adds no result to the log.
    void Get(const std::string& url, Done) override { urls.push_back(url); }
    std::vector<std::string> urls;
};

// The real client, counting what it has handed back to the main thread.
struct ObservedHttp : sdk::HttpClient {
    // Keeps a reference to the engine, so the client belongs to one run and has to be created
    // after the engine of that run.
    explicit ObservedHttp(eng::Engine& e)
        : inner([&e](std::function<void()> fn) { e.Post(std::move(fn)); }, 5000) {}
    void Get(const std::string& url, Done done) override {
        // The result is stored on its way to the caller's callback, which may be empty.
        inner.Get(url, [this, done](const sdk::HttpResult& r) {
            results.push_back(r);
            if (done) done(r);
        });
    }
    sdk::CurlHttpClient inner;
    std::vector<sdk::HttpResult> results;  // main thread only
};

// An HTTP server on the loopback address that answers every request 204 and keeps its
// request target. It stops by itself when destroyed.
class LoopbackServer {
  public:
    // The address is zeroed, so port 0 asks the system for a free port, and getsockname then reads
    // back which one it gave. On a failure port_ stays 0 and no thread starts, which is what a
    // test must check. The thread starts last because Serve reads fd_.
    LoopbackServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Joins before closing, so that Serve never polls a descriptor that is already closed. An idle
    // server notices the flag within about 50 ms; one waiting on a silent client can take up to 2
    // seconds.
    ~LoopbackServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    // Returns a copy under the lock, since Serve may append from its own thread at the same time.
    std::vector<std::string> targets() {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

  private:
    // Handles one connection at a time and looks at stop_ between them. The short poll keeps
    // accept from blocking forever when no client comes.
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string req;
            char buf[4096];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. A silent client, a closed connection or a megabyte of data also ends
            // it, and whatever came is then parsed.
            while (req.find("\r\n\r\n") == std::string::npos && req.size() < (1u << 20)) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, size_t(n));
            }
            // Kept before the answer goes, so a client that has its answer finds it here.
            const size_t a = req.find(' '), b = req.find(' ', a + 1);  // "GET <target> HTTP/1.1"
            {
                std::lock_guard<std::mutex> lock(mutex_);
                targets_.push_back(a == std::string::npos || b == std::string::npos
                                       ? "(bad request)"
                                       : req.substr(0, a) + " " + req.substr(a + 1, b - a - 1));
            }
            // Content-Length 0 and Connection: close tell the client that the answer is complete
            // and the socket will not be reused. MSG_NOSIGNAL turns a send to a client that has
            // gone into an error instead of a signal that would end the test process.
            const std::string answer =
                "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

// Percent-decoding, for reading what reached the server.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    return out;
}

// A file that does not exist gives an empty list, so tests can ask for events before any were
// written. A line that is not JSON throws and fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fixture whose runs share one data folder. The analytics recorder outlives the runs, so its
// events pile up across NewRun until a test clears them.
class Attribution : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        sdk::Analytics::SetInstance(&analytics);
        analytics.collecting = true;
        UseConstants("http://127.0.0.1:9/base");  // never reached: the recorder takes requests
        NewRun();
    }
    void TearDown() override {
        engine.reset();  // before the services its objects use
        sdk::Analytics::SetInstance(nullptr);
        sdk::Attribution::SetInstance(nullptr);
        sdk::PushMessaging::SetInstance(nullptr);
        // Constants are shared by the whole process, so the shipped values are loaded again for
        // the tests that follow. This is an EXPECT so that the base TearDown still runs after a
        // failure.
        std::string error;
        EXPECT_TRUE(Constants::Load(kShipped, &error)) << error;
        SettingsFixture::TearDown();
    }

    // The shipped configuration with these values changed.
    void UseConstants(const std::string& postback, const std::string* devKey = nullptr) {
        std::ifstream in(kShipped);
        nlohmann::json c = nlohmann::json::parse(in);
        c["POSTBACK_URL"] = postback;
        if (devKey) c["AppsFlyer_Dev_Key"] = *devKey;
        const std::string path = eng::files::Join(root, "constants.json");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Load reads it.
        std::ofstream(path) << c.dump();
        std::string error;
        ASSERT_TRUE(Constants::Load(path, &error)) << error;
        devKeyInUse = Constants::AppsFlyer_Dev_Key();
    }

    // An app run: a fresh engine and services on the same data folder.
    void NewRun() {
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        // A fixed clock: 474888 hours are 19787 days after the Unix epoch, which is midnight UTC
        // on 2024-03-05. The install time expected in the tests depends on it.
        attribution = std::make_unique<sdk::LocalAttribution>(dataDir, [] {
            return std::chrono::system_clock::time_point(std::chrono::hours(474888));
        });
        sdk::Attribution::SetInstance(attribution.get());
        push = std::make_unique<sdk::LocalPushMessaging>(eng::files::Join(dataDir, "push.json"));
        sdk::PushMessaging::SetInstance(push.get());
        http = std::make_shared<RecordingHttp>();
    }

    // The app-wide attribution objects, as the app builds them.
    void Build(std::shared_ptr<sdk::HttpClient> client = nullptr) {
        eng::Engine::BuildScope scope(*engine);
        callbacks = engine->CreateObject("AppsFlyerTrackerCallbacks")
                        ->AddComponent<AppsFlyerTrackerCallbacks>();
        callbacks->http = client ? client : http;
        engine->CreateObject("AppsFlyerManager")->AddComponent<AppsFlyerManager>();
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Step(kDt);
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& e : analytics.events) names.push_back(e.name);
        return names;
    }
    // Reads the file afresh on each call. It spans all runs since the data folder was last
    // emptied, not just the current one.
    std::vector<nlohmann::json> Lines(const std::string& type) const {
        std::vector<nlohmann::json> out;
        for (auto& j : JsonLines(attribution->EventsPath()))
            if (j["type"] == type) out.push_back(j);
        return out;
    }
    void ExpectKeyNowhere() {
        // An empty key would be found at position 0 of every text, so the searches below only mean
        // something with a real one.
        ASSERT_FALSE(devKeyInUse.empty());
        for (const std::string& l : logs) EXPECT_EQ(l.find(devKeyInUse), std::string::npos) << l;
        for (const std::string& f : DataFiles())
            EXPECT_EQ(ReadText(eng::files::Join(dataDir, f)).find(devKeyInUse), std::string::npos)
                << f;
    }

    sdk::RecordingAnalytics analytics;
    std::unique_ptr<sdk::LocalAttribution> attribution;
    std::unique_ptr<sdk::LocalPushMessaging> push;
    std::shared_ptr<RecordingHttp> http;
    // Owned by the engine, not by the fixture.
    AppsFlyerTrackerCallbacks* callbacks = nullptr;
    std::string devKeyInUse;
};

TEST_F(Attribution, FirstStartDeliversOrganicDataOnceAndReportsIt) {
    Build();
    // Started at creation, with the app id; the key is never written down.
    const auto starts = Lines("start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["app_id"], Constants::AppsFlyer_Android_Package_Name());

    // One frame lets the components start; the checks before it hold for creation alone.
    Step();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "AppsFlyerTrackerCallbacks on Start"), 1);
    const auto tokens = Lines("uninstall_token");
    ASSERT_EQ(tokens.size(), 1u);
    const std::string token = push->Token();
    EXPECT_EQ(tokens[0]["token"], token);
    EXPECT_EQ(token.size(), 64u);

    Step(94);  // 95 frames: just short of 1.5 s
    EXPECT_TRUE(analytics.events.empty());
    // The 96th frame: 96 / 64 is exactly 1.5 s, when the conversion data is delivered.
    Step();
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"MediaSource_Organic_install",
                                                      "Campaign_Null", "AfStatus_Organic"}));
    for (const auto& e : analytics.events) EXPECT_FALSE(e.paramName.has_value());
    const auto events = Lines("event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["name"], "Attribution");
    EXPECT_EQ(events[0]["values"], (nlohmann::json{{"AppsFly_Organic_install", "Organic_install"},
                                                   {"AppsFly_Null", "Null"},
                                                   {"AppsFly_Organic", "Organic"}}));
    // The same instant as the fixed clock. In the data the T becomes a space and the Z is dropped.
    const std::string data = sdk::LocalAttribution::OrganicData("2024-03-05T00:00:00.000Z");
    EXPECT_EQ(nlohmann::json::parse(data)["install_time"], "2024-03-05 00:00:00.000");
    EXPECT_EQ(logs.back(), "didReceiveConversionData" + kFullWidthColon + data);
    ASSERT_EQ(http->urls.size(), 1u);
    const std::string prefix = "http://127.0.0.1:9/base/pb_gp.php?Fernquill_conversionData=";
    // rfind with position 0 is a "starts with" test. It is an ASSERT because the substr below
    // relies on the prefix being there.
    ASSERT_EQ(http->urls[0].rfind(prefix, 0), 0u) << http->urls[0];
    EXPECT_EQ(Decode(http->urls[0].substr(prefix.size())), data);

    // The next run of the same install hears nothing more, and keeps its push token.
    analytics.events.clear();
    NewRun();
    Build();
    // Five seconds, well past the 1.5 s delay, so silence here means no second delivery rather
    // than an early look.
    Step(5 * 64);
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_TRUE(http->urls.empty());
    // This one line is from the first run, as both runs write to the same file.
    EXPECT_EQ(Lines("conversion_data").size(), 1u);
    EXPECT_EQ(Lines("uninstall_token").back()["token"], token);
    ExpectKeyNowhere();
}

TEST_F(Attribution, TheDataFolderCanSupplyTheConversionDataAndUnreadableDataSendsNothing) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a paid install",
         R"({"af_status":"Non-organic","media_source":"house","campaign":"spring"})",
         {"MediaSource_house", "Campaign_spring", "AfStatus_Non-organic"}},
        {"not JSON", "{\"af_status\": \"Non-organic\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the folder makes this a new install. Otherwise the second case would hear
        // nothing, because conversion data is delivered once per install.
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        // Has to be in place before the run begins. The path comes from the previous run's
        // service, which works on the same folder.
        std::ofstream(attribution->TestDataPath()) << c.file;
        analytics.events.clear();
        NewRun();
        Build();
        Step(2 * 64);
        EXPECT_EQ(EventNames(), c.events);
        EXPECT_EQ(Lines("event").size(), c.events.empty() ? 0u : 1u);
        EXPECT_EQ(http->urls.size(), c.events.empty() ? 0u : 1u);
        EXPECT_EQ(Lines("conversion_data").at(0)["data"], c.file);  // delivered as it was
        if (c.events.empty()) {
            EXPECT_EQ(logs.back(), "Conversion data is not a JSON object; nothing sent");
        }
        ExpectKeyNowhere();
    }
}

TEST_F(Attribution, OnlyAJsonObjectIsConversionData) {
    Build();
    // Only one frame, so the timed organic delivery stays out of the way and the direct calls
    // below are the only source of data.
    Step();
    // Some of these are valid JSON but no object, such as the array and null; others do not parse.
    // The last is an object whose string holds bytes that are not valid UTF-8.
    const std::string unreadable[] = {
        "", "[1, 2]", "\"text\"", "{\"campaign\": ", "null", "{\"campaign\": \"\xff\xfe\"}"};
    for (const std::string& text : unreadable) {
        SCOPED_TRACE(text);
        logs.clear();
        callbacks->didReceiveConversionData(text);
        // Comparing the whole log also shows that the usual line with the received data is not
        // written.
        EXPECT_EQ(logs,
                  std::vector<std::string>{"Conversion data is not a JSON object; nothing sent"});
    }
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_TRUE(Lines("event").empty());
    EXPECT_TRUE(http->urls.empty());
}

TEST_F(Attribution, ModelTestKeepsDefaultsForMissingKeysAndReadsScalarsAsText) {
    const auto m = ModelTest::FromJson(
        R"({"af_status":"Organic","is_first_launch":true,"af_siteid":42,"campaign":null,
            "media_source":{"nested":1},"interests":["a",1,null],"click_time":"t"})");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->af_status, "Organic");
    EXPECT_EQ(m->is_first_launch, "true");
    EXPECT_EQ(m->af_siteid, "42");
    EXPECT_EQ(m->campaign, "Null");                 // null leaves the default
    EXPECT_EQ(m->media_source, "Organic_install");  // so does a value that is no text
    // The number becomes text and the null entry is dropped, so three elements become two.
    EXPECT_EQ(m->interests, (std::vector<std::string>{"a", "1"}));
    EXPECT_EQ(m->click_time, "t");
    EXPECT_EQ(m->agency, "");
}

TEST_F(Attribution, PostbackArrivesIntactAsOneQueryValueAtALoopbackServer) {
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    UseConstants("http://127.0.0.1:" + std::to_string(server.port()) + "/base");
    // The first text holds characters that would split or change a query, and its "%41" must
    // arrive as those three characters, not as "A". The second mixes UTF-8 sequences of two, three
    // and four bytes. Its literal is split before the "e" because a hex escape would otherwise
    // take that letter as another digit.
    const std::string texts[] = {
        R"({"af_status":"Non-organic","media_source":"a&b=c#d","campaign":"x y+z%41"})",
        "{\"af_status\":\"Non-organic\",\"media_source\":\"Gr\xC3\xBC\xC3\x9F"
        "e\",\"campaign\":\"\xE6\x98\xA5 \xF0\x9F\x8E\x89\",\"af_sub1\":\"?q=1&r=2#frag\"}",
    };
    size_t sent = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // A new install each time, whose data comes from the data folder.
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        std::ofstream(attribution->TestDataPath()) << text;
        NewRun();
        // Created after NewRun, since it posts its results to that run's engine.
        auto observed = std::make_shared<ObservedHttp>(*engine);
        Build(observed);
        // The request never holds up a frame: pump until its result is handed back.
        for (int i = 0; i < 1000000 && observed->results.empty(); ++i) {
            // Simulated time runs far faster than the network, so most of these frames only wait.
            // The frame limit ends the loop when no answer ever comes.
            engine->Step(kDt);
            std::this_thread::yield();
        }
        ++sent;
        ASSERT_EQ(observed->results.size(), 1u) << "no answer";
        EXPECT_EQ(observed->results[0].status, 204) << observed->results[0].error;
        const auto targets = server.targets();
        // The server keeps the targets of both installs, so the count also shows that each install
        // sent exactly one request.
        ASSERT_EQ(targets.size(), sent);
        const std::string prefix = "GET /base/pb_gp.php?Fernquill_conversionData=";
        ASSERT_EQ(targets.back().rfind(prefix, 0), 0u) << targets.back();
        const std::string value = targets.back().substr(prefix.size());
        // Checked before decoding: an unescaped separator would cut the value short at a real
        // server even if the text looked right here.
        EXPECT_EQ(value.find_first_of("&=# ?"), std::string::npos) << value;
        EXPECT_EQ(Decode(value), text);
        // Analytics is not cleared between the installs and each delivers three events, so the
        // second media source is at index 3.
        EXPECT_EQ(EventNames().at(sent == 1 ? 0 : 3), sent == 1 ? "MediaSource_a&b=c#d"
                                                                : "MediaSource_Gr\xC3\xBC\xC3\x9F"
                                                                  "e");
        ExpectKeyNowhere();
    }
    // The folder was emptied for the second text, so the first event in the file belongs to that
    // install.
    EXPECT_EQ(Lines("event").at(0)["values"]["AppsFly_\xE6\x98\xA5 \xF0\x9F\x8E\x89"],
              "\xE6\x98\xA5 \xF0\x9F\x8E\x89");
}

TEST_F(Attribution, AnAddressThatCannotServeSendsNoPostbackButTheEventsStillGo) {
    struct Case {
        const char* base;
        const char* line;
    };
    const Case cases[] = {
        {"", "Postback address is not set; no postback sent"},
        {"ftp://127.0.0.1/base",
         "Postback address cannot be used (not an http or https address); no postback sent"},
        {"http://127.0.0.1/base?site=1",
         "Postback address cannot be used (the address holds a query or a fragment); no "
         "postback sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // Loaded before the new run, so that the objects work with this case's address.
        UseConstants(c.base);
        NewRun();
        Build();
        Step();
        logs.clear();
        analytics.events.clear();
        callbacks->didReceiveConversionData(R"({"af_status":"Organic"})");
        EXPECT_TRUE(http->urls.empty());
        // The refusal comes first and one more line follows, so a bad address does not cut the
        // handling short.
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0], c.line);
        EXPECT_EQ(analytics.events.size(), 3u);
    }
}

TEST_F(Attribution, WithoutADeveloperKeyNothingStarts) {
    const std::string none;
    UseConstants("http://127.0.0.1:9/base", &none);
    Build();
    // Twice the usual 1.5 s delay, so a late delivery would be seen.
    Step(3 * 64);
    EXPECT_EQ(std::count(logs.begin(), logs.end(),
                         "Attribution cannot start without an app id and a developer key"),
              1);
    EXPECT_TRUE(Lines("start").empty());
    EXPECT_TRUE(analytics.events.empty());
    logs.clear();
    // Called on the service directly, to show that it refuses events by itself when it has not
    // started.
    attribution->TrackEvent("Attribution", {{"k", "v"}});
    EXPECT_EQ(logs,
              std::vector<std::string>{"Attribution is not started; event 'Attribution' not sent"});
    EXPECT_TRUE(Lines("event").empty());
}

TEST(PostbackUrl, BuiltOnABaseWithLibcurlEscaping) {
    struct Case {
        const char* base;
        const char* value;
        const char* url;  // "" for a base that is refused
    };
    // The base may end in a slash or not; exactly one is put before the file name. The scheme is
    // matched in any case and comes out in lower case. Each byte of a UTF-8 character is escaped
    // separately, while "-._~" stays as it is. A base without a scheme, with another scheme, with
    // a fragment or with a space is refused.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "a b&c=d#e/\xC3\xA9",
         "http://127.0.0.1:8080/pb_gp.php?k=a%20b%26c%3Dd%23e%2F%C3%A9"},
        {"https://example.com/folder/", "-._~", "https://example.com/folder/pb_gp.php?k=-._~"},
        {"HTTP://example.com/a", "", "http://example.com/a/pb_gp.php?k="},
        {"", "x", ""},
        {"example.com/a", "x", ""},
        {"file:///etc/passwd", "x", ""},
        {"http://example.com/#top", "x", ""},
        {"http://exa mple.com/", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        std::string error;
        EXPECT_EQ(sdk::GetUrl(c.base, "pb_gp.php", "k", c.value, &error), c.url);
        // An error text is given exactly when no address is returned.
        EXPECT_EQ(error.empty(), *c.url != 0);
    }
}

}  // namespace
