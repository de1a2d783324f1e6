#pragma once
// A headless engine with the app's objects, and a player that taps on the round's clock, for
// the tests of recording and playing rounds back.
#include <functional>
#include <random>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/RunLoop.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "progress/RoundFile.h"
#include "progress/SettingsFixture.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplayStore.h"
#include "services/GameManager.h"

namespace testutil {

constexpr double kStep = 1.0 / 64;
constexpr eng::Vec2 kBoardTap{540, 700};  // the background, clear of every control

class ReplayFixture : public SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        RoundFile::Forget();
        RoundFile::Enable(false);
        ReplaySession::Clear();
        MakeEngine();
    }
    void TearDown() override {
        ReplaySession::Clear();
        RoundFile::Forget();
        RoundFile::Enable(false);
        ReplayStore::Enable(false);
        SettingsFixture::TearDown();
    }
    // A fresh app run's engine, as after a restart.
    void MakeEngine() {
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        RegisterScenes(*engine);
        BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);  // no ad holds the round
        BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
        engine->Step(0);
    }
    void StartRound(const std::string& mode) {
        GameManager::instance->gameMode = mode == "Infinity" ? GameManager::GamePlayMode::Infinity
                                                             : GameManager::GamePlayMode::Classic;
        engine->LoadScene("GameScene");
        engine->Step(0);
    }
    ReplayRecorder* Recorder() const { return engine->FindComponent<ReplayRecorder>(); }
    PivotRotation* Pivot() const { return engine->FindComponent<PivotRotation>(); }
    bool Paused() const { return engine->time.timeScale == 0; }
};

// Taps like a player who waits a while each time the launcher turns; every tap it makes
// reaches a turning launcher, so each one is an input of the round.
struct TapPlayer {
    explicit TapPlayer(uint64_t seed) : rng(seed) {}
    std::mt19937_64 rng;
    long wait = -1;
    int taps = 0;

    // Before each step: taps when it is time.
    void BeforeStep(eng::Engine& e, const ReplayRecorder& rec, const PivotRotation& pivot) {
        if (!rec.started() || rec.ended() || !pivot.play() || e.time.timeScale == 0) {
            wait = -1;
            return;
        }
        if (wait < 0) wait = eng::UniformInt(rng, 8, 110);
        if (wait-- == 0) {
            e.Tap(kBoardTap);
            ++taps;
            wait = -1;
        }
    }
};

inline int TapCount(const Replay& r) {
    int n = 0;
    for (const auto& in : r.inputs) n += in.kind == ReplayInput::Kind::Tap;
    return n;
}

}  // namespace testutil
