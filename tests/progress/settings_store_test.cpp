/*
 * Runs GameSettings on a real folder and compares its record in memory with the file, the number
 * of writes and the log lines. CreateStore reads the file or makes it, setters change the record
 * and save it, and DropStore ends the store so that another can start on the same file. The
 * fixture's now is the clock that the store sees, and failWrites makes saves fail. Tests reset
 * writes or logs after the start so that they count just the action that follows. Assigning to
 * s->data directly sets up a state without saving it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <limits>

#include "progress/GameData.h"
#include "progress/GameSettings.h"
#include "progress/SettingsFixture.h"

namespace {

using eng::nrbf::PrimType;
using testutil::Local;
using testutil::ReadBytes;
using testutil::WriteBytes;

class SettingsStore : public testutil::SettingsFixture {
  protected:
    // What the file holds now.
    GameData OnDisk() {
        std::string error;
        // A file that does not parse is reported with its error, and a default record is returned,
        // so that the caller's comparison can still run instead of reading an empty optional.
        auto d = GameData::Parse(ReadBytes(FilePath()), &error);
        EXPECT_TRUE(d) << error;
        return d.value_or(GameData{});
    }
};

TEST_F(SettingsStore, FirstStartWritesDefaultsAndMakesTheFolder) {
    // The folder must be missing here, or the test would not show that the start makes it.
    ASSERT_FALSE(std::filesystem::exists(dataDir));
    GameSettings* s = CreateStore();

    EXPECT_EQ(GameSettings::settings, s);
    EXPECT_EQ(s->data, GameData::Default(now));
    EXPECT_TRUE(s->data.sound);
    EXPECT_TRUE(s->data.music);
    EXPECT_FALSE(s->data.video);
    EXPECT_EQ(s->level(), 0);
    EXPECT_EQ(s->xpForLevel(), 200);
    EXPECT_EQ(s->laps(), 10);
    EXPECT_EQ(s->data.average(), 0u);
    EXPECT_EQ(s->maxNumber(), 2);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"settings.dat"});
    EXPECT_EQ(OnDisk(), s->data);
}

TEST_F(SettingsStore, FileHoldsOneGameDataRecordWithTheElevenMembersInOrder) {
    GameSettings* s = CreateStore();
    // The level has to be set before the experience, since a change of level puts currxp back to 0
    // and the 120 checked below would be lost.
    s->level(3);
    s->currxp(120);
    s->highscore(900);

    // Uses the general reader instead of GameData::Parse, so that names, types and order are seen
    // as they stand in the file, not as GameData takes them.
    auto read = eng::nrbf::Read(ReadBytes(FilePath()));
    ASSERT_TRUE(read.record) << read.error;
    EXPECT_EQ(read.record->className, "GameData");
    EXPECT_EQ(read.record->libraryName, kGameDataLibrary);
    const std::vector<std::pair<std::string, PrimType>> expected = {
        {"sound", PrimType::Boolean},
        {"music", PrimType::Boolean},
        {"level", PrimType::Int32},
        {"highscore", PrimType::UInt32},
        {"playcount", PrimType::UInt32},
        {"todayshigh", PrimType::UInt32},
        {"totalscore", PrimType::UInt32},
        {"currscore", PrimType::UInt32},
        {"currxp", PrimType::Int32},
        {"video", PrimType::Boolean},
        {"lastPlayedDate", PrimType::DateTime},
    };
    std::vector<std::pair<std::string, PrimType>> got;
    for (const auto& m : read.record->members) got.push_back({m.name, m.Type()});
    EXPECT_EQ(got, expected);
    const auto date = eng::nrbf::GetDateTime(*read.record, "lastPlayedDate");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->Kind(), eng::nrbf::DateKind::Local);
    EXPECT_EQ(eng::nrbf::GetInt32(*read.record, "currxp"), 120);
}

TEST_F(SettingsStore, RoundTripThroughTheFile) {
    GameSettings* s = CreateStore();
    s->music(false);
    s->video(true);
    s->level(2);
    s->currxp(450);
    s->highscore(1234);
    // The second round falls on the next day. Its 77 therefore replaces 1234 as the day's best,
    // while the best ever stays 1234 and the total becomes 1234 + 77 = 1311.
    now = Local(2024, 5, 2, 9, 30);
    s->highscore(77);
    const GameData written = s->data;
    EXPECT_EQ(written.playcount, 2u);
    EXPECT_EQ(written.totalscore, 1311u);
    EXPECT_EQ(written.todayshigh, 77u);
    EXPECT_EQ(written.lastPlayedDate, Local(2024, 5, 2, 9, 30));

    // The first store has to go before another starts, because a second one beside it would be
    // removed at once and nothing would be read from the file.
    DropStore();
    writes = 0;
    GameSettings* again = CreateStore();
    EXPECT_EQ(again->data, written);
    EXPECT_EQ(writes, 0);  // an existing file is only read
}

TEST_F(SettingsStore, ReadsAnyLibraryAnyMemberOrderAndIgnoresUnknownMembers) {
    std::filesystem::create_directories(dataDir);
    eng::nrbf::ClassRecord r;
    r.className = "GameData";
    r.libraryName = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    // The members stand in the reverse of the order that the store writes, with an unknown Int64
    // among them, so a reader that went by position would mix up the values.
    r.members = {
        {"lastPlayedDate", Local(2024, 4, 30, 23, 59)},
        {"extra", int64_t{42}},
        {"video", true},
        {"currxp", int32_t{5}},
        {"currscore", uint32_t{0}},
        {"totalscore", uint32_t{300}},
        {"todayshigh", uint32_t{120}},
        {"playcount", uint32_t{4}},
        {"highscore", uint32_t{150}},
        {"level", int32_t{1}},
        {"music", false},
        {"sound", false},
    };
    WriteBytes(FilePath(), eng::nrbf::Write(r));

    GameSettings* s = CreateStore();
    EXPECT_FALSE(s->sound());
    EXPECT_FALSE(s->music());
    EXPECT_TRUE(s->video());
    EXPECT_EQ(s->level(), 1);
    EXPECT_EQ(s->highscore(), 150u);
    EXPECT_EQ(s->playcount(), 4u);
    EXPECT_EQ(s->todayshigh(), 120u);
    // 300 points over 4 rounds.
    EXPECT_EQ(s->data.average(), 75u);
    EXPECT_EQ(s->currxp(), 5);
    EXPECT_EQ(s->data.lastPlayedDate, Local(2024, 4, 30, 23, 59));
    EXPECT_FALSE(s->IsStillToday());  // 23:59 yesterday
    EXPECT_EQ(writes, 0);
}

// Recording a finished round: the day rule, the best score, and one save at least.
TEST_F(SettingsStore, RecordingARoundTable) {
    // A round is saved once with its count, total and day's best, and a second time if it also
    // beats the best ever; wantWrites is therefore 1 or 2. dateMoves says whether lastPlayedDate
    // becomes now or keeps the value it had.
    struct Case {
        const char* what;
        eng::nrbf::DateTimeValue lastPlayed;
        uint32_t todayshigh, highscore, score;
        uint32_t wantToday, wantHigh;
        bool dateMoves;
        int wantWrites;
    };
    // One second past midnight, while the clock stands at noon: what counts is the calendar day,
    // not the hours between. The first case is closer to noon than a full day and is still a new
    // day.
    const auto today = Local(2024, 5, 1, 0, 0, 1);
    // In "new day and new best ever", 81 replaces the old day's best of 50 whatever its size, then
    // beats 80, so there are two writes and the total is 181. Equal scores are no new best,
    // neither for the day nor ever.
    const Case cases[] = {
        {"new day, score 0 restarts the day's best", Local(2024, 4, 30, 23, 59), 50, 80, 0, 0, 80,
         true, 1},
        {"date later than today starts a new day", Local(2024, 5, 2, 8, 0), 50, 80, 10, 10, 80,
         true, 1},
        {"same day, equal to today's best: only the count is saved", today, 50, 80, 50, 50, 80,
         false, 1},
        {"same day, lower than today's best", today, 50, 80, 20, 50, 80, false, 1},
        {"same day, new best of the day", today, 50, 80, 60, 60, 80, false, 1},
        {"same day, new best ever", today, 50, 80, 90, 90, 90, false, 2},
        {"new day and new best ever", Local(2023, 5, 1), 50, 80, 81, 81, 81, true, 2},
        {"equal to the best ever is no new best", today, 80, 80, 80, 80, 80, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSettings* s = CreateStore();
        // The fields are set past the setters, which would save and apply the day rule themselves.
        s->data.lastPlayedDate = c.lastPlayed;
        s->data.todayshigh = c.todayshigh;
        s->data.highscore = c.highscore;
        s->data.playcount = 3;
        s->data.totalscore = 100;
        writes = 0;

        s->highscore(c.score);

        EXPECT_EQ(s->todayshigh(), c.wantToday);
        EXPECT_EQ(s->highscore(), c.wantHigh);
        EXPECT_EQ(s->data.lastPlayedDate, c.dateMoves ? now : c.lastPlayed);
        EXPECT_EQ(s->playcount(), 4u);
        EXPECT_EQ(s->data.totalscore, 100u + c.score);
        EXPECT_EQ(writes, c.wantWrites);
        // Quitting right now loses nothing.
        EXPECT_EQ(OnDisk(), s->data);
        DropStore();
        // Without this the next case would start by reading this case's file instead of writing
        // defaults.
        std::filesystem::remove(FilePath());
    }
}

TEST_F(SettingsStore, TodaysHighAloneFollowsTheDayRule) {
    GameSettings* s = CreateStore();
    s->data.todayshigh = 40;
    writes = 0;
    s->todayshigh(40);  // same day, not higher
    s->todayshigh(10);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(s->todayshigh(), 40u);
    // Midnight itself already belongs to the new day.
    now = Local(2024, 5, 2, 0, 0, 0);
    s->todayshigh(10);  // a new day takes even a lower value
    EXPECT_EQ(s->todayshigh(), 10u);
    EXPECT_EQ(s->data.lastPlayedDate, now);
    EXPECT_EQ(s->playcount(), 0u);  // only recording a round counts it
    // Of the three calls just the one on the new day saves.
    EXPECT_EQ(writes, 1);
}

TEST_F(SettingsStore, SettersCompareFirst) {
    GameSettings* s = CreateStore();
    // Set directly so that the "same" cases for experience and play count meet a value other than
    // the default.
    s->data.currxp = 100;
    s->data.playcount = 7;
    struct Case {
        const char* what;
        std::function<void()> apply;
        int wantWrites;
    };
    // The cases share one store and run in this order. The "same" cases must come first:
    // playcount(7), for example, would be a change once playcount(8) has run.
    const Case cases[] = {
        {"music same", [s] { s->music(true); }, 0},
        {"sound same", [s] { s->sound(true); }, 0},
        {"video same", [s] { s->video(false); }, 0},
        {"playcount same", [s] { s->playcount(7); }, 0},
        {"currxp same", [s] { s->currxp(100); }, 0},
        {"level same", [s] { s->level(0); }, 0},
        {"music changed", [s] { s->music(false); }, 1},
        {"sound changed", [s] { s->sound(false); }, 1},
        {"video changed", [s] { s->video(true); }, 1},
        {"playcount changed", [s] { s->playcount(8); }, 1},
        {"currxp changed", [s] { s->currxp(101); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writes = 0;
        const GameData before = s->data;
        c.apply();
        EXPECT_EQ(writes, c.wantWrites);
        if (c.wantWrites == 0) {
            EXPECT_EQ(s->data, before);  // the same level keeps currxp
        }
    }
    // A save writes the whole record, so the fields that were set directly above have reached the
    // file as well.
    EXPECT_EQ(OnDisk(), s->data);

    // Another level starts the experience at 0.
    EXPECT_EQ(s->currxp(), 101);
    writes = 0;
    s->level(1);
    EXPECT_EQ(s->currxp(), 0);
    // The new level and the cleared experience go out together in one write, so no file exists
    // with the new level and the old experience.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(OnDisk().level, 1);
}

TEST_F(SettingsStore, DerivedValues) {
    GameSettings* s = CreateStore();
    s->data.currxp = 350;
    EXPECT_EQ(s->currxpnormalized(), 1.75f);  // not clamped
    // Both sides become floats first: 16777217 is 16777216 as a float, and the quotient
    // then differs from the double division by one step.
    s->data.currxp = 16777217;
    EXPECT_EQ(s->currxpnormalized(), 16777216.f / 200.f);
    // The experience needed is 200 + 500 per level, here 1200, and the laps are 10 + 2 per level,
    // here 14.
    s->data.level = 2;
    EXPECT_EQ(s->xpForLevel(), 1200);
    EXPECT_EQ(s->laps(), 14);

    // A hand-edited level: the derived values stop at the ends of int32, never wrap.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // 500*4294966 + 200 = 2147483200 still fits. One level more would give 2147483700, past the
    // int32 maximum of 2147483647, so it stops there, while the laps still follow the formula: 10
    // + 2*4294967 = 8589944. At -4294968 the experience would be -2147483800, below the minimum,
    // and stops there.
    const struct {
        int32_t level, xp, laps;
    } huge[] = {
        {4294966, 2147483200, 8589942},  // the last level whose xp fits
        {4294967, kMax, 8589944},       {kMax, kMax, kMax},
        {-4294968, kMin, -8589926},     {kMin, kMin, kMin},
    };
    for (const auto& c : huge) {
        SCOPED_TRACE(c.level);
        s->data.level = c.level;
        EXPECT_EQ(s->xpForLevel(), c.xp);
        EXPECT_EQ(s->laps(), c.laps);
    }

    GameData d;
    d.totalscore = 10;
    d.playcount = 3;
    // The average is a whole-number division, 10 / 3 = 3. With no rounds played it is 0 rather
    // than a division by zero.
    EXPECT_EQ(d.average(), 3u);
    d.playcount = 0;
    EXPECT_EQ(d.average(), 0u);

    s->maxNumber(5);
    // The setter keeps the larger value, so 3 after 5 changes nothing; Default is what brings it
    // back to 2.
    s->maxNumber(3);
    EXPECT_EQ(s->maxNumber(), 5);
    s->Default();
    EXPECT_EQ(s->maxNumber(), 2);
}

TEST_F(SettingsStore, TotalScoreSaturatesInsteadOfWrapping) {
    GameSettings* s = CreateStore();
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    s->data.totalscore = kMax - 5;
    s->data.playcount = 1;
    // With the best already at the maximum, neither score can be a new best, so the test stays
    // with the total.
    s->data.highscore = kMax;
    // The sum would pass the maximum by 95 and would wrap to 94. The round is still counted,
    // making two, so the average is half the maximum.
    s->highscore(100);
    EXPECT_EQ(s->data.totalscore, kMax);
    EXPECT_EQ(s->data.average(), kMax / 2);
    s->highscore(kMax);
    EXPECT_EQ(s->data.totalscore, kMax);
}

TEST_F(SettingsStore, FailedWriteKeepsTheRecordAndTheOldFile) {
    GameSettings* s = CreateStore();
    const auto before = ReadBytes(FilePath());
    logs.clear();
    failWrites = true;

    // Two calls make three saves, because the round saves once for the day and once more for the
    // best ever.
    s->music(false);
    s->highscore(500);

    EXPECT_FALSE(s->music());
    EXPECT_EQ(s->highscore(), 500u);
    EXPECT_EQ(ReadBytes(FilePath()), before);
    ASSERT_EQ(logs.size(), 3u);  // one line per failed write: music, day's best, best
    EXPECT_NE(logs[0].find("Could not save settings"), std::string::npos);
    EXPECT_NE(logs[0].find("no space left on device"), std::string::npos);

    // Once the disk has room again the next save carries everything.
    failWrites = false;
    // Changing another value saves the whole record, including the music setting and the round
    // whose own writes failed. The round is in there once, so playcount is 1.
    s->sound(false);
    const GameData d = OnDisk();
    EXPECT_FALSE(d.music);
    EXPECT_FALSE(d.sound);
    EXPECT_EQ(d.highscore, 500u);
    EXPECT_EQ(d.playcount, 1u);
}

TEST_F(SettingsStore, WriteCutShortByAFullDiskLeavesTheOldFileWhole) {
    GameSettings::writer = nullptr;  // the real atomic write
    GameSettings* s = CreateStore();
    const auto before = ReadBytes(FilePath());
    // The limit below has to fall inside the file, or the write would go through and prove
    // nothing.
    ASSERT_GT(before.size(), 64u);

    // A file-size limit makes every write past 16 bytes fail, as a full disk does.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error that the save can handle.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    // Lowers just the soft limit, since a process without privileges can raise that again up to
    // the hard limit.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The limit holds for the whole process, so the result is kept and checked after the limit is
    // restored. A fatal assertion between here and the restore would leave the test early and make
    // later tests fail on their own writes.
    const bool ok = s->Save();
    s->level(4);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(s->level(), 4);
    EXPECT_EQ(ReadBytes(FilePath()), before);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"settings.dat"});  // no temp left behind
    // Level 4 was kept in memory through the failed save, so a plain Save is enough to bring it to
    // disk.
    s->Save();
    EXPECT_EQ(OnDisk().level, 4);
}

TEST_F(SettingsStore, DataFolderThatCannotBeMadeStillStartsTheGame) {
    // A regular file stands where a parent folder is needed, so making the folder fails for any
    // user, which permission bits would not ensure for root.
    WriteBytes(eng::files::Join(root, "blocker"), {'x'});
    eng::Paths::SetDataDir(eng::files::Join(root, "blocker/data"));
    GameSettings* s = CreateStore();
    EXPECT_EQ(s->data, GameData::Default(now));
    EXPECT_EQ(logs.size(), 1u);
    s->music(false);
    EXPECT_FALSE(s->music());
}

TEST_F(SettingsStore, UnreadableFileIsKeptAsideAndDefaultsUsed) {
    // A well-formed record of a different class: the format reads, and the refusal has to come
    // from the class name.
    eng::nrbf::ClassRecord other{"PlayerPrefs", "Other, Version=1.0.0.0", {{"level", int32_t{3}}}};
    GameData good;
    good.level = 9;
    // Both variants start from a valid GameData record and differ from it in one member, so
    // nothing else can be the reason for the refusal.
    auto withoutLevel = eng::nrbf::Read(good.Serialize()).record.value();
    std::erase_if(withoutLevel.members, [](const auto& m) { return m.name == "level"; });
    auto wrongType = eng::nrbf::Read(good.Serialize()).record.value();
    for (auto& m : wrongType.members)
        if (m.name == "level") m.value = int64_t{9};
    const auto whole = good.Serialize();
    // Names from the file reach the log line: a NUL, a newline and a terminal escape in them.
    eng::nrbf::ClassRecord hostile = other;
    // The length is given because construction from a plain literal would stop at the NUL. The
    // name has 10 characters, with the escape byte as the seventh.
    hostile.className = std::string("Evil\0\n\x1b[2J", 10);
    eng::nrbf::ClassRecord twice = other;
    twice.members = {{std::string("a\0\n", 3), int32_t{1}}, {std::string("a\0\n", 3), int32_t{2}}};
    eng::nrbf::ClassRecord huge = other;
    // Long enough to show that the log line does not grow with the file: it must stay under 600
    // characters.
    huge.className = std::string(100000, 'x');

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged = "";  // part of the log line
    };
    const Case cases[] = {
        {"empty", {}},
        {"not the format", {'h', 'e', 'l', 'l', 'o'}},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
        {"another class", eng::nrbf::Write(other)},
        {"a member missing", eng::nrbf::Write(withoutLevel)},
        {"a member of another type", eng::nrbf::Write(wrongType)},
        {"control bytes in the class name", eng::nrbf::Write(hostile),
         "'Evil\\x00\\n\\x1b[2J', not a GameData record"},
        {"a member name with control bytes, twice", eng::nrbf::Write(twice),
         "member name 'a\\x00\\n' appears twice"},
        {"a very long class name", eng::nrbf::Write(huge), "xxx'..., not a GameData record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty folder. A file kept aside by the case before would hold
        // the same name, and the new one would get a suffix.
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        WriteBytes(FilePath(), c.bytes);
        logs.clear();

        GameSettings* s = CreateStore();

        EXPECT_EQ(s->data, GameData::Default(now));
        // The name carries the clock's time, 2024-05-01 12:00:00, which stays the same through all
        // cases.
        const std::string aside = "settings.dat.corrupt-20240501-120000";
        EXPECT_EQ(DataFiles(), (std::vector<std::string>{"settings.dat", aside}));
        EXPECT_EQ(ReadBytes(eng::files::Join(dataDir, aside)), c.bytes);
        EXPECT_EQ(OnDisk(), s->data);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(aside), std::string::npos);
        EXPECT_NE(logs[0].find(c.logged), std::string::npos) << logs[0];
        EXPECT_LT(logs[0].size(), 600u);
        // The cast matters where char is signed: a byte of a UTF-8 sequence would be negative
        // there and count as a control character.
        EXPECT_TRUE(std::none_of(logs[0].begin(), logs[0].end(), [](char ch) {
            return uint8_t(ch) < 0x20;
        })) << logs[0];
        DropStore();
    }
}

// What .NET's own reader takes must not cost the player the progress.
TEST_F(SettingsStore, ReadsWhatTheFormatsOwnReaderReads) {
    // Level, sound, video and date are set so that a fallback to the default record could not pass
    // for a good read.
    GameData good;
    good.level = 9;
    good.sound = false;
    good.video = true;
    good.lastPlayedDate = now;
    const auto whole = good.Serialize();
    // The byte of a Boolean value: where the streams of video true and false differ.
    GameData noVideo = good;
    noVideo.video = false;
    const auto other = noVideo.Serialize();
    const size_t videoAt =
        size_t(std::mismatch(whole.begin(), whole.end(), other.begin()).first - whole.begin());
    // If the two streams were equal, videoAt would be one past the end and the writes below would
    // go outside the buffer.
    ASSERT_LT(videoAt, whole.size());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t logLines;
    };
    std::vector<Case> cases = {
        {"bytes after the record", whole, 1},
        {"video stored as 2", whole, 0},
        {"video stored as 255", whole, 0},
    };
    // Three bytes are added, which is the number that the log line has to name.
    cases[0].bytes.insert(cases[0].bytes.end(), {0, 0x0b, 'x'});
    // A Boolean byte other than 0 counts as true, so 2 and 255 have to read like 1.
    cases[1].bytes[videoAt] = 2;
    cases[2].bytes[videoAt] = 255;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        WriteBytes(FilePath(), c.bytes);
        logs.clear();
        writes = 0;

        GameSettings* s = CreateStore();

        EXPECT_EQ(s->data, good);
        EXPECT_EQ(writes, 0);  // kept as it is until the next save
        EXPECT_EQ(DataFiles(), std::vector<std::string>{"settings.dat"});
        EXPECT_EQ(ReadBytes(FilePath()), c.bytes);
        ASSERT_EQ(logs.size(), c.logLines);
        if (c.logLines > 0) {
            EXPECT_NE(logs[0].find("3 byte(s) after its record"), std::string::npos);
        }
        // Level 10 differs from the stored 9, so this saves. The file then holds the plain form of
        // the record, without the added bytes or the unusual Boolean.
        s->level(10);
        EXPECT_EQ(ReadBytes(FilePath()), s->data.Serialize());
        DropStore();
    }
}

// The first save must not replace a file that could be neither read nor kept aside. Here
// the aside name is too long for the system: the data folder's path is near PATH_MAX.
TEST_F(SettingsStore, UnreadableFileThatCannotBeMovedAsideIsLeftUntouched) {
    std::string dir = root;
    // Linux allows 4096 bytes for a path, including the closing NUL. settings.dat needs 4060 + 1 +
    // 12 + 1 = 4074. The aside name has 36 characters and needs 4060 + 1 + 36 + 1 = 4098.
    const size_t want = 4060;  // settings.dat still fits, the aside name does not
    ASSERT_LT(dir.size() + 300, want);
    // Adds folders of at most 200 characters, because a single name may have no more than 255. The
    // last one is cut so that the path ends at exactly the wanted length.
    while (dir.size() < want)
        dir += "/" + std::string(std::min<size_t>(200, want - dir.size() - 1), 'd');
    ASSERT_EQ(dir.size(), want);
    ASSERT_TRUE(eng::files::MakeDirs(dir));
    dataDir = dir;
    eng::Paths::SetDataDir(dataDir);
    const std::vector<uint8_t> junk = {'j', 'u', 'n', 'k'};
    WriteBytes(FilePath(), junk);
    ASSERT_EQ(ReadBytes(FilePath()), junk);

    GameSettings* s = CreateStore();
    EXPECT_EQ(s->data, GameData::Default(now));
    // Playing on in memory.
    s->music(false);
    s->highscore(500);
    s->level(3);
    EXPECT_FALSE(s->music());
    EXPECT_EQ(s->highscore(), 500u);
    EXPECT_EQ(s->level(), 3);
    // Save reports failure here although failWrites is not set: the store itself refuses to write
    // over the file.
    EXPECT_FALSE(s->Save());
    s->Reset();  // not even this removes it

    // The writer was not even called, neither by the setters nor by Save or Reset.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ReadBytes(FilePath()), junk);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"settings.dat"});
    // Said once: where the file is and that it was left alone.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("'" + FilePath() + "'"), std::string::npos);
    EXPECT_NE(logs[0].find("File name too long"), std::string::npos);
    EXPECT_NE(logs[0].find("left it untouched"), std::string::npos);
}

// A crash mid-save leaves its temporary; a start removes those of this game, nothing else.
TEST_F(SettingsStore, StartRemovesStaleTemporariesOnly) {
    std::filesystem::create_directories(dataDir);
    // A file with this process's own id must come from an earlier process that had the same id,
    // since this one has not begun a save yet.
    const std::string own = "settings.dat.tmp-" + std::to_string(::getpid()) + "-0";
    const std::vector<std::string> stale = {own, "settings.dat.tmp-999999999-7"};
    // A stale name is the file's name, ".tmp-", the id of a process that is gone, "-" and a
    // number, with nothing after it. 999999999 is above the highest process id that Linux gives
    // out, so no such process can be alive. The names here break the pattern in one place or
    // another, for example with an id too large for 64 bits.
    const std::vector<std::string> kept = {
        "other.dat.tmp-999999999-0",             // another file's
        "settings.dat.corrupt-20240101-000000",  // kept aside on purpose
        "settings.dat.tmp-0-0",
        "settings.dat.tmp-1-0",  // process 1 is alive: maybe a save in progress
        "settings.dat.tmp-999999999",
        "settings.dat.tmp-999999999-7.bak",
        "settings.dat.tmp-999999999-x",
        "settings.dat.tmp-99999999999999999999-0",
        "settings.dat.tmp-notes",
    };
    for (const auto& n : stale) WriteBytes(eng::files::Join(dataDir, n), {'t'});
    for (const auto& n : kept) WriteBytes(eng::files::Join(dataDir, n), {'k'});
    // Not regular files: a folder and a link to a file outside.
    const std::string outside = eng::files::Join(root, "outside");
    WriteBytes(outside, {'o'});
    // This name and the link's fit the pattern fully, so what keeps them is their file type.
    std::filesystem::create_directory(eng::files::Join(dataDir, "settings.dat.tmp-999999999-8"));
    std::filesystem::create_symlink(outside,
                                    eng::files::Join(dataDir, "settings.dat.tmp-999999999-9"));

    CreateStore();

    std::vector<std::string> want = kept;
    want.push_back("settings.dat");
    want.push_back("settings.dat.tmp-999999999-8");
    want.push_back("settings.dat.tmp-999999999-9");
    // The list is compared in sorted order, and the names added after kept are not in their places
    // yet.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(DataFiles(), want);
    // The link must not be followed either: the file it points to keeps its content.
    EXPECT_EQ(ReadBytes(outside), std::vector<uint8_t>{'o'});
}

TEST_F(SettingsStore, ASecondCorruptFileDoesNotReplaceTheFirstOneKeptAside) {
    std::filesystem::create_directories(dataDir);
    WriteBytes(FilePath(), {'a'});
    CreateStore();
    DropStore();
    // Replaces the defaults that the first start wrote. The clock has not moved, so the second
    // start wants the same aside name and has to add "-1".
    WriteBytes(FilePath(), {'b'});
    CreateStore();
    const std::string aside = eng::files::Join(dataDir, "settings.dat.corrupt-20240501-120000");
    EXPECT_EQ(ReadBytes(aside), std::vector<uint8_t>{'a'});
    EXPECT_EQ(ReadBytes(aside + "-1"), std::vector<uint8_t>{'b'});
}

TEST_F(SettingsStore, OnlyTheFirstStoreLives) {
    GameSettings* first = CreateStore();
    first->music(false);
    writes = 0;
    eng::GameObject* copy = engine->CreateObject("GameSettings");
    // The component removes its own object while it is being added, so the object is already dead
    // when the call returns.
    copy->AddComponent<GameSettings>();
    EXPECT_FALSE(copy->alive());
    EXPECT_EQ(GameSettings::settings, first);
    EXPECT_EQ(writes, 0);
    // A step gives the engine the chance to finish the removal; the departing copy must not clear
    // or replace the static pointer to the first store.
    engine->Step(1.0 / 64);
    EXPECT_EQ(GameSettings::settings, first);
    EXPECT_EQ(engine->FindComponents<GameSettings>().size(), 1u);
}

}  // namespace
