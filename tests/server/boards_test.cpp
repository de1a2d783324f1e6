// Boards in memory and through the service: windows, ties, periods, several servers on one
// database.
#include <gtest/gtest.h>

#include <filesystem>

#include "ServerProcess.h"
#include "server/Log.h"
#include "server/Prover.h"
#include "server/RankIndex.h"
#include "server/Service.h"
#include "server/Storage.h"

namespace {

using srv::BoardMode;
using srv::Period;

// Makes a stored-score row without a database. The id is seq in hex, padded with zeros to 32
// digits, so rows with different seq get different ids: seq 11 gives 31 zeros and then "b".
srv::ScoreRecord Score(int64_t seq, int64_t player, int64_t score, int64_t at,
                       srv::Mode mode = srv::Mode::Classic) {
    // 32 hex digits and the closing null.
    char id[33];
    snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(seq));
    return srv::ScoreRecord{seq, player, mode, score, at, id};
}

// Turns rows back into player numbers. This works only where every name is a decimal number, as
// the test below sets them; std::stoll throws on a name such as "Ada".
std::vector<int64_t> Players(const std::vector<srv::BoardRow>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(std::stoll(r.name));
    return out;
}

TEST(RankIndex, AroundSlidesToStayFullAndTiesGoToWhoCameFirst) {
    srv::RankIndex index;
    const int64_t now = 1'800'000'000'000;
    // Players 1..10 with scores 100, 90, ... 10; player 11 ties player 3 later.
    for (int p = 1; p <= 11; ++p) index.SetName(p, std::to_string(p));
    // Times rise with p, so each score here is older than player 11's. Player 3 gets 110 - 30 = 80
    // at now - 997, and player 11 gets the same 80 at now, which puts 11 directly behind 3.
    for (int p = 1; p <= 10; ++p) index.Add(Score(p, p, 110 - 10 * p, now - 1000 + p), now);
    index.Add(Score(11, 11, 80, now), now);
    struct Case {
        int64_t player;
        size_t n;
        int64_t rank;
        std::vector<int64_t> rows;
    };
    // The whole order is 1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10. The tied player takes a place of its
    // own, so everyone from player 4 down ranks one below their number: player 5 is 6th and player
    // 10 is 11th. Asking for 100 rows gives the 11 there are.
    const Case cases[] = {
        {1, 5, 1, {1, 2, 3, 11, 4}},    // at the top: the window starts there
        {11, 5, 4, {2, 3, 11, 4, 5}},   // in the middle, after the earlier tie
        {10, 5, 11, {6, 7, 8, 9, 10}},  // at the end: slid up
        {5, 1, 6, {5}},
        {5, 100, 6, {1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        int64_t rank = 0;
        auto rows = index.Around(BoardMode::All, Period::All, c.player, c.n, now, rank);
        EXPECT_EQ(rank, c.rank) << c.player;
        EXPECT_EQ(Players(rows), c.rows) << c.player;
        // Ties don't share a rank: player 3 is 3rd and player 11 is 4th, so ranks rise by exactly
        // one from row to row.
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].rank, rows[i - 1].rank + 1);
    }
    // A better score moves the player; the same row again, or a worse one, changes nothing.
    index.Add(Score(12, 10, 95, now), now);
    index.Add(Score(12, 10, 95, now), now);
    index.Add(Score(13, 10, 5, now), now);
    // 95 falls between player 1's 100 and player 2's 90, so player 10 goes from last to second.
    EXPECT_EQ(Players(index.Top(BoardMode::All, Period::All, 3, now)),
              (std::vector<int64_t>{1, 10, 2}));
    // Size counts players, not added rows: 14 calls to Add leave 11 entries, because a player
    // holds one place.
    EXPECT_EQ(index.Size(BoardMode::All, Period::All), 11u);
    // Every score above is Classic, which counts for the All board but must not reach Infinity.
    EXPECT_EQ(index.Size(BoardMode::Infinity, Period::All), 0u);
}

// A period includes its first millisecond: midnight itself opens the new day or week, and the
// millisecond before still belongs to the old one.
TEST(RankIndex, PeriodsStartAtMidnightAndMondayUtc) {
    // 2027-01-04 was a Monday.
    const int64_t monday = 1'799'020'800'000;
    ASSERT_EQ(srv::IsoTime(monday), "2027-01-04T00:00:00.000Z");
    EXPECT_EQ(srv::PeriodStart(Period::Week, monday), monday);
    EXPECT_EQ(srv::PeriodStart(Period::Week, monday - 1), monday - 7 * 86'400'000);
    EXPECT_EQ(srv::PeriodStart(Period::Week, monday + 7 * 86'400'000 - 1), monday);
    // Five milliseconds into Tuesday the day starts at Tuesday midnight, not at the Monday that
    // starts the week.
    EXPECT_EQ(srv::PeriodStart(Period::Day, monday + 86'400'000 + 5), monday + 86'400'000);
    EXPECT_EQ(srv::PeriodStart(Period::Day, monday - 1), monday - 86'400'000);
}

// Gives each test a fresh database file, a prover running the fake command, and a clock that moves
// only when the test sets now_. All services made in one test share these three, which lets them
// stand for separate servers.
class ServiceBoards : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = servertest::MakeTempDir();
        store_ = srv::OpenSqlite(dir_ + "/leaderboard.db");
        srv::ProverOptions po;
        po.command = {RINGMERGE_FAKE_PROVER};
        prover_ = std::make_unique<srv::Prover>(po);
    }
    // The store is closed before the directory holding its database file is deleted.
    void TearDown() override {
        prover_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // The clock lambda reads now_ at each call, so one assignment moves time for every service
    // already made. The 200 is the refresh interval in milliseconds, which the tests step over by
    // adding 201.
    std::unique_ptr<srv::Service> NewService() {
        return std::make_unique<srv::Service>(
            *store_, *prover_, [this] { return now_; }, 200);
    }
    // Takes a new player through sign-in with the secret just issued, since SetName and PostScore
    // need the resulting SignedIn.
    srv::SignedIn Player(srv::Service& s, const std::string& name) {
        auto p = s.CreatePlayer();
        auto who = s.SignIn(p.secret);
        EXPECT_TRUE(who.has_value());
        s.SetName(*who, name);
        return *who;
    }
    // The replay text repeats the posted score and ends in a counter, so two posts of the same
    // score still differ. The first post of 100 sends "fake:Classic:100:100:0".
    void Post(srv::Service& s, const srv::SignedIn& who, int64_t score) {
        srv::PostedScore out;
        std::string replay = "fake:Classic:" + std::to_string(score) + ":" + std::to_string(score) +
                             ":" + std::to_string(n_++);
        auto a = s.PostScore(who, score, replay, out);
        EXPECT_EQ(a.refusal, srv::Refusal::None) << a.message;
    }
    static std::vector<std::string> Names(const std::vector<srv::BoardRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.name);
        return out;
    }
    using NameList = std::vector<std::string>;

    std::string dir_;
    std::unique_ptr<srv::Storage> store_;
    std::unique_ptr<srv::Prover> prover_;
    // Milliseconds since the Unix epoch, in UTC.
    int64_t now_ = 0;
    int n_ = 0;
};

TEST_F(ServiceBoards, DayAndWeekBoardsEmptyAtTheirTurnAndAfterARestart) {
    const int64_t monday = 1'799'020'800'000, day = 86'400'000;
    now_ = monday - 1000;  // Sunday, a second before midnight
    auto s = NewService();
    auto a = Player(*s, "A"), b = Player(*s, "B");
    Post(*s, a, 100);
    EXPECT_EQ(Names(s->Top(BoardMode::All, Period::Day, 10)), NameList{"A"});
    EXPECT_EQ(Names(s->Top(BoardMode::All, Period::Week, 10)), NameList{"A"});
    // Nothing is posted at the turn: the clock alone must empty both boards in a service that is
    // already running.
    now_ = monday;
    EXPECT_TRUE(s->Top(BoardMode::All, Period::Day, 10).empty());
    EXPECT_TRUE(s->Top(BoardMode::All, Period::Week, 10).empty());
    Post(*s, b, 50);
    EXPECT_EQ(Names(s->Top(BoardMode::Classic, Period::Week, 10)), NameList{"B"});
    EXPECT_EQ(Names(s->Top(BoardMode::All, Period::All, 10)), (NameList{"A", "B"}));
    // B's Monday score has left the day board but stays on the week board until the next Monday.
    now_ = monday + day + 10 * 3600'000;  // Tuesday morning
    EXPECT_TRUE(s->Top(BoardMode::All, Period::Day, 10).empty());
    EXPECT_EQ(Names(s->Top(BoardMode::All, Period::Week, 10)), NameList{"B"});

    // A server started afresh rebuilds the same boards from what is stored.
    s.reset();
    auto again = NewService();
    EXPECT_EQ(Names(again->Top(BoardMode::All, Period::Week, 10)), NameList{"B"});
    EXPECT_TRUE(again->Top(BoardMode::All, Period::Day, 10).empty());
    EXPECT_EQ(Names(again->Top(BoardMode::All, Period::All, 10)), (NameList{"A", "B"}));
    // The rebuilt boards must also turn over by the clock, without another restart.
    now_ = monday + 7 * day;
    EXPECT_TRUE(again->Top(BoardMode::All, Period::Week, 10).empty());
}

TEST_F(ServiceBoards, AServerSeesWhatAnotherStoredOnTheSameDatabase) {
    now_ = 1'799'020'800'000;
    // Both services start on an empty database, so whatever one later shows of the other's posts
    // must have come through the store after its start.
    auto one = NewService(), two = NewService();
    auto a = Player(*one, "A");
    Post(*one, a, 300);
    now_ += 201;  // past the refresh interval
    EXPECT_EQ(Names(two->Top(BoardMode::All, Period::All, 10)), NameList{"A"});
    auto b = Player(*two, "B");
    Post(*two, b, 400);
    // The rename adds no score, yet it must reach the other server as well.
    one->SetName(a, "Ada");
    now_ += 201;
    EXPECT_EQ(Names(one->Top(BoardMode::All, Period::All, 10)), (NameList{"B", "Ada"}));
    EXPECT_EQ(Names(two->Top(BoardMode::All, Period::All, 10)), (NameList{"B", "Ada"}));
}

}  // namespace
