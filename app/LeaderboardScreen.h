#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "sdk/GameServices.h"

// The game services' leaderboard screens, drawn over whatever scene is on. The overlay
// belongs to that scene, so a scene load closes it with the screen it covered. Screens
// open it through GooglePlayManager::OpenLeaderboard.

// Makes these the screens the local game services show. With a leaderboard server the
// best-score board has tabs: every player's best of all time, of the week and of today, and
// this device's own rounds; and a name field for the name shown online.
void InstallLeaderboardScreen();

// What a play button of the server's boards does with the row's replay (its text form);
// unset, the screen closes and the round is watched.
void SetReplayWatcher(std::function<void(const std::string& text)> watch);

// Opens the screen in the engine's current scene, in place of one already open; returns
// its root object, named "LeaderboardScreen".
eng::GameObject* OpenLeaderboardScreen(eng::Engine& e, const sdk::LeaderboardScreen& s);

// The rows a board shows: the top ones, a score the same name reached again shown once
// (at its first date), and the player's best after them when it is not among them.
struct LeaderboardRow {
    int rank = 0;  // 1 is the best
    sdk::LeaderboardEntry entry;
    bool player = false;  // the player's own best
    friend bool operator==(const LeaderboardRow&, const LeaderboardRow&) = default;
};
std::vector<LeaderboardRow> LeaderboardRows(const sdk::Leaderboard& board,
                                            const std::string& player, size_t top = 10);
