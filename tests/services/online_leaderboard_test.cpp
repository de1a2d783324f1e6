// The game as the client of a leaderboard server, against a small server in the test: it
// keeps accounts, takes a score only with the replay that stands for it, and answers boards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/LeaderboardScreen.h"
#include "screens/ScreensFixture.h"
#include "sdk/ServerGameServices.h"
#include "services/GPGSIds.h"
#include "services/GooglePlayManager.h"

namespace {

using nlohmann::json;

// The server's side of the API, in memory. Its stand-in for a proof: a replay "R<score>"
// reproduces that score, anything else does not.
class FakeServer : public sdk::HttpClient {
  public:
    explicit FakeServer(sdk::ServerGameServices::Poster post) : post_(std::move(post)) {}

    // Goes through Send, so plain fetches are recorded in requests and fail when down is set, like
    // the rest.
    void Get(const std::string& url, Done done) override {
        sdk::HttpRequest r;
        r.url = url;
        Send(r, std::move(done));
    }
    // The request is recorded even while the server is down, so tests can see that an attempt was
    // made. The answer is worked out now, from the state at the time of sending, but handed over
    // through post_, so done never runs inside the call. Status 0 with a text stands for a
    // connection that failed.
    void Send(const sdk::HttpRequest& r, Done done) override {
        requests.push_back(r);
        const sdk::HttpResult answer =
            down ? sdk::HttpResult{0, "Connection refused", {}} : Answer(r);
        post_([done = std::move(done), answer] {
            if (done) done(answer);
        });
    }

    // A best of -1 means no score yet and keeps the player off the board. seq settles equal
    // scores: the lower one stands first.
    struct Player {
        std::string secret, name;
        int64_t best = -1;
        int seq = 0;
    };
    // Elements of a std::map stay where they are when others are added, so the pointers from Who
    // and Ranked hold while an answer is built.
    std::map<std::string, Player> players;  // by id
    std::vector<sdk::HttpRequest> requests;
    bool down = false;
    std::string hostileName;  // shown for every other player when set

    // Cuts the base address off by length, so each recorded address must begin with kBase. A query
    // stays in the result.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.method + " " + r.url.substr(kBase.size()));
        return out;
    }
    static inline const std::string kBase = "http://127.0.0.1:9";

  private:
    // With the replace handler, a name that is not valid UTF-8 goes out with U+FFFD for the bad
    // bytes; by default dump() would throw on it.
    static sdk::HttpResult Reply(long status, const json& body) {
        return {status, {}, body.dump(-1, ' ', false, json::error_handler_t::replace)};
    }
    static sdk::HttpResult Error(long status, const std::string& m) {
        return Reply(status, {{"error", m}});
    }
    // Finds the player by the secret in the Authorization header. Null means that no account has
    // it, which Answer turns into a 401.
    Player* Who(const sdk::HttpRequest& r) {
        for (const auto& [name, value] : r.headers)
            if (name == "Authorization")
                for (auto& [id, p] : players)
                    if (value == "Bearer " + p.secret) return &p;
        return nullptr;
    }
    // Highest score first, then the lower seq. Players added by OtherPlayer all have seq 0, and
    // the stable sort leaves those with equal scores in the map's order, by id.
    std::vector<std::pair<std::string, Player*>> Ranked() {
        std::vector<std::pair<std::string, Player*>> v;
        for (auto& [id, p] : players)
            if (p.best >= 0) v.push_back({id, &p});
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return a.second->best != b.second->best ? a.second->best > b.second->best
                                                    : a.second->seq < b.second->seq;
        });
        return v;
    }
    json Row(size_t i, const std::pair<std::string, Player*>& e) const {
        // The || binds before the ?:, so the real name is used when no hostileName is set or when
        // the player is called "Me". A test gives its own player that name to tell it from the
        // others.
        const std::string name =
            hostileName.empty() || e.second->name == "Me" ? e.second->name : hostileName;
        return {{"rank", i + 1},
                {"name", name},
                {"score", e.second->best},
                {"date", "2027-01-02T08:00:00Z"},
                {"replay", "r" + e.first}};
    }
    // New accounts, replays and the top of the board are answered without a secret. The
    // "around=me" board and everything below the second call of Who need one.
    sdk::HttpResult Answer(const sdk::HttpRequest& r) {
        const std::string path = r.url.substr(kBase.size());
        if (r.method == "POST" && path == "/v1/players") {
            // Ids follow the number of players, so the first account is "p1", and it is "p1" again
            // after a test clears the map.
            const std::string id = "p" + std::to_string(players.size() + 1);
            const std::string secret = "secret-" + id + "-0123456789abcdef0123456789";
            players[id] = {secret, "Player " + id, -1, 0};
            return Reply(200, {{"id", id}, {"secret", secret}});
        }
        if (r.method == "GET" && path.rfind("/v1/replays/", 0) == 0) {
            const std::string id = path.substr(12);
            // One replay exists, that of player "p1". Its text ends in a newline, which the client
            // is expected to take off.
            return id == "rp1" ? sdk::HttpResult{200, {}, "QUJD-_x\n"}
                               : Error(404, "no such replay");
        }
        if (r.method == "GET" && path.rfind("/v1/board?", 0) == 0) {
            const auto ranked = Ranked();
            json rows = json::array();
            if (path.find("around=me") != std::string::npos) {
                Player* me = Who(r);
                if (!me) return Error(401, "sign in first");
                json answer = {{"rank", nullptr}};
                for (size_t i = 0; i < ranked.size(); ++i)
                    if (ranked[i].second == me) {
                        answer["rank"] = i + 1;
                        // Takes the row above, the player's own and the row below, as far as they
                        // exist. Last of 13 (i = 12) gives two rows, ranks 12 and 13; first (i =
                        // 0) starts at 0, since i - 1 would wrap in an unsigned type. A player
                        // without a score keeps a null rank and an empty list.
                        for (size_t k = i > 0 ? i - 1 : 0; k < ranked.size() && k <= i + 1; ++k)
                            rows.push_back(Row(k, ranked[k]));
                    }
                answer["rows"] = rows;
                return Reply(200, answer);
            }
            for (size_t i = 0; i < ranked.size() && i < 10; ++i) rows.push_back(Row(i, ranked[i]));
            return Reply(200, {{"rows", rows}});
        }
        Player* me = Who(r);
        if (!me) return Error(401, "sign in first");
        const auto body = json::parse(r.body, nullptr, false);
        if (r.method == "PUT" && path == "/v1/players/me/name") {
            const std::string name = body.value("name", "");
            // The message carries an escape character, so that the tests can see whether the
            // client removes it before passing the text on.
            if (name == "Taken") return Error(400, "that name is not allowed\x1b[31m");
            me->name = name;
            return Reply(200, {{"name", name}});
        }
        if (r.method == "POST" && path == "/v1/scores") {
            const int64_t score = body.value("score", int64_t(-1));
            // A score of 120 is accepted with "R120" and with nothing else; "R7" or no replay
            // gives 422.
            if (body.value("replay", "") != "R" + std::to_string(score))
                return Error(422, "the replay does not reproduce the score");
            // Only a higher score moves seq, so posting the same best again does not cost the
            // player their place among equals. The number of requests so far serves as a rising
            // clock.
            if (score > me->best) {
                me->best = score;
                me->seq = int(requests.size());
            }
            return Reply(200, {{"rank", 1}, {"score", score}, {"replay", "x"}});
        }
        return Error(404, "no such path");
    }
    sdk::ServerGameServices::Poster post_;
};

// The app with a server configured: the local service under it, the best round's replay kept
// as "R<score>" once a round has one.
class OnlineLeaderboard : public testutil::ScreensFixture {
  protected:
    // The server has to be connected and bestRound set before the frames run, since the sign-in
    // they carry out must already reach the online service.
    void SetUp() override {
        ScreensFixture::SetUp();
        account = "Ada";
        Connect();
        GooglePlayManager::bestRound = [this] {
            return GooglePlayManager::BestRound{bestScore, bestReplay};
        };
        Step(2);  // GameManager signs in before its first frame
        logs.clear();
    }
    // Whatever refers to the fixture or to online is unhooked before online is destroyed. The base
    // comes last, because answers are posted through its engine.
    void TearDown() override {
        GooglePlayManager::bestRound = nullptr;
        sdk::GameServices::SetInstance(nullptr);
        online.reset();
        ScreensFixture::TearDown();
    }
    // A new run of the game on the same data folder and server.
    void Connect(const std::string& url = FakeServer::kBase) {
        // The old service is unregistered before it is destroyed, so the global instance does not
        // point at a dead object in between.
        sdk::GameServices::SetInstance(nullptr);
        online.reset();
        auto local = std::make_unique<sdk::LocalGameServices>(
            eng::files::Join(dataDir, "leaderboard.json"), [this] { return account; });
        auto post = [this](std::function<void()> fn) { engine->Post(std::move(fn)); };
        online = std::make_unique<sdk::ServerGameServices>(
            sdk::ServerGameServices::Config{url, AccountFile()}, std::move(local), post,
            [this](sdk::ServerGameServices::Poster p) {
                // The fake server is made on the first connection and then reused, so its accounts
                // and recorded requests outlast a new run of the game, as a real server's would.
                if (!server) server = std::make_shared<FakeServer>(std::move(p));
                return server;
            });
        online->Activate({{board(), "BEST SCORE"}});
        sdk::GameServices::SetInstance(online.get());
    }
    std::string AccountFile() const { return eng::files::Join(dataDir, "server-account.json"); }
    const std::string& board() const { return GPGSIds::leaderboard_high_score(); }
    // The server's answer is itself posted to the engine and needs a frame to arrive; the second
    // frame is for anything that handling it posts in turn.
    void Post(uint32_t best) {
        GooglePlayManager::PostScore(best, board());
        Step(2);
    }
    bool Logged(const std::string& part) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Another player with a proved best, straight on the server.
    void OtherPlayer(const std::string& id, const std::string& name, int64_t best) {
        // Writes straight into the map, so no request is recorded and no replay is needed.
        server->players[id] = {"other-secret-" + id + "-0123456789", name, best, 0};
    }

    // Shared, because the service holds the server as well and the fixture must keep it while
    // services come and go.
    std::shared_ptr<FakeServer> server;
    std::unique_ptr<sdk::ServerGameServices> online;
    int64_t bestScore = -1;
    std::string bestReplay;
};

TEST_F(OnlineLeaderboard, SignInMakesOneAccountKeptPrivatelyAndReusedByTheNextRun) {
    EXPECT_EQ(server->Paths(), std::vector<std::string>{"POST /v1/players"});
    ASSERT_TRUE(online->hasAccount());
    struct stat st {};
    ASSERT_EQ(stat(AccountFile().c_str(), &st), 0);
    // Read and write for the owner and nothing for others, as the file holds the secret that
    // stands for the account.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string secret = server->players.at("p1").secret;

    // A second sign-in (a leaderboard button) and the next run both use that account, the
    // server's address written with a slash or without.
    GooglePlayManager::Authenticating(nullptr);
    Step(2);
    // If the slash counted as part of the address, the account saved without it would not be found
    // and a second player would appear on the server.
    Connect(FakeServer::kBase + "/");
    GooglePlayManager::Authenticating(nullptr);
    Step(2);
    EXPECT_EQ(server->players.size(), 1u);
    // The score landing on "p1" shows that the saved secret is really sent after the restart, not
    // just that no new account was made.
    bestScore = 40;
    bestReplay = "R40";
    Post(40);
    EXPECT_EQ(server->players.at("p1").best, 40);
    for (const std::string& l : logs) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

TEST_F(OnlineLeaderboard, TwoSignInsAtOnceMakeOneAccount) {
    // The fixture has already signed in once. Removing the file and connecting again gives a run
    // without an account, and clearing requests leaves that first sign-up out of the count.
    std::filesystem::remove(AccountFile());
    Connect();
    server->requests.clear();
    GooglePlayManager::Authenticating(nullptr);
    // This call comes before the first one's answer, so it has to join the sign-in under way
    // instead of asking for another account.
    GooglePlayManager::Authenticating(nullptr);
    Step(3);
    EXPECT_EQ(server->Paths(), std::vector<std::string>{"POST /v1/players"});
}

// What the game-over screen's post does, by what is kept beside the best score.
TEST_F(OnlineLeaderboard, TheBestScoreGoesOnlineOnlyWithItsOwnReplay) {
    struct Case {
        const char* what;
        int64_t keptScore;
        std::string keptReplay;
        bool down;
        bool sent;
        const char* postLine;
        const char* why;  // the line that says what happened, "" for none
    };
    // Each case posts 120, and it goes online only if the kept score is also 120 and has a replay.
    // With 80 and "R80" the replay proves another score, so nothing is sent, and the post still
    // counts as done because the device's own board took it. Once a request goes out, the server's
    // answer decides the line: 422 or no connection gives False.
    const Case cases[] = {
        {"proved", 120, "R120", false, true, "post score: True", ""},
        {"made before replays", 90, "", false, false, "post score: True", "has no replay"},
        {"the replay is an older best's", 80, "R80", false, false, "post score: True",
         "has no replay"},
        {"not reproduced", 120, "R7", false, true, "post score: False", "422"},
        {"server down", 120, "R120", true, true, "post score: False", "cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->requests.clear();
        server->down = c.down;
        logs.clear();
        bestScore = c.keptScore;
        bestReplay = c.keptReplay;
        Post(120);
        const bool sent = !server->requests.empty();
        EXPECT_EQ(sent, c.sent);
        if (sent) {
            const auto& r = server->requests.back();
            EXPECT_EQ(r.method + " " + r.url, "POST " + FakeServer::kBase + "/v1/scores");
            EXPECT_EQ(json::parse(r.body), (json{{"score", 120}, {"replay", c.keptReplay}}));
        }
        EXPECT_EQ(Lines(c.postLine), 1);
        if (*c.why) {
            EXPECT_TRUE(Logged(c.why));
        }
        // Never queued nor retried: later frames send nothing more.
        const size_t sentSoFar = server->requests.size();
        Step(64);
        EXPECT_EQ(server->requests.size(), sentSoFar);
    }
    EXPECT_EQ(server->players.at("p1").best, 120);
    // The device's own board has the score whatever the server said.
    std::vector<sdk::Leaderboard> local;
    // The cast holds because Connect puts a LocalGameServices under the online one. The error text
    // is not wanted, so null is passed for it.
    ASSERT_TRUE(static_cast<sdk::LocalGameServices&>(online->local()).Read(&local, nullptr));
    ASSERT_FALSE(local.front().entries.empty());
    EXPECT_EQ(local.front().entries.front().score, 120);
}

// Quitting right after a game over: no frame follows, yet the post is answered and logged.
TEST_F(OnlineLeaderboard, FlushHandlesTheAnswerOfAPostWithoutAFrame) {
    bestScore = 70;
    bestReplay = "R70";
    GooglePlayManager::PostScore(uint32_t(70), board());
    EXPECT_EQ(Lines("post score: True"), 0);
    // No frame has run, so the answer is still waiting. Flush handles it on the spot, and the
    // count of one after the later frames shows that it is not handled twice.
    online->Flush(1000);
    EXPECT_EQ(Lines("post score: True"), 1);
    EXPECT_EQ(server->players.at("p1").best, 70);
    Step(2);  // and the frame that comes after all finds nothing more to do
    EXPECT_EQ(Lines("post score: True"), 1);
}

TEST_F(OnlineLeaderboard, AnAccountTheServerNoLongerKnowsIsReplacedAtTheNextSignIn) {
    // The secret on the device now matches no player, so the post gets a 401. The client then
    // drops its account, and the following sign-in asks for a new one instead of repeating the old
    // secret.
    server->players.clear();  // the server lost its data
    bestScore = 50;
    bestReplay = "R50";
    Post(50);
    EXPECT_EQ(Lines("post score: False"), 1);
    EXPECT_FALSE(online->hasAccount());
    GooglePlayManager::Authenticating(nullptr);
    Step(2);
    ASSERT_TRUE(online->hasAccount());
    Post(50);
    EXPECT_EQ(Lines("post score: True"), 1);
}

TEST_F(OnlineLeaderboard, AnAccountFileForAnotherServerOrDamagedIsNotUsed) {
    // Another server's account stays beside the new one; a damaged file gives way to a new one.
    const std::string kept = R"({"servers": {"https://elsewhere.example": {"id": "q1",
        "secret": "elsewhere-secret-0123456789abcdef", "name": "Q"}}})";
    // The third text is well-formed and for the right server, but its secret decodes to one with a
    // line break, which would end the Authorization header early and start another. Such an
    // account counts as damaged, so a new one is requested.
    for (const std::string& text : {kept, std::string("{not json"),
                                    std::string(R"({"servers": {"http://127.0.0.1:9": )"
                                                R"({"id": "p1", "secret": "a\r\nX-Evil: 1"}}})")}) {
        SCOPED_TRACE(text);
        server->players.clear();
        server->requests.clear();
        std::ofstream(AccountFile()) << text;
        Connect();
        GooglePlayManager::Authenticating(nullptr);
        Step(2);
        EXPECT_EQ(server->Paths(), std::vector<std::string>{"POST /v1/players"});
        ASSERT_TRUE(online->hasAccount());
    }
    // The loop ended with another text in the file, so the other server's account is written
    // again. The sign-in must add its own entry beside it and not replace the whole file.
    std::ofstream(AccountFile()) << kept;
    Connect();
    GooglePlayManager::Authenticating(nullptr);
    Step(2);
    std::ifstream in(AccountFile());
    const json doc = json::parse(in);
    EXPECT_TRUE(doc["servers"].contains("https://elsewhere.example"));
    EXPECT_TRUE(doc["servers"].contains(FakeServer::kBase));
}

TEST_F(OnlineLeaderboard, BoardsMarkThePlayerAndShowHostileNamesSafely) {
    // Twelve others with scores from 1000 down to 989 and the player with 5 make 13 rows: the
    // player is outside the top ten and last on the board.
    for (int i = 0; i < 12; ++i) OtherPlayer("o" + std::to_string(i), "x", 1000 - i);
    server->players.at("p1").best = 5;
    server->players.at("p1").name = "Me";
    // A right-to-left override, a bell and an invalid byte. The first two vanish, the byte becomes
    // U+FFFD, and the rest is cut to 15 characters and an ellipsis. The literal is split because
    // the "e" of "evil" would otherwise be read as part of the hex escape before it.
    server->hostileName =
        "\xE2\x80\xAE"
        "evil\x07\xff"
        " name that goes on and on";
    bool answered = false;
    // The result joins two lists that the server gives separately, the top rows and those around
    // the player. An ASSERT in the callback leaves only the callback, and answered is there so
    // that one that never runs fails the test.
    online->FetchBoard(
        sdk::Period::Week, 10, [&](bool ok, const sdk::OnlineBoard& b, const std::string& error) {
            answered = true;
            ASSERT_TRUE(ok) << error;
            ASSERT_EQ(b.top.size(), 10u);
            EXPECT_EQ(b.top[0].name, "evil\xEF\xBF\xBD name that\xE2\x80\xA6");
            EXPECT_EQ(b.top[0].replay, "ro0");
            EXPECT_FALSE(
                std::any_of(b.top.begin(), b.top.end(), [](const auto& r) { return r.player; }));
            ASSERT_EQ(b.around.size(), 2u);
            EXPECT_EQ(b.around[1].rank, 13);
            EXPECT_TRUE(b.around[1].player);
            EXPECT_EQ(b.around[1].name, "Me");
        });
    EXPECT_FALSE(answered);  // never inside the call
    Step();
    EXPECT_TRUE(answered);
    EXPECT_NE(server->requests.back().url.find("period=week"), std::string::npos);
}

TEST_F(OnlineLeaderboard, MalformedBoardAnswersAreRefusedWithoutACrash) {
    // Answers each request sent with status 200 and the fixed body, through the poster, so that
    // only the parsing of the body is under test.
    struct Broken : sdk::HttpClient {
        std::string body;
        sdk::ServerGameServices::Poster post;
        void Get(const std::string&, Done) override {}
        void Send(const sdk::HttpRequest&, Done done) override {
            post([done, b = body] { done({200, {}, b}); });
        }
    };
    // Only the text with "[1," is a real list: its two entries are unusable and are skipped, which
    // leaves an empty board that still counts as ok. 1e400 is too large for a double, so nlohmann
    // refuses that whole text.
    for (const char* body : {"", "[]", "{\"rows\": 5}", "{\"rows\": [1, {\"rank\": \"x\"}]}",
                             "{\"rows\": [{\"rank\": 1, \"score\": 1e400}]}", "\xff\xfe"}) {
        SCOPED_TRACE(body);
        auto broken = std::make_shared<Broken>();
        broken->body = body;
        sdk::ServerGameServices s(
            {FakeServer::kBase, AccountFile()},
            std::make_unique<sdk::LocalGameServices>(eng::files::Join(dataDir, "lb.json")),
            [this](std::function<void()> fn) { engine->Post(std::move(fn)); },
            [broken](sdk::ServerGameServices::Poster p) {
                broken->post = std::move(p);
                return broken;
            });
        // Both start at values the checks do not accept together, so a callback that never comes
        // is noticed.
        bool ok = true;
        size_t rows = 99;
        s.FetchBoard(sdk::Period::All, 10,
                     [&](bool k, const sdk::OnlineBoard& b, const std::string&) {
                         ok = k;
                         rows = b.top.size();
                     });
        Step();
        // A list whose rows cannot be shown is a board without them; anything else fails.
        const bool list = std::string(body).find("[1,") != std::string::npos;
        EXPECT_EQ(ok, list);
        EXPECT_EQ(rows, 0u);
    }
}

TEST_F(OnlineLeaderboard, TheNameIsCheckedSentAndKept) {
    struct Case {
        std::string typed;
        bool sent;
        std::string error;  // part of it
    };
    // Spaces at the ends are trimmed before the check. "seventeen letters" is 17 characters, one
    // over the limit. The invisible mark is refused and not quietly removed, so the player knows
    // what is saved. "Taken" passes the client's checks and is turned down by the server, whose
    // message arrives without its escape character.
    const Case cases[] = {
        {"  Ada Lovelace  ", true, ""},
        {"   ", false, "at least one"},
        {"seventeen letters", false, "at most 16"},
        {"Ada\xE2\x80\xAE", false, "character"},
        {"Taken", true, "refused the name (400: that name is not allowed[31m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        server->requests.clear();
        // An empty optional means not answered yet, which an empty string could not be told from
        // success. Names refused on the device also wait for the frame, so callers see the same
        // order either way.
        std::optional<std::string> error;
        online->SetName(c.typed, [&](bool ok, const std::string& e) { error = ok ? "" : e; });
        EXPECT_FALSE(error);
        Step(2);
        ASSERT_TRUE(error);
        EXPECT_EQ(!server->requests.empty(), c.sent);
        if (c.error.empty())
            EXPECT_EQ(*error, "");
        else
            EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
    EXPECT_EQ(server->players.at("p1").name, "Ada Lovelace");
    EXPECT_EQ(json::parse(server->requests.back().body)["name"], "Taken");
    Connect();  // the next run shows the name last set
    // A new run has no name until it signs in; then the accepted name is back, and the refused
    // "Taken" has left no trace.
    EXPECT_EQ(online->name(), "");
    GooglePlayManager::Authenticating(nullptr);
    Step(2);
    EXPECT_EQ(online->name(), "Ada Lovelace");
}

TEST_F(OnlineLeaderboard, ReplaysAreFetchedByIdAndOnlySafeIdsGoIntoThePath) {
    std::vector<std::string> got;
    auto keep = [&](bool ok, const std::string& text, const std::string& error) {
        got.push_back(ok ? "ok " + text : "no " + error);
    };
    // The three answers come in the order of the calls, all within one frame. The third id would
    // lead to another path on the server, so it is turned down on the device.
    online->FetchReplay("rp1", keep);
    online->FetchReplay("missing", keep);
    online->FetchReplay("../v1/players", keep);
    Step();
    EXPECT_EQ(got, (std::vector<std::string>{"ok QUJD-_x", "no 404: no such replay",
                                             "no not a replay id"}));
}

TEST(ServerText, NamesFromOutsideAreMadeSafeToShow) {
    // Runs of spaces and tabs become one space, and control or invisible characters go. An invalid
    // sequence gives one U+FFFD for each broken part: two for C0 AF, one for the three bytes ED A0
    // 80. Sixteen characters fit as they are; seventeen become fifteen and an ellipsis.
    const std::pair<std::string, std::string> cases[] = {
        {"Ada", "Ada"},
        {"  Ada \t  Lovelace ", "Ada Lovelace"},
        {"\xE2\x80\xAEgnp.exe", "gnp.exe"},  // right-to-left override
        {"a\xE2\x80\x8B\xE2\x81\xA0"
         "b\xEF\xBB\xBF",
         "ab"},  // zero-width, word joiner, BOM
        {"line\nbreak\r\x1b[2J", "linebreak[2J"},
        {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"},
        {"bad\xC0\xAF"
         "byte\xED\xA0\x80",
         "bad\xEF\xBF\xBD\xEF\xBF\xBD"
         "byte\xEF\xBF\xBD"},
        {"\xE3\x85\xA4\xE2\x80\x8F", ""},  // a Hangul filler and a mark: nothing to see
        {"abcdefghijklmnopq", "abcdefghijklmno\xE2\x80\xA6"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sdk::SafeName(in), out) << in;
}

TEST(ServerText, ServerAddresses) {
    // An empty answer means there is no problem. A path or a final slash is allowed, and the
    // scheme may be in capitals.
    for (const char* good : {"http://localhost:8080", "https://scores.example/rm/", "HTTP://a"})
        EXPECT_EQ(sdk::ServerUrlProblem(good), "") << good;
    // Refused are a missing or different scheme, a missing host, a query or fragment, and spaces
    // or line breaks.
    for (const char* bad : {"", "localhost:8080", "ftp://a", "http://", "http:///x",
                            "http://a/?q=1", "http://a/#f", "http://a b", "http://a\r\n"})
        EXPECT_NE(sdk::ServerUrlProblem(bad), "") << bad;
}

// The screen, through the app's presenter and real taps.
class OnlineLeaderboardScreen : public OnlineLeaderboard {
  protected:
    // Bo's 700 stands above the player's 300, so in the tests below Row0 is Bo and Row1 is the
    // player. The post also puts the 300 on the device's own board.
    void SetUp() override {
        OnlineLeaderboard::SetUp();
        InstallLeaderboardScreen();
        SetReplayWatcher([this](const std::string& text) { watched.push_back(text); });
        OtherPlayer("o1", "Bo", 700);
        bestScore = 300;
        bestReplay = "R300";
        Post(300);
    }
    // The watcher refers to this fixture, so it is removed before the rest is taken down.
    void TearDown() override {
        SetReplayWatcher(nullptr);
        OnlineLeaderboard::TearDown();
    }
    eng::GameObject* Overlay() const { return engine->Find("LeaderboardScreen"); }
    eng::GameObject* Find(const std::string& name) const {
        return Overlay() ? Overlay()->FindDescendant(name) : nullptr;
    }
    std::string Text(const std::string& name) const {
        eng::GameObject* o = Find(name);
        return o ? o->GetComponent<eng::Label>()->text : "(none)";
    }
    std::string Cell(int row, const char* cell) const {
        eng::GameObject* r = Find("Row" + std::to_string(row));
        return r ? r->FindChild(cell)->GetComponent<eng::Label>()->text : "(no row)";
    }
    // A failed ASSERT ends only this helper, and the test goes on after it. The frame that follows
    // the tap lets the screen act on it.
    void TapOn(const std::string& name) {
        eng::GameObject* o = Find(name);
        ASSERT_NE(o, nullptr) << name;
        const eng::Vec3 p = o->position();
        engine->Tap({p.x, p.y});
        Step();
    }
    std::vector<std::string> watched;
};

TEST_F(OnlineLeaderboardScreen, ShowsEveryPlayersBoardAfterLoadingAndThisDevicesOneTabAway) {
    GooglePlayManager::OpenLeaderboard(nullptr);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Text("Status"), "Loading\xE2\x80\xA6");
    EXPECT_EQ(Cell(0, "Name"), "(no row)");
    // The screen opens at once with its loading line; the rows come with the server's answer, a
    // frame later.
    Step();
    EXPECT_EQ(Cell(0, "Name"), "Bo");
    EXPECT_EQ(Cell(1, "Name"), "Player p1");
    EXPECT_EQ(Cell(1, "Score"), "300");
    EXPECT_NE(Find("Row1")->FindChild("Highlight"), nullptr);
    EXPECT_EQ(Find("Row0")->FindChild("Highlight"), nullptr);
    EXPECT_EQ(Text("YourName"), "Your name: Player p1");  // the server's until one is set

    // The frame inside TapOn sends the request for the day's board, and the next one brings the
    // rows.
    TapOn("TabDay");
    EXPECT_NE(server->requests.back().url.find("period=day"), std::string::npos);
    Step();
    EXPECT_EQ(Cell(1, "Score"), "300");

    // The device's board is read locally, so its rows are there without another frame.
    TapOn("TabDevice");
    EXPECT_EQ(Text("Status"), "Rounds played on this device");
    EXPECT_EQ(Cell(0, "Name"), "Ada");  // the device's own board, by the system account
    EXPECT_EQ(Cell(1, "Name"), "(no row)");
}

TEST_F(OnlineLeaderboardScreen, APlayButtonHandsTheRowsReplayOn) {
    GooglePlayManager::OpenLeaderboard(nullptr);
    Step();
    // Row1 belongs to "p1", whose replay is the one the fake server has; Bo's would be answered
    // with 404.
    eng::GameObject* play = Find("Row1")->FindChild("Play");
    ASSERT_NE(play, nullptr);
    const eng::Vec3 p = play->position();
    engine->Tap({p.x, p.y});
    Step(2);
    EXPECT_EQ(watched, std::vector<std::string>{"QUJD-_x"});
}

TEST_F(OnlineLeaderboardScreen, WithTheServerDownItOpensOnThisDevicesRounds) {
    server->down = true;
    GooglePlayManager::OpenLeaderboard(nullptr);
    Step();
    // This tab keeps to the online board even when the server cannot be reached: it reports that
    // and shows no rows, instead of passing off the device's rounds as everyone's.
    TapOn("TabAll");  // a try that finds no server says so
    Step();
    EXPECT_NE(Text("Status").find("Offline"), std::string::npos) << Text("Status");
    EXPECT_EQ(Cell(0, "Name"), "(no row)");
    TapOn("Close");
    Step();
    GooglePlayManager::OpenLeaderboard(nullptr);  // now known to be unreachable
    Step();
    EXPECT_NE(Text("Status").find("this device's rounds"), std::string::npos) << Text("Status");
    // This 300 comes from the local board, which took the fixture's post as well.
    EXPECT_EQ(Cell(0, "Score"), "300");
}

TEST_F(OnlineLeaderboardScreen, TheNameIsTypedOnTheKeysAndShownOnceSaved) {
    GooglePlayManager::OpenLeaderboard(nullptr);
    Step();
    TapOn("EditName");
    ASSERT_NE(Find("NamePanel"), nullptr);
    // The keys start in capitals, so KeyCase after the first letter makes the next ones small: A,
    // d, a, a space, 7. One KeyErase leaves nothing in front of them.
    for (const char* k : {"KeyErase", "KeyA", "KeyCase", "KeyD", "KeyA", "KeySpace", "Key7"})
        TapOn(k);
    EXPECT_EQ(Find("Field")->FindChild("Text")->GetComponent<eng::Label>()->text, "Ada 7");
    TapOn("Save");
    Step(2);
    EXPECT_EQ(Find("NamePanel"), nullptr);
    EXPECT_EQ(server->players.at("p1").name, "Ada 7");
    EXPECT_EQ(Text("YourName"), "Your name: Ada 7");
    // Saving the name asks for the board again, and this frame brings the rows that carry it.
    Step();
    EXPECT_EQ(Cell(1, "Name"), "Ada 7");  // the board is read again
}

TEST_F(OnlineLeaderboardScreen, WithoutAServerTheScreenSaysItShowsThisDevicesRounds) {
    // Puts the base fixture's local service in place of the online one, which stays alive until
    // TearDown. Its presenter is cleared so that the app's screen is used.
    sdk::GameServices::SetInstance(services.get());
    services->presenter = nullptr;
    services->Activate({{board(), "BEST SCORE"}});
    // Signs in on the service just put in place, because opening the board while signed out would
    // only start a sign-in.
    GooglePlayManager::Authenticating(nullptr);
    Step();
    GooglePlayManager::OpenLeaderboard(nullptr);
    Step();
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Text("Status"), "Rounds played on this device");
    // With no server there is nothing to choose between, so the tab for everyone's scores is not
    // built.
    EXPECT_EQ(Find("TabAll"), nullptr);
}

}  // namespace
