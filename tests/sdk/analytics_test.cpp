/*
 * Checks how analytics events are recorded, in a file of JSON lines and in memory, and how the
 * collection switch filters or marks them. The file logger gets its path and clock from the test,
 * so the time stamps are exact and each test works in a temporary folder it removes at the end.
 * The current instance and the log sink are shared by the process, so tests that replace them put
 * them back.
 */
#include "sdk/Analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;

std::chrono::system_clock::time_point At(int64_t unixMs) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(unixMs));
}

// A missing file gives an empty list, the same as an empty file.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(AnalyticsTime, Iso8601Utc) {
    EXPECT_EQ(sdk::Iso8601Utc(At(0)), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(sdk::Iso8601Utc(At(1714566896789)), "2024-05-01T12:34:56.789Z");
}

TEST(FileAnalytics, AppendsOneJsonLinePerEventOnlyWhileCollecting) {
    // The process id keeps parallel runs apart. The last folder does not exist yet, so the logger
    // has to create it before its first write.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("rm_analytics_" + std::to_string(::getpid())) / "not-yet";
    fs::remove_all(dir.parent_path());
    const std::string path = (dir / "analytics.jsonl").string();
    int64_t ms = 1714566896000;
    // Each reading moves the clock on by 1 ms. The stamps .000, .001 and .002 below show that the
    // event dropped at first did not read it.
    sdk::FileAnalytics a(path, [&] { return At(ms++); });

    a.LogEvent("Ads", "OnlyVideoAds", "show_secuces");  // collection is off at first
    EXPECT_FALSE(fs::exists(path));

    a.SetDataCollection(true);
    a.LogEvent("PlayScene", "Scene", "Main\"Menu\"\nwith\\odd text");
    a.LogEvent("Level", "Current_Level", "");
    a.LogEvent("organic");
    a.SetDataCollection(false);
    a.LogEvent("Ads", "DoubleXP", "show_reward");

    const auto lines = Lines(path);
    // Three of the five events. The line break inside the first value must be escaped, or it would
    // split that event over two lines.
    ASSERT_EQ(lines.size(), 3u);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first, nlohmann::json({{"time", "2024-05-01T12:34:56.000Z"},
                                     {"name", "PlayScene"},
                                     {"parameter", "Scene"},
                                     {"value", "Main\"Menu\"\nwith\\odd text"}}));
    // An empty value is still written, while an event logged by name alone leaves out both fields.
    EXPECT_EQ(nlohmann::json::parse(lines[1])["value"], "");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["time"], "2024-05-01T12:34:56.001Z");
    EXPECT_EQ(nlohmann::json::parse(lines[2]),
              nlohmann::json({{"time", "2024-05-01T12:34:56.002Z"}, {"name", "organic"}}));
    fs::remove_all(dir.parent_path());
}

TEST(FileAnalytics, AnUnwritableFileNeverStopsTheGame) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("rm_analytics_ro_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "analytics.jsonl");  // a folder where the file should be
    std::vector<std::string> logs;
    eng::Log::SetQuiet(true);
    auto old = eng::Log::SetSink([&](const std::string& l) { logs.push_back(l); });
    sdk::FileAnalytics a((dir / "analytics.jsonl").string(), [] { return At(0); });
    a.SetDataCollection(true);
    a.LogEvent("Ads", "x", "click");
    a.LogEvent("Ads", "y", "click");
    // Restored before the checks, because a failing ASSERT returns at once and would leave a sink
    // that refers to a dead vector.
    eng::Log::SetSink(old);
    eng::Log::SetQuiet(false);
    // Said once, not once per event.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("analytics.jsonl"), std::string::npos);
    fs::remove_all(dir);
}

TEST(RecordingAnalytics, KeepsEventsWithTheSwitchAtThatMoment) {
    sdk::RecordingAnalytics r;
    sdk::Analytics::SetInstance(&r);
    sdk::Analytics::Instance().LogEvent("a");
    sdk::Analytics::Instance().SetDataCollection(true);
    sdk::Analytics::Instance().LogEvent("Ads", "n", "v");
    // The recorder lives on the stack, so it must be taken out before the test ends; Instance()
    // then refers to a different object.
    sdk::Analytics::SetInstance(nullptr);
    using E = sdk::RecordingAnalytics::Event;
    // The switch is stored with each event, so the first keeps false although collection was
    // turned on afterwards.
    EXPECT_EQ(r.events,
              (std::vector<E>{{"a", std::nullopt, std::nullopt, false}, {"Ads", "n", "v", true}}));
    EXPECT_NE(&sdk::Analytics::Instance(), &r);
}

}  // namespace
