/*
 * Checks the printout of the stored record: JSON goes to the first stream, complaints go to the
 * second, and the result is 0 or 1. The tests prepare files in the data folder, call PrintSettings
 * or run the whole program, and then look at the folder again, because printing must leave it as
 * it was. An unreadable record is an error, whereas a missing record or an unreadable kept round
 * still prints the rest.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/PrintSettings.h"
#include "engine/Random.h"
#include "progress/KeptRound.h"
#include "progress/KeptRoundSample.h"
#include "progress/SettingsFixture.h"

namespace {

using testutil::ReadBytes;
using testutil::WriteBytes;

class PrintSettingsTest : public testutil::SettingsFixture {};

TEST_F(PrintSettingsTest, ShowsTheRecordTheStoreWrote) {
    // Fixes the clock so that lastPlayedDate can be compared as exact text.
    now = testutil::Local(2024, 5, 1, 7, 8, 9);
    GameSettings* s = CreateStore();
    // This one call accounts for the play count of 1 and for the day's high and total of 120
    // expected below.
    s->highscore(120);
    std::ostringstream out, err;
    EXPECT_EQ(PrintSettings(out, err), 0);
    EXPECT_EQ(err.str(), "");
    const auto j = nlohmann::ordered_json::parse(out.str());
    // ordered_json keeps the order of insertion, so the comparison covers the order of the keys as
    // well as their values.
    const nlohmann::ordered_json want = {
        {"sound", true},
        {"music", true},
        {"level", 0},
        {"highscore", 120},
        {"playcount", 1},
        {"todayshigh", 120},
        {"totalscore", 120},
        {"currscore", 0},
        {"currxp", 0},
        {"video", false},
        {"lastPlayedDate", "2024-05-01T07:08:09"},
    };
    EXPECT_EQ(j, want);
}

TEST_F(PrintSettingsTest, MissingFileShowsDefaultsUnreadableIsAnErrorNothingIsTouched) {
    now = testutil::Local(2024, 5, 1, 7, 8, 9);
    const std::string log = eng::files::Join(root, "print.log");
    // Runs the real program, so that start-up is covered too: it must create neither the data
    // folder nor the log file it was given.
    const auto r = testutil::RunProgram({"--data-dir", dataDir, "--log", log, "--print-settings"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(FilePath()), std::string::npos);
    const auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["level"], 0);
    EXPECT_EQ(j["sound"], true);
    EXPECT_EQ(j["video"], false);
    EXPECT_EQ(j["lastPlayedDate"], "2024-05-01T07:08:09");
    EXPECT_FALSE(std::filesystem::exists(dataDir));  // not even the folder
    EXPECT_FALSE(std::filesystem::exists(log));

    std::filesystem::create_directories(dataDir);
    WriteBytes(FilePath(), {'j', 'u', 'n', 'k'});
    std::ostringstream out2, err2;
    EXPECT_EQ(PrintSettings(out2, err2), 1);
    EXPECT_EQ(out2.str(), "");
    EXPECT_NE(err2.str().find("cannot be read"), std::string::npos);
    // The bad file stays under its own name with its bytes unchanged, and no copy appears beside
    // it.
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"settings.dat"});
    EXPECT_EQ(ReadBytes(FilePath()), (std::vector<uint8_t>{'j', 'u', 'n', 'k'}));
}

TEST_F(PrintSettingsTest, ShowsTheKeptRoundAndLeavesADamagedOneWhereItIs) {
    CreateStore();
    const std::string round = eng::files::Join(dataDir, "round.json");
    const KeptRound k = testutil::SmallKeptRound(16, 4.25, 2, 8, 321, 4);
    const std::string text = k.ToJson();
    WriteBytes(round, {text.begin(), text.end()});
    std::ostringstream out, err;
    EXPECT_EQ(PrintSettings(out, err), 0);
    EXPECT_EQ(err.str(), "");
    const auto j = nlohmann::ordered_json::parse(out.str());
    EXPECT_EQ(j["playcount"], 0);  // the record is all there as before
    EXPECT_EQ(j["keptRound"]["mode"], "Classic");
    EXPECT_EQ(j["keptRound"]["score"], 321);
    EXPECT_EQ(j["keptRound"]["laps"], 4.25);
    // These two keys must not appear in the printout.
    EXPECT_FALSE(j["keptRound"].contains("random"));
    EXPECT_FALSE(j["keptRound"].contains("check"));

    // An empty object is valid JSON but not a usable round. The result stays 0, as the record
    // itself can still be shown; the round is just left out and reported on the error stream.
    WriteBytes(round, {'{', '}'});
    std::ostringstream out2, err2;
    EXPECT_EQ(PrintSettings(out2, err2), 0);
    EXPECT_FALSE(nlohmann::ordered_json::parse(out2.str()).contains("keptRound"));
    EXPECT_NE(err2.str().find("cannot be read"), std::string::npos);
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"round.json", "settings.dat"}));
}

}  // namespace
