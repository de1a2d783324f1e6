// The leaderboard file: read, or refused with one clean reason; a score posted then is
// written whatever the file held (an unreadable one is kept aside), and reads back as the
// player's one row.
#include <filesystem>
#include <set>

#include "sdk/GameServices.h"
#include "tests/fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckLogLines();
    std::error_code ec;
    const std::string dir = fuzz::Scratch() + "/board";
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/leaderboard.json";
    fuzz::Put("board/leaderboard.json", data, size);

    sdk::LocalGameServices s(path, [] { return std::string("Ada"); });
    s.Activate({{"best", "Best"}, {"other", "Other"}});
    std::vector<sdk::Leaderboard> boards;
    std::string error;
    if (!s.Read(&boards, &error)) fuzz::ExpectCleanLine(error, "error");
    s.SignIn(nullptr);
    bool posted = false;
    s.ReportScore(77, "best", [&](bool ok) { posted = ok; });
    if (!posted) fuzz::Broken("a score could not be written into a writable folder");
    if (!s.Read(&boards, &error)) fuzz::Broken("the file just written does not read: " + error);
    // One row per player, and the player's holds the post or a better score.
    bool kept = false;
    std::set<std::string> names;
    for (const auto& e : boards.at(0).entries) {
        kept = kept || (e.name == "Ada" && e.score >= 77);
        if (!names.insert(e.name).second) fuzz::Broken("a player has two rows");
    }
    if (!kept && boards.at(0).entries.size() < sdk::LocalGameServices::kMaxEntries)
        fuzz::Broken("the posted score is missing");
    return 0;
}
