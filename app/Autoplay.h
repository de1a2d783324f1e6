#pragma once
#include <cstdint>
#include <iosfwd>
#include <random>
#include <string>

#include "engine/Object.h"

namespace eng {
class Engine;
}
class Circle;
class CircleColor;
class GameLevel;
class GamePlay;
class PivotRotation;
class ReplayRecorder;

// A bot that plays rounds through the real scenes: menu, round, game over, play again. It
// taps the background like a player, so everything it does goes through the game's input.
class Autoplay {
  public:
    enum class Modes { Classic, Infinity, Mixed };
    // An Infinity round has no end of its own; the bot ends it after this many shots.
    static constexpr int kInfinityShots = 30;

    // With saveDir, each round's replay is written there as it ends.
    Autoplay(eng::Engine& e, int rounds, Modes modes, uint64_t seed, std::ostream& out,
             std::string saveDir = {});
    ~Autoplay();
    Autoplay(const Autoplay&) = delete;
    Autoplay& operator=(const Autoplay&) = delete;

    // Looks at the scene after every engine step and acts.
    void AfterStep();
    bool done() const { return done_ >= rounds_; }

    // Would an orb of this number, landing in slot, join two or more of its own?
    static bool WouldMatch(const Circle* slot, int32_t number);

  private:
    void OnScene(const std::string& name);
    void Menu();
    void Round();
    void GameOver();
    void Press(const std::string& buttonName);
    bool NextIsInfinity() const;

    eng::Engine& e_;
    int rounds_;
    Modes modes_;
    std::ostream& out_;
    std::string saveDir_;
    std::mt19937_64 rng_;
    uint64_t sceneToken_ = 0;

    int done_ = 0;
    double sceneStart_ = 0;  // unscaled
    bool acted_ = false;     // pressed this scene's button already
    // The round on screen: what its replay does not hold.
    struct Stats {
        std::string mode;
        int longest = 0;
    } round_;
    bool ended_ = false;
    double aimSince_ = -1;  // game time the launcher began turning
    double patience_ = 0;
    eng::Ref<GamePlay> play_;
    eng::Ref<PivotRotation> pivot_;
    eng::Ref<GameLevel> level_;
    eng::Ref<ReplayRecorder> recorder_;
};
