// The API against a real server process on a free loopback port, for both back ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "ServerProcess.h"
#include "replay/Replay.h"

namespace {

using nlohmann::json;
using servertest::Database;
using servertest::ServerProcess;

// One answer from the server. status stays 0 when no answer came, and body is a discarded value
// when the text is not JSON, so plain-text answers are read through text.
struct Call {
    int status = 0;
    json body;
    std::string text;
    httplib::Headers headers;
};

// Runs each test on SQLite (false) and on PostgreSQL (true). A test first calls Start with its own
// options, as the helpers need a running server, and then talks to it over HTTP through Do. Start
// may be called again on the same folder and database to see what survived a restart.
class Api : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp early while TearDown still runs, which is why TearDown checks
        // whether data_ is set.
        if (GetParam() && !Database::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL cluster (tools/server-check.sh starts one)";
        data_ = servertest::MakeTempDir();
        db_ = std::make_unique<Database>(GetParam());
    }
    // The server goes first, so that it holds neither the database nor the folder while they are
    // removed. The log lies beside the folder, not in it, and is removed by name.
    void TearDown() override {
        server_.reset();
        db_.reset();
        if (!data_.empty()) std::filesystem::remove_all(data_);
        if (!data_.empty()) std::filesystem::remove(data_ + ".log");
    }
    // The options in extra follow the defaults on the command line, so tests that pass --workers 1
    // count on the later value winning over the default 2.
    void Start(std::vector<std::string> extra = {}, bool gameProofs = false) {
        // Replacing the old object kills a server that is still running before the new one starts.
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->Start(data_, db_->url(), extra, gameProofs))
            << "the server did not start";
    }
    // An empty secret sends no Authorization header, which is how a signed-out caller is played. A
    // method not named in the chain goes out as POST.
    Call Do(const std::string& method, const std::string& path, const std::string& body = "",
            const std::string& secret = "", httplib::Headers headers = {}) {
        // A client per call means a connection per call, so one thread can use Do while another
        // waits for its answer.
        auto c = server_->Client();
        if (!secret.empty()) headers.emplace("Authorization", "Bearer " + secret);
        httplib::Result r =
            method == "GET"       ? c.Get(path.c_str(), headers)
            : method == "PUT"     ? c.Put(path.c_str(), headers, body, "application/json")
            : method == "OPTIONS" ? c.Options(path.c_str(), headers)
            : method == "HEAD"    ? c.Head(path.c_str(), headers)
                                  : c.Post(path.c_str(), headers, body, "application/json");
        Call out;
        if (!r) return out;
        out.status = r->status;
        out.text = r->body;
        out.headers = r->headers;
        // The last argument turns exceptions off: text that is not JSON gives a discarded value in
        // place of a throw.
        out.body = json::parse(r->body, nullptr, false);
        return out;
    }
    // Signs up and returns the secret, which stands for the player in later calls. The optional
    // name is set by a second request that already needs it.
    std::string NewPlayer(const std::string& name = "") {
        Call c = Do("POST", "/v1/players", "{}");
        EXPECT_EQ(c.status, 200) << c.text;
        std::string secret = c.body.value("secret", "");
        if (!name.empty()) {
            EXPECT_EQ(Do("PUT", "/v1/players/me/name", json{{"name", name}}.dump(), secret).status,
                      200);
        }
        return secret;
    }
    // Sends the claimed score beside the replay that must prove it; the tests of forgeries make
    // the two disagree.
    Call Post(const std::string& secret, int64_t score, const std::string& replay) {
        return Do("POST", "/v1/scores", json{{"score", score}, {"replay", replay}}.dump(), secret);
    }
    // Writes the text the test worker understands. recorded is the score the replay states and
    // played the one it comes to, so 500 and 480 yield the cause differs. The tag makes texts
    // distinct or picks a worker behaviour. Inside this class the name hides the game's own Replay
    // type, hence the leading :: where that one is meant.
    static std::string Replay(const std::string& mode, int64_t recorded, int64_t played,
                              const std::string& tag) {
        return "fake:" + mode + ":" + std::to_string(recorded) + ":" + std::to_string(played) +
               ":" + tag;
    }
    // For queries that must succeed; refused ones go through Do, so that their status can be
    // checked.
    json Board(const std::string& query, const std::string& secret = "") {
        Call c = Do("GET", "/v1/board?" + query, "", secret);
        EXPECT_EQ(c.status, 200) << query << ": " << c.text;
        return c.body;
    }
    // Keeps the order of the board, so comparing with a Table checks the ranking as well as the
    // content.
    static std::vector<std::pair<std::string, int64_t>> RowsOf(const json& board) {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const auto& r : board["rows"]) out.emplace_back(r["name"], r["score"]);
        return out;
    }

    std::string data_;
    std::unique_ptr<Database> db_;
    // Empty until Start has run, so Do must not be called before it.
    std::unique_ptr<ServerProcess> server_;
};

// An absent header and an empty one look the same here; where absence itself is the point, the
// tests count the header instead.
std::string Header(const Call& c, const char* key) {
    auto it = c.headers.find(key);
    return it == c.headers.end() ? std::string() : it->second;
}

using Table = std::vector<std::pair<std::string, int64_t>>;

TEST_P(Api, SignInGivesAnAccountWhoseSecretAloneSignsIn) {
    Start();
    Call a = Do("POST", "/v1/players", "{}"), b = Do("POST", "/v1/players", "{}");
    ASSERT_EQ(a.status, 200);
    std::string secret = a.body["secret"];
    EXPECT_EQ(secret.size(), 43u);  // 256 bits, base64url
    EXPECT_NE(a.body["id"], b.body["id"]);
    EXPECT_NE(a.body["secret"], b.body["secret"]);
    EXPECT_EQ(Do("PUT", "/v1/players/me/name", R"({"name":"Ada"})", secret).status, 200);
    std::string oneOff = secret;
    // Changing the first letter is sure to change the decoded bytes. The last of the 43 letters
    // carries 4 bits, not 6, so a different one there might decode to the same secret.
    oneOff[0] = oneOff[0] == 'x' ? 'y' : 'x';  // a secret one letter away
    // No secret at all, a wrong one, and the account's id, which names the account but must not
    // open it.
    for (const std::string& bad : {std::string(), oneOff, a.body["id"].get<std::string>()}) {
        Call c = Do("PUT", "/v1/players/me/name", R"({"name":"Eve"})", bad);
        EXPECT_EQ(c.status, 401) << bad;
        EXPECT_TRUE(c.body.contains("error"));
    }
    // Only the hash is kept: the secret is nowhere in the database's files, nor in the log.
    server_->Stop();
    // Read after the stop, so the log is complete.
    EXPECT_EQ(server_->LogText().find(secret), std::string::npos);
    // SQLite keeps its files in the data folder; those of PostgreSQL belong to the cluster and
    // cannot be searched from here.
    if (!GetParam()) {
        for (auto& f : std::filesystem::directory_iterator(data_)) {
            std::ifstream in(f.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(bytes.find(secret), std::string::npos) << f.path();
        }
    }
}

TEST_P(Api, NamesAreTrimmedAndHostileOnesRefusedWithAMessage) {
    // 0 lifts the player's limit, as this one player makes many requests in a row.
    Start({"--rate-player", "0"});
    std::string secret = NewPlayer();
    // Gives the player a row on the board, where the name can be read back.
    ASSERT_EQ(Post(secret, 50, Replay("Classic", 50, 50, "n")).status, 200);
    struct Case {
        std::string body;
        int status;
        std::string shown;  // on the board, for the good ones
    };
    // Sixteen characters are accepted and seventeen are too many. Bodies that dump() could not
    // write, such as invalid UTF-8, on which it throws, are spelled out by hand. The order matters
    // at one point: the check after the loop expects the name of the last accepted case, so a good
    // case added later changes it.
    const Case cases[] = {
        {json{{"name", "  Zoë  "}}.dump(), 200, "Zoë"},
        {json{{"name", "李小龍"}}.dump(), 200, "李小龍"},
        {json{{"name", "<b>&amp;\"</b>'"}}.dump(), 200, "<b>&amp;\"</b>'"},  // text, not markup
        {json{{"name", "sixteen chars ok"}}.dump(), 200, "sixteen chars ok"},
        {json{{"name", "seventeen chars!!"}}.dump(), 400, ""},
        {json{{"name", "   "}}.dump(), 400, ""},
        {json{{"name", ""}}.dump(), 400, ""},
        {json{{"name", "evil\u202Egnp.exe"}}.dump(), 400, ""},  // right-to-left override
        {json{{"name", "a\u200Bb"}}.dump(), 400, ""},           // zero-width space
        {json{{"name", "a\u2066b"}}.dump(), 400, ""},           // isolate
        {json{{"name", "tab\there"}}.dump(), 400, ""},
        {json{{"name", "bell\x07"}}.dump(), 400, ""},
        {json{{"name", "\xE3\x85\xA4"}}.dump(), 400, ""},  // Hangul filler, draws nothing
        {R"({"name":"\udc00x"})", 400, ""},                // a lone surrogate
        {"{\"name\":\"\xff\xfe\"}", 400, ""},              // not UTF-8
        {R"({"name":42})", 400, ""},
        {R"({"nom":"Ada"})", 400, ""},
        {R"(["Ada"])", 400, ""},
        {R"({"name":"Ada")", 400, ""},
    };
    std::string last = "Player";
    for (const auto& c : cases) {
        Call r = Do("PUT", "/v1/players/me/name", c.body, secret);
        EXPECT_EQ(r.status, c.status) << c.body;
        if (c.status != 200) {
            EXPECT_FALSE(r.body.value("error", "").empty()) << c.body;
            continue;
        }
        json board = Board("top=1");
        EXPECT_EQ(board["rows"][0]["name"], c.shown) << c.body;
    }
    // A refused name leaves the last good one in place.
    EXPECT_EQ(Board("top=1")["rows"][0]["name"], "sixteen chars ok");
}

TEST_P(Api, AProvedScoreIsStoredRankedAndItsReplayServed) {
    Start();
    std::string ada = NewPlayer("Ada");
    std::string replay = Replay("Classic", 1200, 1200, "r1");
    Call c = Post(ada, 1200, replay);
    ASSERT_EQ(c.status, 200) << c.text;
    EXPECT_EQ(c.body["rank"], 1);
    EXPECT_EQ(c.body["score"], 1200);
    std::string id = c.body["replay"];
    // The test worker makes the id from the first 16 bytes of the text's SHA-256, written as 32
    // hex digits, so the same replay has the same id every time.
    EXPECT_EQ(id.size(), 32u);
    Call text = Do("GET", "/v1/replays/" + id);
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.text, replay);
    json row = Board("mode=all&period=all&top=10")["rows"][0];
    EXPECT_EQ(row["rank"], 1);
    EXPECT_EQ(row["name"], "Ada");
    EXPECT_EQ(row["score"], 1200);
    EXPECT_EQ(row["replay"], id);
    EXPECT_EQ(row["date"].get<std::string>().size(), 24u);  // 2027-01-02T07:48:01.000Z
    // An unknown id of the right length, a path leading upwards and a short word are answered
    // alike.
    for (const std::string& missing :
         {std::string(32, '0'), std::string("../etc/passwd"), std::string("x")})
        EXPECT_EQ(Do("GET", "/v1/replays/" + missing).status, 404) << missing;
}

TEST_P(Api, ForgedScoresAreRefusedAndCountNothing) {
    Start({"--rate-player", "0"});
    std::string ada = NewPlayer("Ada"), eve = NewPlayer("Eve");
    // Stored first under Ada, so that Eve's later post of the same text meets a replay that
    // already has an owner.
    std::string good = Replay("Classic", 300, 300, "a");
    ASSERT_EQ(Post(ada, 300, good).status, 200);
    struct Case {
        const char* what;
        int64_t score;
        std::string replay;
        int status;
        const char* cause;
    };
    // In the first two the claimed score is not the one the replay states, 3000 against 300 and
    // 900 against 40. In the third, claim and record agree on 500 but the round plays out to 480,
    // which shows only when it is played. The worker refuses the next three before it gives any
    // score.
    const Case cases[] = {
        {"score edited", 3000, Replay("Classic", 300, 300, "b"), 422, "score"},
        {"a replay of another round", 900, Replay("Infinity", 40, 40, "c"), 422, "score"},
        {"a replay that plays out otherwise", 500, Replay("Classic", 500, 480, "d"), 422,
         "differs"},
        {"a replay for other rules", 500, Replay("Classic", 500, 500, "rules"), 422,
         "rules-version"},
        {"a replay for other constants", 500, Replay("Classic", 500, 500, "fingerprint"), 422,
         "fingerprint"},
        {"not a replay at all", 500, "AAAA", 422, "bad-replay"},
        {"another player's replay", 300, good, 409, "taken"},
    };
    for (const auto& c : cases) {
        Call r = Post(eve, c.score, c.replay);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.text;
        EXPECT_EQ(r.body.value("cause", ""), c.cause) << c.what;
        EXPECT_FALSE(r.body.value("error", "").empty()) << c.what;
    }
    // The same replay twice from its own player counts once, and answers as the first time.
    Call again = Post(ada, 300, good);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["rank"], 1);
    // Eve is absent: no refused post left a row.
    EXPECT_EQ(RowsOf(Board("top=10")), (Table{{"Ada", 300}}));
    std::string metrics = Do("GET", "/v1/metrics").text;
    EXPECT_NE(metrics.find("ringmerge_rejects_total{cause=\"differs\"} 1"), std::string::npos)
        << metrics;
    // Two of the cases above end with this cause; another one added there raises the figure.
    EXPECT_NE(metrics.find("ringmerge_rejects_total{cause=\"score\"} 2"), std::string::npos);
    // Proved eight times: the repeat of a stored replay is not played again.
    EXPECT_NE(metrics.find("ringmerge_verify_seconds_count 8\n"), std::string::npos) << metrics;
}

TEST_P(Api, BoardsHoldEachPlayersBestOnceTiesByWhoReachedItFirst) {
    Start();
    std::string a = NewPlayer("A"), b = NewPlayer("B"), c = NewPlayer("C"), d = NewPlayer("D");
    int n = 0;
    // The running number makes each replay text new; a repeated text would be taken for the same
    // round and not count again.
    auto post = [&](const std::string& who, const char* mode, int64_t score) {
        Call r = Post(who, score, Replay(mode, score, score, std::to_string(n++)));
        // A failed ASSERT leaves the lambda, not the test, so the later posts and checks would
        // still run.
        ASSERT_EQ(r.status, 200) << r.text;
    };
    post(b, "Classic", 500);  // B reaches 500 first
    post(a, "Classic", 100);
    post(a, "Infinity", 700);  // A's best, in the other mode
    post(a, "Classic", 400);
    post(c, "Classic", 500);   // ties with B, later
    post(b, "Classic", 200);   // below B's best: no change
    post(d, "Infinity", 500);  // ties too, later still
    // A's 700 comes from Infinity and counts once, in place of the 400 from Classic. The three at
    // 500 stand in the order they got there, and B's later 200 does not move B.
    EXPECT_EQ(RowsOf(Board("mode=all&period=all&top=10")),
              (Table{{"A", 700}, {"B", 500}, {"C", 500}, {"D", 500}}));
    // Within this mode A's best is 400, which replaced the earlier 100, and D is left out for want
    // of a Classic score.
    EXPECT_EQ(RowsOf(Board("mode=classic")), (Table{{"B", 500}, {"C", 500}, {"A", 400}}));
    EXPECT_EQ(RowsOf(Board("mode=infinity&period=week")), (Table{{"A", 700}, {"D", 500}}));
    EXPECT_EQ(RowsOf(Board("mode=all&period=day&top=2")), (Table{{"A", 700}, {"B", 500}}));
    // Ranks run 1, 2, 3, 4 even through the tie at 500: a rank is a place in the list and is not
    // shared.
    json ranks = Board("top=10");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ranks["rows"][i]["rank"], i + 1);

    // Around the player: their row in the middle, the window slid to stay full at the ends.
    json around = Board("mode=all&top=3&around=me", c);
    EXPECT_EQ(around["rank"], 3);
    // C is third of four, so a window of three with C in the middle covers ranks 2 to 4.
    EXPECT_EQ(RowsOf(around), (Table{{"B", 500}, {"C", 500}, {"D", 500}}));
    // A is first and has nobody above, so the window covers ranks 1 to 3; for D, who is last, it
    // covers 2 to 4.
    EXPECT_EQ(RowsOf(Board("top=3&around=me", a)), (Table{{"A", 700}, {"B", 500}, {"C", 500}}));
    EXPECT_EQ(RowsOf(Board("top=3&around=me", d)), (Table{{"B", 500}, {"C", 500}, {"D", 500}}));
    // Having no score in a mode is not an error: the answer is still 200, with no rows and a null
    // rank.
    json none = Board("mode=infinity&around=me", c);  // C has no Infinity score
    EXPECT_TRUE(none["rows"].empty());
    EXPECT_TRUE(none["rank"].is_null());
    // Without a secret there is no player to centre on, and that is an error.
    EXPECT_EQ(Do("GET", "/v1/board?around=me").status, 401);

    // Values out of range are refused, not brought into range: top takes 1 to 100, so 0 and 101
    // are the nearest failures.
    for (const char* bad : {"mode=arcade", "period=month", "top=0", "top=101", "top=-1", "top=abc",
                            "top=", "around=you"}) {
        Call r = Do("GET", std::string("/v1/board?") + bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_FALSE(r.body.value("error", "").empty()) << bad;
    }
}

TEST_P(Api, RateLimitsAnswer429WithRetryAfter) {
    // The player's limit of 3 is the one to be met first; the other two are wide enough to let the
    // sign-ups and posts before it through.
    Start({"--rate-player", "3", "--rate-address", "60", "--rate-signup", "600"});
    std::string p = NewPlayer();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Post(p, 10, Replay("Classic", 10, 10, std::to_string(i))).status, 200);
    // A new replay text, so the refusal cannot come from a repeat.
    Call over = Post(p, 10, Replay("Classic", 10, 10, "x"));
    EXPECT_EQ(over.status, 429);
    // An absent header would read as 0 and fail the lower bound.
    int after = std::atoi(Header(over, "Retry-After").c_str());
    EXPECT_GE(after, 1);
    EXPECT_LE(after, 60);
    // Another player from the same address still posts; the address's own limit comes later.
    std::string q = NewPlayer();
    EXPECT_EQ(Post(q, 10, Replay("Classic", 10, 10, "q")).status, 200);
    // The bound ends the loop on a server that never refuses; calls is then 40 and the last check
    // fails.
    int status = 200, calls = 0;
    while (status != 429 && calls < 40) status = Do("GET", "/v1/board").status, ++calls;
    EXPECT_EQ(status, 429);
    EXPECT_LT(calls, 40);
}

TEST_P(Api, OversizedAndMalformedBodiesAreRefusedWithJsonErrors) {
    // The replay limit is below the body limit, so a replay can be too long inside a body that is
    // not.
    Start({"--max-body", "4096", "--max-replay", "1024", "--rate-player", "0"});
    std::string p = NewPlayer();
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // 5000 spaces are not JSON either, so 413 shows that size is judged before content. The replay
    // of 1025 letters is one over, in a body well under 4096. 18446744073709551615 is 2^64 - 1 and
    // would become -1 if forced into a signed 64-bit score; 1.5 is refused, not cut to 1.
    const Case cases[] = {
        {"body over the limit", std::string(5000, ' '), 413},
        {"replay over the limit", json{{"score", 1}, {"replay", std::string(1025, 'A')}}.dump(),
         413},
        {"not JSON", "score=1", 400},
        {"truncated", R"({"score": 1, "replay": "fa)", 400},
        {"an array", "[1, 2]", 400},
        {"score missing", R"({"replay": "fake:Classic:1:1:a"})", 400},
        {"score a string", R"({"score": "1", "replay": "fake:Classic:1:1:a"})", 400},
        {"score negative", R"({"score": -1, "replay": "fake:Classic:1:1:a"})", 400},
        {"score fractional", R"({"score": 1.5, "replay": "fake:Classic:1:1:a"})", 400},
        {"score too large", R"({"score": 18446744073709551615, "replay": "x"})", 400},
        {"replay not text", R"({"score": 1, "replay": 7})", 400},
        {"replay empty", R"({"score": 1, "replay": ""})", 400},
    };
    for (const auto& c : cases) {
        Call r = Do("POST", "/v1/scores", c.body, p);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.text;
        EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << c.what << ": " << r.text;
    }
    // A path the API does not know is answered in the same JSON form as a refused body.
    Call unknown = Do("GET", "/v1/nowhere");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.body.contains("error"));
    // The body is well formed, so the 401 comes from the absent secret alone.
    EXPECT_EQ(Do("POST", "/v1/scores", R"({"score":1,"replay":"fake:Classic:1:1:z"})").status, 401);
}

TEST_P(Api, AReplayThatHangsCrashesOrHogsCostsOneWorkerNotTheServer) {
    // With one worker, the next proof has to go through the place of the one that just failed. The
    // hanging proof is cut off after 1 second, and the hog runs into the 256 MB limit.
    Start({"--workers", "1", "--verify-seconds", "1", "--worker-memory-mb", "256", "--rate-player",
           "0"});
    std::string p = NewPlayer();
    int n = 0;
    for (const char* tag : {"hang", "crash", "hog"}) {
        Call bad = Post(p, 10, Replay("Classic", 10, 10, tag));
        EXPECT_EQ(bad.status, 422) << tag << ": " << bad.text;
        // Needs a working worker again. The scores are 20, 21 and 22, so 22 on top at the end
        // shows that the last one was stored.
        Call good = Post(p, 20 + n, Replay("Classic", 20 + n, 20 + n, "after" + std::to_string(n)));
        EXPECT_EQ(good.status, 200) << "after " << tag << ": " << good.text;
        ++n;
    }
    EXPECT_EQ(Do("GET", "/v1/board?top=1").body["rows"][0]["score"], 22);
}

TEST_P(Api, AFullProofQueueAnswers503AtOnce) {
    // The gate is a named pipe on which the test worker blocks, so the test holds a proof for as
    // long as it wants, with no sleeps. Its path travels in the replay's last field and must
    // therefore hold no colon.
    std::string gate = data_ + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0666), 0);
    // The umask cuts the mode given to mkfifo, and when the tests run as root the server runs as
    // nobody, so the rights are set again.
    chmod(gate.c_str(), 0666);
    // With one worker and no room to wait, a proof in progress leaves no place for another.
    Start({"--workers", "1", "--verify-queue", "0"});
    std::string p = NewPlayer(), q = NewPlayer();
    // This post cannot return until the gate is closed again, so it needs a thread of its own.
    auto held = std::async(std::launch::async,
                           [&] { return Post(p, 5, Replay("Classic", 5, 5, "gate=" + gate)); });
    int fd = open(gate.c_str(), O_WRONLY);  // returns once the worker holds the proof
    ASSERT_GE(fd, 0);
    Call busy = Post(q, 6, Replay("Classic", 6, 6, "q"));
    EXPECT_EQ(busy.status, 503) << busy.text;
    EXPECT_FALSE(Header(busy, "Retry-After").empty());
    // Closing the only writer gives the worker end of file, which lets the held proof go on.
    close(fd);
    EXPECT_EQ(held.get().status, 200);
    // The same post that was turned away before: the 503 left no trace that would block it.
    EXPECT_EQ(Post(q, 6, Replay("Classic", 6, 6, "q")).status, 200);
}

TEST_P(Api, SigtermFinishesAProofInFlightAndKill9LosesNoAcknowledgedScore) {
    std::string gate = data_ + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0666), 0);
    chmod(gate.c_str(), 0666);
    Start({"--rate-signup", "0"});
    std::vector<std::string> players;
    // Twelve acknowledged scores, 100 to 111, so the best after the restart must be 111.
    for (int i = 0; i < 12; ++i) {
        players.push_back(NewPlayer("P" + std::to_string(i)));
        ASSERT_EQ(Post(players.back(), 100 + i,
                       Replay("Classic", 100 + i, 100 + i, "k" + std::to_string(i)))
                      .status,
                  200);
    }
    // SIGKILL gives the server no chance to write anything more, so what the board shows later was
    // written before the kill.
    server_->Kill();
    Start({"--rate-signup", "0"});
    json board = Board("top=100");
    ASSERT_EQ(board["rows"].size(), 12u);
    EXPECT_EQ(board["rows"][0]["score"], 111);

    auto held = std::async(std::launch::async, [&] {
        // The secret dates from before the kill, so the account has to have survived as well.
        return Post(players[0], 999, Replay("Classic", 999, 999, "gate=" + gate));
    });
    int fd = open(gate.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Sent by hand, since Stop would also wait for the process to end. That has to wait for the
    // proof, which the gate still holds, so the test would block itself.
    kill(server_->pid(), SIGTERM);
    close(fd);
    EXPECT_EQ(held.get().status, 200);
    // Signals once more and collects the exit status; a server killed by a signal would give 128
    // or more.
    EXPECT_EQ(server_->Stop(), 0);
    Start();
    // Read from a fresh process, so the 999 must have been stored, in place of this player's
    // earlier 100.
    EXPECT_EQ(Board("top=1")["rows"][0]["score"], 999);
}

TEST_P(Api, CorsOnlyForTheConfiguredOrigins) {
    Start({"--cors-origin", "https://play.example"});
    httplib::Headers ok = {{"Origin", "https://play.example"},
                           {"Access-Control-Request-Method", "POST"}};
    httplib::Headers other = {{"Origin", "https://evil.example"},
                              {"Access-Control-Request-Method", "POST"}};
    // The question a browser asks before it sends such a POST from another origin.
    Call pre = Do("OPTIONS", "/v1/scores", "", "", ok);
    EXPECT_EQ(pre.status, 204);
    EXPECT_EQ(Header(pre, "Access-Control-Allow-Origin"), "https://play.example");
    // Authorization must be among the allowed headers, or a browser would not send the one that
    // carries the secret.
    EXPECT_NE(Header(pre, "Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    Call denied = Do("OPTIONS", "/v1/scores", "", "", other);
    // The refusal is a header left out, on which the browser acts, so the status is not checked.
    EXPECT_FALSE(denied.headers.count("Access-Control-Allow-Origin"));
    EXPECT_EQ(Header(Do("GET", "/v1/board", "", "", ok), "Access-Control-Allow-Origin"),
              "https://play.example");
    EXPECT_FALSE(
        Do("GET", "/v1/board", "", "", other).headers.count("Access-Control-Allow-Origin"));
    // A caller that sends no Origin is served as before when an origin is configured.
    Call health = Do("GET", "/v1/health");
    EXPECT_EQ(health.status, 200);
}

TEST_P(Api, ThePageIsServedBesideTheApiAndNothingAboveIt) {
    // The page folder and the text file below lie side by side, so a single step up from the page
    // would reach the file.
    std::string page = data_ + "-page";
    std::filesystem::create_directories(page);
    std::ofstream(page + "/index.html") << "<title>RingMerge</title>";
    std::ofstream(data_ + "-secret.txt") << "not for the web";
    Start({"--web", page});
    Call index = Do("GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.text, "<title>RingMerge</title>");
    // The page finds its leaderboard by asking its own address, which a plain host answers too.
    Call head = Do("HEAD", "/");
    EXPECT_EQ(head.status, 200);
    auto mark = head.headers.find("X-RingMerge-Leaderboard");
    ASSERT_NE(mark, head.headers.end());
    EXPECT_EQ(mark->second, "v1");
    // A plain step upwards, one with its dots percent-encoded, and a name that does not exist are
    // answered alike.
    for (const std::string& path :
         {"/../" + std::filesystem::path(data_).filename().string() + "-secret.txt",
          std::string("/%2e%2e/etc/passwd"), std::string("/nothing")})
        EXPECT_EQ(Do("GET", path).status, 404) << path;
    EXPECT_EQ(Do("GET", "/v1/health").status, 200);
    // TearDown knows just the data folder and its log, so the test removes what it put beside
    // them.
    std::filesystem::remove_all(page);
    std::filesystem::remove(data_ + "-secret.txt");
}

// The game's own rounds, proved by the game's own rules in the server's worker processes.
TEST_P(Api, TheGamesReplaysAreProvedAndForgeriesOfThemRefused) {
    std::string dir = data_ + "-replays";
    // The game plays two rounds by itself and prints one JSON line for each to stdout, which goes
    // to a file; stderr is dropped to keep the test output short.
    std::string cmd = std::string(RINGMERGE_GAME_BIN) +
                      " --headless --autoplay 2 --seed 11 --save-replays " + dir + " --data-dir " +
                      dir + "-data > " + dir + ".jsonl 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> texts;
    std::vector<int64_t> scores;
    std::ifstream lines(dir + ".jsonl");
    // Score lines and replay files are paired by order: scores[0] belongs to round-0001 and
    // scores[1] to round-0002.
    for (std::string line; std::getline(lines, line);) scores.push_back(json::parse(line)["score"]);
    for (int i = 1; i <= 2; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/round-%04d.replay", i);
        std::ifstream in(dir + name);
        std::string t;
        // Takes the text without its line break, the form in which it is posted.
        std::getline(in, t);
        texts.push_back(t);
    }
    // Removed before the checks that follow, so that a failing one leaves nothing behind.
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir + "-data");
    std::filesystem::remove(dir + ".jsonl");
    ASSERT_EQ(scores.size(), 2u);
    // The case that posts the second replay with the first score depends on this: with equal
    // scores that claim would be true.
    ASSERT_NE(scores[0], scores[1]);

    // The same round under other rules or other constants: well formed, refused by name.
    ::Replay decoded;
    std::string error;
    ASSERT_TRUE(DecodeReplayText(texts[0], decoded, error)) << error;
    ::Replay rules = decoded, constants = decoded;
    // The changed copies go through the encoder again, so their text stays well formed and the
    // refusal has to come from the value itself.
    ++rules.rulesVersion;
    constants.fingerprint ^= 1;
    std::string flipped = texts[0];
    // Picks a letter other than the one there, so the text is sure to change.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';

    // true selects the server's own worker mode; the test worker would call these texts bad
    // replays.
    Start({"--rate-player", "0"}, true);
    std::string ada = NewPlayer("Ada"), eve = NewPlayer("Eve");
    Call proved = Post(ada, scores[0], texts[0]);
    ASSERT_EQ(proved.status, 200) << proved.text;
    struct Case {
        const char* what;
        int64_t score;
        std::string replay;
        const char* cause;
    };
    // Posted by Eve after Ada's round is stored. The first uses Ada's own text and still gets the
    // cause score, so the claim is judged before the ownership.
    const Case cases[] = {
        {"score edited", scores[0] + 1, texts[0], "score"},
        {"a replay of another round", scores[0], texts[1], "score"},
        {"a byte changed", scores[0], flipped, "bad-replay"},
        {"other rules", scores[0], EncodeReplayText(rules), "rules-version"},
        {"other constants", scores[0], EncodeReplayText(constants), "fingerprint"},
    };
    for (const auto& c : cases) {
        Call r = Post(eve, c.score, c.replay);
        EXPECT_EQ(r.status, 422) << c.what << ": " << r.text;
        EXPECT_EQ(r.body.value("cause", ""), c.cause) << c.what << ": " << r.text;
    }
    EXPECT_EQ(Post(eve, scores[0], texts[0]).status, 409);  // Ada's round
    Call twice = Post(ada, scores[0], texts[0]);
    EXPECT_EQ(twice.status, 200);
    // A repeat by its owner gets the stored id back, and the board below still holds one row.
    EXPECT_EQ(twice.body["replay"], proved.body["replay"]);
    EXPECT_EQ(RowsOf(Board("top=10")), (Table{{"Ada", scores[0]}}));
    EXPECT_EQ(Do("GET", "/v1/replays/" + proved.body["replay"].get<std::string>()).text, texts[0]);
}

// The names appear in the test output in place of 0 and 1; without a cluster the PostgreSQL runs
// are reported as skipped.
INSTANTIATE_TEST_SUITE_P(Backends, Api, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
