/*
 * Proves a replay by playing it again in an engine of its own and comparing the outcome with the
 * recorded result. VerifyReplay decodes the text, lets ReplayRefusal turn away what this game
 * cannot prove, and then steps the round until the recorder reports its end or a bound is passed.
 * Sandbox swaps out process-wide pointers, the data folder and switches for that time and puts
 * them back on every return. An empty message with code 0 means the two results agree.
 */
#include "replay/Verify.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/GameScene.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "engine/audio/Audio.h"
#include "play/GamePlay.h"
#include "progress/GameSettings.h"
#include "progress/RoundFile.h"
#include "replay/ReplayRecorder.h"
#include "replay/ReplayStore.h"
#include "sdk/HouseAdScreen.h"
#include "sdk/HouseAds.h"
#include "services/AdmobManager.h"
#include "services/AppsFlyerManager.h"
#include "services/AppsFlyerTrackerCallbacks.h"
#include "services/GameManager.h"
#include "services/VungleAdsManager.h"

namespace {

// 1/64 is exact in binary, so adding steps up brings no rounding, and each engine step moves the
// round's clock by one at most.
constexpr double kDt = 1.0 / kReplayStepsPerSecond;
// The round screen's entrance comes before the round's clock starts; past the recorded end
// by this much, the round is taken to have gone another way.
constexpr uint32_t kEntranceSteps = 30 * kReplayStepsPerSecond;
constexpr uint32_t kOverrunSteps = 5 * kReplayStepsPerSecond;

std::string Hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// The app's first-instance objects of a game running in this process (a test's) are set
// aside, so the proof's own are made and used, and given back afterwards.
template <class T>
struct Aside {
    T*& slot;
    T* kept;
    explicit Aside(T*& s) : slot(s), kept(s) { slot = nullptr; }
    ~Aside() { slot = kept; }
};

// What a proof changes of the process, put back as it ends, whichever way.
struct Sandbox {
    Aside<GameManager> gm{GameManager::instance};
    Aside<GameSettings> gs{GameSettings::settings};
    Aside<AdmobManager> admob{AdmobManager::instance};
    Aside<VungleAdsManager> vungle{VungleAdsManager::instance};
    Aside<AppsFlyerManager> flyer{AppsFlyerManager::instance};
    Aside<AppsFlyerTrackerCallbacks> callbacks{AppsFlyerTrackerCallbacks::instance};
    Aside<sdk::HouseAdScreen> adScreen{sdk::HouseAdScreen::current};
    Aside<sdk::LocalMobileAds> mobileAds{sdk::LocalMobileAds::current};
    Aside<sdk::LocalPlacementAds> placementAds{sdk::LocalPlacementAds::current};
    // Member initialisers run before the constructor's body, so these hold the values from before
    // the changes made there.
    std::string previousDir = eng::Paths::DataDir();
    bool rounds = RoundFile::enabled();
    bool store = ReplayStore::enabled();
    GameSettings::Writer writer = GameSettings::writer;
    // A copy, because the proof's own round overwrites the session's slot when it finishes.
    std::optional<Replay> finished = ReplaySession::LastFinished();
    std::string dir;

    Sandbox() {
        // A folder of its own, so nothing of a player's is read or written.
        std::error_code ec;
        const auto base = std::filesystem::temp_directory_path(ec);
        std::string tmpl =
            ((ec ? std::filesystem::path("/tmp") : base) / "ringmerge-proof-XXXXXX").string();
        // mkdtemp fills in the X's in place and returns null on failure; dir then stays empty, the
        // data folder points at the fallback path, and the destructor deletes nothing.
        if (char* made = mkdtemp(tmpl.data())) dir = made;
        eng::Paths::SetDataDir(dir.empty() ? std::string("/nonexistent-ringmerge-proof") : dir);
        RoundFile::Forget();
        RoundFile::Enable(false);
        ReplayStore::Enable(false);
        GameSettings::writer = [](const std::string&, const std::vector<uint8_t>&, std::string*) {
            return true;  // a proof's settings are thrown away
        };
    }
    ~Sandbox() {
        ReplaySession::Clear();
        if (finished) ReplaySession::Finished(*finished);
        GameSettings::writer = writer;
        RoundFile::Forget();
        RoundFile::Enable(rounds);
        ReplayStore::Enable(store);
        eng::Paths::SetDataDir(previousDir);
        if (!dir.empty()) {
            // With an error code, remove_all reports a failed delete there instead of throwing out
            // of a destructor.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};

}  // namespace

// An empty string means the replay may be played. A mismatch in rules or constants is refused up
// front, since the same inputs could then lead to another result.
std::string ReplayRefusal(const Replay& r) {
    if (r.rulesVersion != CurrentRulesVersion())
        return "the replay was made under rules version " + std::to_string(r.rulesVersion) +
               "; this game plays version " + std::to_string(CurrentRulesVersion());
    if (r.fingerprint != CurrentConstantsFingerprint())
        return "the replay was made with other rule constants (fingerprint " + Hex(r.fingerprint) +
               "; this game's is " + Hex(CurrentConstantsFingerprint()) + ")";
    if (r.endCause == ReplayEnd::InPlay)
        return "the replay is of a round still in play: it has no result to prove";
    return {};
}

ReplayVerdict VerifyReplay(std::string_view text) {
    ReplayVerdict v;
    std::string error;
    Replay replay;
    if (!DecodeReplayText(text, replay, error)) {
        v.message = error;
        return v;
    }
    if (std::string why = ReplayRefusal(replay); !why.empty()) {
        v.message = why;
        return v;
    }
    v.replay = replay;

    // Declared outside the engine's block, so the engine and its objects are destroyed while the
    // proof's pointers and folder are still in force; the sandbox undoes them after that.
    Sandbox sandbox;
    int longest = 0;
    {
        eng::Engine engine(std::make_unique<eng::NullRenderer>(eng::Vec2{1080, 1920}, false),
                           std::make_unique<eng::NullAudioDevice>());
        engine.RegisterScene("GameScene", [](eng::Engine& e) { BuildGameScene(e); });
        engine.RegisterScene("GameOver", [](eng::Engine&) {});      // the proof ends before it
        BuildAdNetworks(engine, DefaultConstantsPath(), 1, false);  // no ad holds the round
        BuildAppObjects(engine, MakeOrbSprites(), DefaultConstantsPath());
        // Set before the scene is loaded, as the round gets its playback when the scene is made.
        ReplaySession::PlayNext(replay);
        engine.LoadScene("GameScene");
        engine.Step(0);
        ReplayRecorder* recorder = engine.FindComponent<ReplayRecorder>();
        GamePlay* play = engine.FindComponent<GamePlay>();
        if (!recorder || !play) {
            v.message = "the round could not be made";
            return v;
        }
        // A step may destroy the screen, so the pointers are fetched again through these after
        // each one.
        const eng::Ref<ReplayRecorder> rec(recorder);
        const eng::Ref<GamePlay> gp(play);
        // Bounded for any replay: its own length, the entrance and a little more.
        const uint64_t limit = uint64_t(replay.steps) + kEntranceSteps + kOverrunSteps;
        // For a replay of 640 steps the limit is 640 + 1920 + 320 = 2880 engine steps.
        for (uint64_t s = 0; s < limit; ++s) {
            engine.Step(kDt);
            ReplayRecorder* r = rec.Get();
            if (!r || r->ended()) break;
            if (GamePlay* g = gp.Get()) longest = std::max(longest, int(g->currentCombo()));
            // Once started, a replay of 640 steps is given up when the clock passes 960.
            if (r->started() && r->clock() > replay.steps + kOverrunSteps) break;
        }
        ReplayRecorder* r = rec.Get();
        if (!r) {
            v.message = "the round screen went before the round ended";
            v.code = 1;
            return v;
        }
        v.played = r->replay().result;
        // A round without an end never went through FillResult, so its seconds are worked out
        // here.
        if (!r->ended()) {
            v.played.end = "";
            v.played.seconds = double(r->clock()) / kReplayStepsPerSecond;
        }
        v.line = ReplayResultLine(replay.mode, v.played, longest);
        // A matching result is not enough: inputs left over or a round still running also count as
        // a difference, and the first one found gives the message.
        const size_t left = r->inputsLeft();
        v.message = ReplayDifference(replay.result, v.played);
        if (v.message.empty() && left > 0)
            v.message = "the round played differs: it ended with " + std::to_string(left) +
                        " of the replay's inputs still to come";
        if (v.message.empty() && !r->ended())
            v.message = "the round played differs: it did not end";
    }
    v.code = v.message.empty() ? 0 : 1;
    return v;
}
