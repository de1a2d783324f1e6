/*
 * Names, writes, reads and prunes the replay files in the data folder. Keep does the main work: it
 * numbers the round after the highest already on disk, drops the oldest beyond kNewest and then
 * updates the best files, going on after a failed write. No list of rounds is held in memory; the
 * folder is read anew for each round kept.
 */
#include "replay/ReplayStore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/Files.h"
#include "engine/Paths.h"

namespace {

bool gEnabled = false;
constexpr const char* kPrefix = "round-";
constexpr const char* kSuffix = ".replay";

// The number in "round-N-....replay", or -1 for any other name.
long RoundNumber(const std::string& name) {
    // "round-000012-Classic-340.replay" gives 12; "round-Classic.replay" has no digit after the
    // prefix and gives -1.
    const std::string prefix = kPrefix, suffix = kSuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    long n = 0;
    size_t i = prefix.size();
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 1000000000;
         ++i)
        n = n * 10 + (name[i] - '0');
    return i == prefix.size() ? -1 : n;
}

}  // namespace

void ReplayStore::Enable(bool on) {
    gEnabled = on;
}

bool ReplayStore::enabled() {
    return gEnabled;
}

std::string ReplayStore::Folder() {
    return eng::files::Join(eng::Paths::DataDir(), "replays");
}

std::string ReplayStore::BestPath() {
    return eng::files::Join(eng::Paths::DataDir(), "best.replay");
}

// Any mode but "Infinity" falls to the Classic file. The names begin with "best-", so RoundNumber
// gives -1 for them and Keep does not prune them.
std::string ReplayStore::BestOfModePath(const std::string& mode) {
    return eng::files::Join(
        Folder(), "best-" + std::string(mode == "Infinity" ? "Infinity" : "Classic") + kSuffix);
}

bool ReplayStore::WriteFile(const std::string& path, const Replay& replay, std::string* error) {
    const std::string text = EncodeReplayText(replay) + "\n";
    return eng::files::WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

std::optional<Replay> ReplayStore::ReadFile(const std::string& path, std::string* error) {
    std::string text, why;
    Replay r;
    if (!ReplayTextFrom(path, text, why) || !DecodeReplayText(text, r, why)) {
        if (error) *error = why;
        return std::nullopt;
    }
    return r;
}

bool ReplayStore::Keep(const Replay& replay, bool newBest, std::string* error) {
    const std::string folder = Folder();
    if (!eng::files::MakeDirs(folder)) {
        if (error) *error = "cannot make the folder " + folder;
        return false;
    }
    namespace fs = std::filesystem;
    std::vector<std::pair<long, fs::path>> rounds;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields no entries, so numbering starts at 1.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const long n = RoundNumber(entry.path().filename().string());
        if (n >= 0) rounds.emplace_back(n, entry.path());
    }
    std::sort(rounds.begin(), rounds.end());
    // After the sort the last entry has the highest number. With rounds 3 to 52 on disk the new
    // one is 53, which makes 51 files, and round 3 goes.
    const long next = rounds.empty() ? 1 : rounds.back().first + 1;
    char name[96];
    std::snprintf(name, sizeof name, "%s%06ld-%s-%lld%s", kPrefix, next, replay.mode.c_str(),
                  static_cast<long long>(replay.result.score), kSuffix);
    bool ok = true;
    std::string why;
    if (WriteFile(eng::files::Join(folder, name), replay, &why)) {
        rounds.emplace_back(next, fs::path(folder) / name);
        // The newest are kept; the bests have files of their own.
        while (rounds.size() > kNewest) {
            eng::files::Remove(rounds.front().second.string());
            rounds.erase(rounds.begin());
        }
    } else {
        // The best files below are still tried; if more than one write fails, error ends up with
        // the last message.
        ok = false;
        if (error) *error = why;
    }
    const std::string bestOfMode = BestOfModePath(replay.mode);
    // A missing or unreadable best file counts as none and is replaced; an equal score leaves the
    // older round in place.
    const auto kept = ReadFile(bestOfMode, nullptr);
    if (!kept || replay.result.score > kept->result.score) {
        if (!WriteFile(bestOfMode, replay, &why)) {
            ok = false;
            if (error) *error = why;
        }
    }
    if (newBest && !WriteFile(BestPath(), replay, &why)) {
        ok = false;
        if (error) *error = why;
    }
    return ok;
}

// Round 7 gives "round-0007.replay" in dir.
std::string BotReplayPath(const std::string& dir, int round) {
    char name[32];
    std::snprintf(name, sizeof name, "round-%04d%s", round, kSuffix);
    return eng::files::Join(dir, name);
}
