/*
 * Checks the score board at three levels: through GooglePlayManager with the app's frames running,
 * through LeaderboardRows alone, and through sdk::LocalGameServices directly on a file. Posts and
 * sign-ins made through the manager are answered a frame later, so those tests act, call Step()
 * and then compare logs, shown or the stored rows. The overlay fixture builds on the signed-in one
 * and puts the app's own screen in place of the presenter behind shown. The tests that use the
 * service directly run no frames, since there the answer comes inside the call, and they read the
 * result back through a second service on the same path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/LeaderboardScreen.h"
#include "screens/ScreensFixture.h"
#include "sdk/Analytics.h"
#include "services/GPGSIds.h"
#include "services/GooglePlayManager.h"

namespace sdk {
// Found by the test's messages.
void PrintTo(const LeaderboardEntry& e, std::ostream* os) {
    *os << e.name << " " << e.score << " " << e.date;
}
}  // namespace sdk

namespace {

using sdk::LeaderboardEntry;

// The app signed in as "Ada" at start-up, as GameManager does before its first frame.
class Leaderboard : public testutil::ScreensFixture {
  protected:
    // The account name has to be set before the two frames, because the sign-in they run is
    // answered with it. A failed ASSERT here keeps the test body from running, and clearing logs
    // lets each test compare the whole list of lines instead of searching it.
    void SetUp() override {
        ScreensFixture::SetUp();
        account = "Ada";
        Step(2);  // GameManager starts the sign-in; the answer comes a frame later
        ASSERT_TRUE(GooglePlayManager::Authenticated());
        logs.clear();
    }
    std::string FilePath() const { return eng::files::Join(dataDir, "leaderboard.json"); }
    // Goes through the service's own reader, so a file it cannot parse fails the test with the
    // reader's message. Only the first board's rows come back, and no board at all gives an empty
    // list.
    std::vector<LeaderboardEntry> Stored() {
        std::vector<sdk::Leaderboard> boards;
        std::string error;
        EXPECT_TRUE(services->Read(&boards, &error)) << error;
        return boards.empty() ? std::vector<LeaderboardEntry>{} : boards.front().entries;
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next call reads the file.
    void WriteFile(const std::string& text) { std::ofstream(FilePath()) << text; }
    const std::string& board() const { return GPGSIds::leaderboard_high_score(); }
};

TEST_F(Leaderboard, SignedOutTapSignsInAndTheNextTapShowsTheBoard) {
    GooglePlayManager::SignOut();
    std::vector<std::string> answers;
    auto callback = [&](bool ok, const std::string& name) {
        answers.push_back(std::string(eng::BoolText(ok)) + " " + name);
    };

    // Signed out, the call logs at once and starts a sign-in; the callback is answered in the
    // following frame and no board is presented by this tap.
    GooglePlayManager::OpenLeaderboard(callback);
    EXPECT_EQ(logs, std::vector<std::string>{"Not Login"});  // checked at the tap itself
    EXPECT_TRUE(answers.empty());
    Step();
    EXPECT_EQ(logs, (std::vector<std::string>{"Not Login", "Authentication success: Ada"}));
    EXPECT_EQ(answers, std::vector<std::string>{"True Ada"});
    EXPECT_TRUE(shown.empty());

    logs.clear();
    GooglePlayManager::OpenLeaderboard(callback);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].all);
    ASSERT_EQ(shown[0].boards.size(), 1u);
    EXPECT_EQ(shown[0].boards[0].id, board());
    EXPECT_EQ(shown[0].player, "Ada");
    // Opening while signed in answers the callback too, again a frame later, which brings answers
    // to two.
    Step();
    EXPECT_EQ(logs, std::vector<std::string>{"Authentication success: Ada"});  // confirmed
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(Leaderboard, EmptyIdListsEveryBoardAndAnUnknownIdShowsNothing) {
    // The order given here is the order of the list, so boards[1] below is the second pair.
    services->Activate({{board(), "BEST SCORE"}, {"RINGMERGELONGESTRUN", "LONGEST RUN"}});
    GooglePlayManager::ShowLeaderboard("");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].all);
    ASSERT_EQ(shown[0].boards.size(), 2u);
    EXPECT_EQ(shown[0].boards[1].title, "LONGEST RUN");

    GooglePlayManager::ShowLeaderboard("RINGMERGELONGESTRUN");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].all);
    ASSERT_EQ(shown[1].boards.size(), 1u);
    EXPECT_EQ(shown[1].boards[0].id, "RINGMERGELONGESTRUN");

    logs.clear();
    // An id that is not among the activated boards leaves shown at two entries and logs one line
    // naming the id.
    GooglePlayManager::ShowLeaderboard("NOSUCHBOARD");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(logs, std::vector<std::string>{"Game services: no leaderboard 'NOSUCHBOARD'"});
}

TEST_F(Leaderboard, ScoresAreWidenedBySignednessAndThePlayerKeepsOneRowWithTheBest) {
    const std::string date = "2024-03-05T00:00:00.000Z";
    // Rising, so a score that wrapped on the way would not replace the one before.
    for (const int64_t score : {int64_t(-5), int64_t(2147483648), int64_t(4294967295)}) {
        // The sign picks the overload: -5 goes as int32_t, the other two as uint32_t, which can
        // hold them. Read as int32_t they would be -2147483648 and -1, and neither would end up as
        // the stored score expected below.
        if (score < 0)
            GooglePlayManager::PostScore(int32_t(score), board());
        else
            GooglePlayManager::PostScore(uint32_t(score), board());
        EXPECT_TRUE(logs.empty());  // the answer comes on the next frame
        Step();
        EXPECT_EQ(logs, std::vector<std::string>{"post score: True"});
        logs.clear();
        EXPECT_EQ(Stored(), (std::vector<LeaderboardEntry>{{"Ada", score, date}}));
    }
    // In the file itself, as plain numbers.
    std::ifstream in(FilePath());
    const auto doc = nlohmann::json::parse(in);
    // dump() gives the value's JSON text, so a quoted number or one written as a floating-point
    // value would not match.
    EXPECT_EQ(doc["leaderboards"][board()][0]["score"].dump(), "4294967295");

    // A board the game does not have, and a post while signed out.
    logs.clear();
    GooglePlayManager::PostScore(uint32_t(7), "NOSUCHBOARD");
    Step();
    EXPECT_EQ(logs.back(), "post score: False");
    GooglePlayManager::SignOut();
    logs.clear();
    // A signed-out post ends with this one line, and no "post score" line follows in the next
    // frame. Its small "l" differs from the "Not Login" of a tap on the board.
    GooglePlayManager::PostScore(uint32_t(9), board());
    Step();
    EXPECT_EQ(logs, std::vector<std::string>{"Not login"});
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(Leaderboard, AnUnreadableFileIsKeptAsideAndANewOneStarted) {
    // The text is valid JSON, but the score is a word where a number is needed, so it is the row
    // that cannot be read.
    WriteFile("{\"leaderboards\": {\"" + board() +
              "\": [{\"name\": \"Ada\", \"score\": \"lots\"}]}}");
    // Showing presents the board without entries and logs why. The post further down still finds
    // the same bad file, so "cannot be read" is the first line it logs.
    GooglePlayManager::ShowLeaderboard(board());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].boards.at(0).entries.empty());
    EXPECT_NE(logs.at(0).find("showing no scores"), std::string::npos);

    logs.clear();
    GooglePlayManager::PostScore(uint32_t(300), board());
    Step();
    EXPECT_EQ(logs.back(), "post score: True");
    EXPECT_NE(logs.at(0).find("cannot be read"), std::string::npos);
    EXPECT_EQ(Stored().size(), 1u);
    std::vector<std::string> aside;
    // rfind with position 0 can match only at the start, which makes it a prefix test; whatever
    // follows "corrupt-" in the name is left open.
    for (const std::string& f : DataFiles())
        if (f.rfind("leaderboard.json.corrupt-", 0) == 0) aside.push_back(f);
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(eng::files::Join(dataDir, aside[0]));
    // The old word is still in the file set aside, so its contents were kept and not overwritten
    // by the new board.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(kept), {}).find("lots"),
              std::string::npos);
}

TEST(LeaderboardRows, TopRowsOnceEachWithThePlayersBestMarked) {
    // Dates number the rows in the order given: the first is 2024-05-01, the second 2024-05-02.
    // The fixed "0" before the day holds for up to nine rows.
    auto board = [](std::vector<std::pair<std::string, int64_t>> scores) {
        sdk::Leaderboard b;
        int day = 1;
        for (auto& [name, score] : scores)
            b.entries.push_back({name, score, "2024-05-0" + std::to_string(day++)});
        return b;
    };
    using Row = LeaderboardRow;
    struct Case {
        const char* name;
        sdk::Leaderboard board;
        size_t top;
        std::vector<std::pair<int, bool>> rankAndMark;
    };
    // In the first case the second 500 is dropped before ranks are given, so Ada's 300 is third
    // and not fourth, and only her 500 is marked. In the second, top is 2: Bo and Cy fill it, then
    // Ada's row is added with her true rank, 4, and rank 3 is skipped.
    const Case cases[] = {
        {"repeated posts of a best show once",
         board({{"Ada", 500}, {"Ada", 500}, {"Bo", 400}, {"Ada", 300}}),
         10,
         {{1, true}, {2, false}, {3, false}}},
        {"the player's best below the top follows it",
         board({{"Bo", 900}, {"Cy", 800}, {"Di", 700}, {"Ada", 100}}),
         2,
         {{1, false}, {2, false}, {4, true}}},
        {"nobody else's row is marked",
         board({{"Bo", 900}, {"Cy", 800}}),
         10,
         {{1, false}, {2, false}}},
        {"an empty board", board({}), 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows = LeaderboardRows(c.board, "Ada", c.top);
        std::vector<std::pair<int, bool>> got;
        for (const Row& r : rows) got.push_back({r.rank, r.player});
        EXPECT_EQ(got, c.rankAndMark);
    }
    // The first date of a repeated score is the one shown.
    EXPECT_EQ(LeaderboardRows(cases[0].board, "Ada")[0].entry.date, "2024-05-01");
}

// The engine-drawn screen, through the app's presenter and real taps.
class LeaderboardOverlay : public Leaderboard {
  protected:
    // The presenter set by the base fixture is taken out first, so that a shown board becomes the
    // app's screen and is checked there instead of in shown.
    void SetUp() override {
        Leaderboard::SetUp();
        services->presenter = nullptr;
        InstallLeaderboardScreen();
    }
    eng::GameObject* Overlay() const { return engine->Find("LeaderboardScreen"); }
    // Rows count from 0. A missing row gives "(no row)", so a test can check that a row is absent,
    // but the overlay and the named cell must exist.
    std::string Cell(int row, const char* cell) const {
        eng::GameObject* r = Overlay()->FindDescendant("Row" + std::to_string(row));
        return r ? r->FindChild(cell)->GetComponent<eng::Label>()->text : "(no row)";
    }
    bool Marked(int row) const {
        return Overlay()->FindDescendant("Row" + std::to_string(row))->FindChild("Highlight");
    }
    // The position is copied before the tap, since the tap may remove the object. Callers look
    // objects up again afterwards for the same reason.
    void TapOn(eng::GameObject* o) {
        const eng::Vec3 p = o->position();
        engine->Tap({p.x, p.y});
        Step();
    }
};

TEST_F(LeaderboardOverlay, ShowsTopScoresMarksThePlayersBestAndCloses) {
    // Written before the post, so that the post has an older score of Ada's to replace. nlohmann
    // turns a braced list of pairs that start with a string into an object and other lists into
    // arrays, hence the depth: boards, rows, then the fields of a row.
    WriteFile(
        nlohmann::json{{"leaderboards",
                        {{board(),
                          {{{"name", "Bo"}, {"score", 700}, {"date", "2024-04-02T10:00:00Z"}},
                           {{"name", "Ada"}, {"score", 200}, {"date", "2024-04-01T10:00:00Z"}}}}}}}
            .dump());
    GooglePlayManager::PostScore(uint32_t(4294967295u), board());
    Step();
    GooglePlayManager::OpenLeaderboard(nullptr);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Cell(0, "Score"), "4294967295");
    EXPECT_EQ(Cell(0, "Name"), "Ada");
    // The stored date has a time as well; the cell shows only its first ten characters.
    EXPECT_EQ(Cell(0, "Date"), "2024-03-05");
    EXPECT_TRUE(Marked(0));
    EXPECT_EQ(Cell(1, "Name"), "Bo");
    EXPECT_FALSE(Marked(1));
    EXPECT_EQ(Cell(2, "Score"), "(no row)");  // the player's older 200 is not a row of its own

    // A second tap replaces the screen rather than stacking another.
    GooglePlayManager::OpenLeaderboard(nullptr);
    Step();
    EXPECT_EQ(engine->FindComponents<eng::WidgetGroup>().size(), 1u);

    const int taps = Taps();
    TapOn(Overlay()->FindDescendant("Close"));
    Step();
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(Taps(), taps);  // the service's screen plays no game sound
}

TEST_F(LeaderboardOverlay, TheListOfBoardsOpensTheOneTapped) {
    services->Activate({{board(), "BEST SCORE"}, {"RINGMERGELONGESTRUN", "LONGEST RUN"}});
    GooglePlayManager::ShowLeaderboard("");
    Step();
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Overlay()->FindDescendant("Title")->GetComponent<eng::Label>()->text, "LEADERBOARDS");
    // Each button in the list is named by its board's id, so the id is what the tap looks for.
    TapOn(Overlay()->FindDescendant("RINGMERGELONGESTRUN"));
    Step();
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_EQ(Overlay()->FindDescendant("Title")->GetComponent<eng::Label>()->text, "LONGEST RUN");
    EXPECT_NE(Overlay()->FindDescendant("Empty"), nullptr);
    EXPECT_EQ(engine->FindComponents<eng::WidgetGroup>().size(), 1u);
}

}  // namespace

// A score that cannot be written (here its folder cannot be made) is kept in memory, shown,
// and written with the next save that succeeds, as the settings are.
TEST(LeaderboardFile, AScoreThatCannotBeWrittenWaitsForTheNextSave) {
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/ringmerge-board-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string dir = t;
    // A plain file called "sub" stands where the board's folder belongs, so the folder cannot be
    // created and the save fails.
    std::ofstream(dir + "/sub") << "a file where the folder should be";
    const std::string path = dir + "/sub/leaderboard.json";
    eng::Log::SetQuiet(true);
    std::vector<std::string> logs;
    // The sink refers to the local logs, so the previous one must be put back before this function
    // returns.
    const auto previous = eng::Log::SetSink([&](const std::string& l) { logs.push_back(l); });
    {
        // The inner block destroys both services before the sink is restored and the folder
        // removed.
        sdk::LocalGameServices s(path, [] { return std::string("Ada"); });
        s.Activate({{"best", "Best"}});
        s.SignIn(nullptr);
        std::vector<bool> posted;
        s.ReportScore(40, "best", [&](bool ok) { posted.push_back(ok); });
        EXPECT_EQ(s.unsaved(), 1u);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("kept to be written with the next score"), std::string::npos);
        std::vector<sdk::Leaderboard> boards;
        std::string error;
        s.Read(&boards, &error);
        ASSERT_EQ(boards.size(), 1u);
        ASSERT_EQ(boards[0].entries.size(), 1u);  // shown while it waits
        EXPECT_EQ(boards[0].entries[0].score, 40);

        fs::remove(dir + "/sub");
        // 25 is below the waiting 40, yet this post is answered true: the answer tells whether the
        // save succeeded, not whether the score became the best. The save writes the 40.
        s.ReportScore(25, "best", [&](bool ok) { posted.push_back(ok); });
        EXPECT_EQ(posted, (std::vector<bool>{false, true}));
        EXPECT_EQ(s.unsaved(), 0u);
        // A second service shares no memory with the first, so what it reads can only have come
        // from the file.
        sdk::LocalGameServices fresh(path);
        fresh.Activate({{"best", "Best"}});
        ASSERT_TRUE(fresh.Read(&boards, &error)) << error;
        ASSERT_EQ(boards[0].entries.size(), 1u);
        EXPECT_EQ(boards[0].entries[0].score, 40);  // the score that waited, the player's best
    }
    eng::Log::SetSink(previous);
    eng::Log::SetQuiet(false);
    fs::remove_all(dir);
}

namespace {

// A board file in a folder of its own, posted to by a player whose clock moves a day a post.
class BoardFile : public ::testing::Test {
  protected:
    // The process id in the name keeps test processes running side by side apart. The folder is
    // removed first in case an earlier process with the same id left one behind.
    void SetUp() override {
        dir =
            (std::filesystem::path(::testing::TempDir()) / ("rm_board_" + std::to_string(getpid())))
                .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = dir + "/leaderboard.json";
        eng::Log::SetQuiet(true);
    }
    void TearDown() override {
        eng::Log::SetQuiet(false);
        std::filesystem::remove_all(dir);
    }
    // The clock counts in the fixture's day, shared by all services made here, so dates keep
    // rising whichever player posts. As it holds this, a service must not outlive the fixture.
    std::unique_ptr<sdk::LocalGameServices> Services(const std::string& player) {
        auto s = std::make_unique<sdk::LocalGameServices>(
            path, [player] { return player; },
            [this] {
                return std::chrono::system_clock::time_point(std::chrono::hours(24 * ++day));
            });
        s->Activate({{"best", "Best"}});
        s->SignIn(nullptr);
        return s;
    }
    // Reads through a new service, so the rows come from the file and not from the memory of the
    // one that posted. "reader" posts nothing and so adds no row.
    std::vector<LeaderboardEntry> Rows() {
        std::vector<sdk::Leaderboard> boards;
        std::string error;
        auto s = Services("reader");
        EXPECT_TRUE(s->Read(&boards, &error)) << error;
        return boards.at(0).entries;
    }
    std::string Text() const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The date the clock gives at its d-th post.
    static std::string Day(int d) {
        // The same sum as the clock's, so Day(3) is the text of its third reading.
        return sdk::Iso8601Utc(std::chrono::system_clock::time_point(std::chrono::hours(24 * d)));
    }

    std::string dir, path;
    int day = 0;
};

// A file from before, with every post a row, reads as one row per player: the best, and of
// equal bests the earliest; two players level on score stand in the order they got there.
TEST_F(BoardFile, OldFilesReadAsOneRowPerPlayerEarliestFirstOnATie) {
    // Ada has 100 on days 3 and 1 and 40 on day 6, so day 1 stays; Bo has 100 on days 2 and 5, so
    // day 2 stays. With Cy on day 4, the three level scores stand in the order 1, 2, 4.
    std::ofstream(path) << R"({"leaderboards": {"best": [
        {"name": "Ada", "score": 100, "date": ")" +
                               Day(3) + R"("},
        {"name": "Bo", "score": 100, "date": ")" +
                               Day(2) + R"("},
        {"name": "Ada", "score": 100, "date": ")" +
                               Day(1) + R"("},
        {"name": "Cy", "score": 100, "date": ")" +
                               Day(4) + R"("},
        {"name": "Bo", "score": 100, "date": ")" +
                               Day(5) + R"("},
        {"name": "Ada", "score": 40, "date": ")" +
                               Day(6) + R"("}]}})";
    EXPECT_EQ(Rows(), (std::vector<LeaderboardEntry>{
                          {"Ada", 100, Day(1)}, {"Bo", 100, Day(2)}, {"Cy", 100, Day(4)}}));

    // The next post writes the file in that form.
    day = 10;
    // With day at 10 this post is dated Day(11), later than all the rows in the file, so Di's
    // level 100 goes last, at index 3.
    Services("Di")->ReportScore(100, "best", nullptr);
    const auto doc = nlohmann::json::parse(Text());
    ASSERT_EQ(doc["leaderboards"]["best"].size(), 4u);
    EXPECT_EQ(doc["leaderboards"]["best"][3]["name"], "Di");
    EXPECT_EQ(Rows().at(0), (LeaderboardEntry{"Ada", 100, Day(1)}));
}

// The game-over screen posts the stored best at every round: only a better score is written.
TEST_F(BoardFile, ThePlayersBestPostedAgainChangesNothingAndABetterOneReplacesIt) {
    auto ada = Services("Ada");
    std::vector<bool> answers;
    ada->ReportScore(300, "best", [&](bool ok) { answers.push_back(ok); });
    const std::string first = Text();
    // Written otherwise by hand, so that any rewrite would show.
    const std::string compact = nlohmann::json::parse(first).dump();
    std::ofstream(path) << compact;
    // Even turns post 120, below the best, and odd turns post 300, equal to it. Neither is
    // written, but each is answered true: 1 + 60 = 61.
    for (int i = 0; i < 60; ++i)
        ada->ReportScore(i % 2 ? 300 : 120, "best", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(Text(), compact);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 61);
    EXPECT_EQ(ada->unsaved(), 0u);

    ada->ReportScore(301, "best", nullptr);
    // The clock is read for unwritten posts as well: 1 + 60 + 1 = 62.
    EXPECT_EQ(Rows(), (std::vector<LeaderboardEntry>{{"Ada", 301, Day(62)}}));
    // 301 has as many digits as 300 and the dates are equally long, so a file with one row in the
    // service's usual layout has the same size as the first.
    EXPECT_EQ(Text().size(), first.size());  // one row still
}

}  // namespace
