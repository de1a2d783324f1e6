#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "progress/GameSettings.h"
#include "replay/Replay.h"

namespace eng {
class Engine;
struct InputEvent;
class Label;
}  // namespace eng

// Watching a replay in the window: the round plays by itself at its recorded steps, with a
// REPLAY badge; Space (gamepad A) pauses, Right/Left change the speed (1x, 2x, 4x, 8x), Esc
// (gamepad B) goes to the menu. The player's taps fire nothing, and nothing of the player's
// progress is written while it plays: no settings, kept round, leaderboard entry or clip.
// Once it is over the menu offers PLAY, and the game is the player's own again.
class ReplayWatch {
  public:
    ReplayWatch(eng::Engine& e, Replay replay);
    ~ReplayWatch();
    ReplayWatch(const ReplayWatch&) = delete;
    ReplayWatch& operator=(const ReplayWatch&) = delete;

    // While a replayed round is on screen (its game-over screen is skipped).
    static bool InRound();
    // From inside the game (a leaderboard row's play button): watch it now. The app sets how;
    // false when it has not (a tool's run).
    static bool WatchNow(const Replay& replay);
    using Starter = std::function<void(const Replay&)>;
    static void SetStarter(Starter starter);
    // Starts at once instead of at the menu's next load.
    void StartNow() { Start(); }
    bool watching() const { return state_ != State::Done; }
    int speed() const { return speed_; }
    bool paused() const { return paused_; }
    bool OnInput(const eng::InputEvent& ev);

  private:
    enum class State { ToStart, Playing, Done };
    void OnScene(const std::string& name);
    void Start();
    void Stop();
    void ShowBadge();

    eng::Engine& e_;
    Replay replay_;
    State state_ = State::ToStart;
    uint64_t sceneToken_ = 0;
    int speed_ = 1;
    bool paused_ = false;
    eng::ObjectRef badge_;
    GameSettings::Writer writer_;
    bool rounds_ = false, store_ = false;
};
