#pragma once
#include <optional>
#include <string>

#include "replay/Replay.h"

// Replays on disk: each a file holding the replay's text and a newline, written atomically.
// The player's finished rounds go to "replays/" in the data folder: the newest kNewest, and
// the best round of each mode for good; the replay of the round that holds the best score lies
// beside the settings file as "best.replay".
class ReplayStore {
  public:
    static constexpr size_t kNewest = 50;

    // Off until the app turns it on: tools and tests that play rounds keep none.
    static void Enable(bool on);
    static bool enabled();

    static std::string Folder();
    static std::string BestPath();
    static std::string BestOfModePath(const std::string& mode);

    // Keeps a finished round; newBest when it beat the best score. False with error set when
    // a file could not be written (the others are still tried).
    static bool Keep(const Replay& replay, bool newBest, std::string* error = nullptr);

    static bool WriteFile(const std::string& path, const Replay& replay, std::string* error);
    static std::optional<Replay> ReadFile(const std::string& path, std::string* error);
};

// Where --save-replays puts the bot's round n.
std::string BotReplayPath(const std::string& dir, int round);
