// Rounds recorded as they are played, then proved headless: each must come out exactly as it
// was played, whatever happened around it.
#include <gtest/gtest.h>

#include <optional>

#include "play/RoundKeeper.h"
#include "progress/GameHud.h"
#include "progress/ScorePanel.h"
#include "replay/ReplayFixture.h"
#include "replay/Verify.h"
#include "screens/Continue.h"

namespace {

using testutil::kStep;
using testutil::TapPlayer;
using ReplayedRounds = testutil::ReplayFixture;

eng::InputEvent Event(eng::InputEvent::Type t) {
    return {t, {}};
}

enum class Around { Nothing, PausesFocusAndSettings, Continue };

struct RoundCase {
    const char* name;
    const char* mode;
    uint64_t seed;
    Around around;
};

class RecordedRounds : public testutil::ReplayFixture,
                       public ::testing::WithParamInterface<RoundCase> {
  protected:
    // Plays one round to its end; returns its replay.
    Replay Play(const RoundCase& c) {
        eng::Random::Seed(c.seed);
        StartRound(c.mode);
        TapPlayer player(c.seed * 7 + 1);
        std::mt19937_64 rng(c.seed);
        // Interruptions at random steps of the wall's time, each lasting a random while.
        long nextBreak = eng::UniformInt(rng, 200, 900), breakEnds = -1;
        int breakKind = 0;
        bool continued = false;
        for (long s = 0; s < 64L * 900; ++s) {
            ReplayRecorder* rec = Recorder();
            if (!rec || rec->ended()) break;
            if (c.around == Around::PausesFocusAndSettings) {
                if (s == nextBreak) {
                    breakKind = (breakKind + 1) % 3;
                    if (breakKind == 1) {
                        engine->PushInput(Event(eng::InputEvent::Type::KeyPause));
                    } else if (breakKind == 2) {
                        engine->PushInput(Event(eng::InputEvent::Type::FocusLost));
                    } else {
                        // The pause panel's sound switch, flipped and flipped back.
                        engine->PushInput(Event(eng::InputEvent::Type::KeyPause));
                        toggleSound = true;
                    }
                    ++breaks;
                    breakEnds = s + eng::UniformInt(rng, 5, 300);
                } else if (s == breakEnds) {
                    if (breakKind == 2)
                        engine->PushInput(Event(eng::InputEvent::Type::FocusGained));
                    engine->PushInput(Event(eng::InputEvent::Type::KeyPause));
                    nextBreak = s + eng::UniformInt(rng, 100, 900);
                } else if (toggleSound && Paused()) {
                    PressSoundTwice();
                    toggleSound = false;
                }
            }
            if (c.around == Around::Continue && !continued && rec->clock() > 64 * 20 &&
                Pivot()->play()) {
                // The offer, taken as its button takes it.
                Continue* offer = engine->FindComponent<Continue>();
                offer->Init();
                offer->OnContinue();
                offer->Disappear();
                continued = true;
            }
            if (std::string(c.mode) == "Infinity" && rec->replay().result.shots >= 30 &&
                Pivot()->play()) {
                rec->EndByPlayer(ReplayEnd::ShotLimit);
                break;
            }
            player.BeforeStep(*engine, *rec, *Pivot());
            engine->Step(kStep);
        }
        ReplayRecorder* rec = Recorder();
        EXPECT_TRUE(rec && rec->ended()) << "the round did not end";
        taps = player.taps;
        return rec ? rec->replay() : Replay{};
    }
    void PressSoundTwice() {
        if (eng::GameObject* o = engine->Find("Sound"))
            if (auto* b = o->GetComponent<eng::Button>()) {
                b->onClick.Invoke();
                b->onClick.Invoke();
                ++soundPresses;
            }
    }

    int taps = 0;
    int breaks = 0;
    int soundPresses = 0;
    bool toggleSound = false;
};

TEST_P(RecordedRounds, AreReproducedExactlyByTheHeadlessProof) {
    const RoundCase& c = GetParam();
    const Replay replay = Play(c);
    ASSERT_FALSE(replay.result.end.empty());
    // Every tap the player made is an input of the replay, at a step of the round's clock.
    EXPECT_EQ(testutil::TapCount(replay), taps);
    EXPECT_GT(replay.result.shots, 5);
    if (c.around == Around::PausesFocusAndSettings) {
        EXPECT_GE(breaks, 3) << "too few interruptions to mean anything";
        EXPECT_GE(soundPresses, 1);
    }
    if (c.around == Around::Continue) {
        const auto n = std::count_if(replay.inputs.begin(), replay.inputs.end(), [](auto& in) {
            return in.kind == ReplayInput::Kind::Continue;
        });
        EXPECT_EQ(n, 1);
    }
    const std::string text = EncodeReplayText(replay);
    const ReplayVerdict v = VerifyReplay(text);
    EXPECT_EQ(v.code, 0) << v.message;
    EXPECT_EQ(v.played, replay.result);
    // Small: at this pace a five-minute round stays under a kilobyte.
    Replay bare = replay;
    bare.inputs.clear();
    const double header = double(EncodeReplay(bare).size());
    const double perSecond = (double(EncodeReplay(replay).size()) - header) / replay.result.seconds;
    EXPECT_LT(header + perSecond * 300, 1024);

    // Without any one of its inputs it is another round, and the proof says so.
    for (size_t drop : {size_t(0), replay.inputs.size() / 2}) {
        Replay less = replay;
        if (less.inputs[drop].kind == ReplayInput::Kind::End) continue;
        less.inputs.erase(less.inputs.begin() + std::ptrdiff_t(drop));
        less.result.shots = std::min(less.result.shots, testutil::TapCount(less));
        const ReplayVerdict w = VerifyReplay(EncodeReplayText(less));
        EXPECT_EQ(w.code, 1) << "input " << drop << " dropped: " << w.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, RecordedRounds,
    ::testing::Values(RoundCase{"Classic", "Classic", 11, Around::Nothing},
                      RoundCase{"ClassicAgain", "Classic", 12, Around::Nothing},
                      RoundCase{"InfinityClosedByThePlayer", "Infinity", 13, Around::Nothing},
                      RoundCase{"PausedFocusLostSettings", "Classic", 14,
                                Around::PausesFocusAndSettings},
                      RoundCase{"InfinityPaused", "Infinity", 15, Around::PausesFocusAndSettings},
                      RoundCase{"Continued", "Classic", 16, Around::Continue}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock is the round's: frames of any length in wall time give the same round.
TEST_F(ReplayedRounds, ARoundPlaysAlikeAtEveryFrameRateAndAsAProof) {
    std::optional<Replay> recorded;
    for (double fps : {60.0, 30.0, 144.0}) {
        SCOPED_TRACE("at " + std::to_string(int(fps)) + " frames a second");
        if (recorded) ReplaySession::PlayNext(*recorded);  // watched as the window plays it
        eng::Random::Seed(99);
        StartRound("Classic");
        eng::StepSplitter steps;
        TapPlayer player(5);
        for (long f = 0; f < long(fps) * 600; ++f) {
            ReplayRecorder* rec = Recorder();
            if (!rec || rec->ended()) break;
            if (!recorded) player.BeforeStep(*engine, *rec, *Pivot());
            // Real taps do nothing to a round that a replay plays.
            if (recorded && f % 50 == 0) engine->Tap(testutil::kBoardTap);
            eng::RunFrame(*engine, steps, 1 / fps, nullptr);
        }
        ReplayRecorder* rec = Recorder();
        ASSERT_TRUE(rec && rec->ended());
        if (!recorded) {
            recorded = rec->replay();
            EXPECT_EQ(VerifyReplay(EncodeReplayText(*recorded)).code, 0);
            continue;
        }
        EXPECT_TRUE(rec->playingBack());
        EXPECT_EQ(rec->replay().result, recorded->result);
        EXPECT_EQ(rec->replay().inputs, recorded->inputs);
        MakeEngine();
    }
}

// A round killed in the middle and continued from round.json has one replay, whole.
TEST_F(ReplayedRounds, AKilledAndContinuedRoundKeepsItsWholeReplay) {
    RoundFile::Enable(true);
    eng::Random::Seed(31);
    StartRound("Classic");
    TapPlayer player(8);
    std::optional<KeptRound> kept;
    for (long s = 0; s < 64L * 600 && !kept; ++s) {
        ReplayRecorder* rec = Recorder();
        ASSERT_TRUE(rec && !rec->ended());
        player.BeforeStep(*engine, *rec, *Pivot());
        engine->Step(kStep);
        if (rec->replay().result.shots >= 8 && RoundFile::Kept()) {
            RoundFile::Flush();
            std::string error;
            kept = RoundFile::Read(RoundFile::Path(), &error);
            ASSERT_TRUE(kept) << error;
        }
    }
    ASSERT_TRUE(kept);
    ASSERT_FALSE(kept->replay.empty());
    Replay before;
    std::string error;
    ASSERT_TRUE(DecodeReplayText(kept->replay, before, error)) << error;
    EXPECT_EQ(before.endCause, ReplayEnd::InPlay);
    EXPECT_GE(before.result.shots, 7);
    // A round in play proves nothing yet.
    EXPECT_EQ(VerifyReplay(kept->replay).code, 2);

    // Killed: nothing more is written; the next run continues the file's round.
    MakeEngine();
    RoundFile::Forget();
    ASSERT_TRUE(RoundFile::Kept());  // as the menu finds it
    RoundFile::ContinueNext(true);
    eng::Random::Seed(777);  // the source elsewhere meanwhile
    StartRound("Classic");
    ASSERT_TRUE(engine->FindComponent<RoundKeeper>()->continued());
    TapPlayer after(9);
    for (long s = 0; s < 64L * 900; ++s) {
        ReplayRecorder* rec = Recorder();
        if (!rec || rec->ended()) break;
        after.BeforeStep(*engine, *rec, *Pivot());
        engine->Step(kStep);
    }
    ReplayRecorder* rec = Recorder();
    ASSERT_TRUE(rec && rec->ended());
    const Replay& whole = rec->replay();
    // The inputs before the kill come first, at their steps; then the continued round's.
    ASSERT_GT(whole.inputs.size(), before.inputs.size());
    EXPECT_TRUE(std::equal(before.inputs.begin(), before.inputs.end(), whole.inputs.begin()));
    EXPECT_EQ(testutil::TapCount(whole), testutil::TapCount(before) + after.taps);
    EXPECT_EQ(whole.seed, before.seed);
    const ReplayVerdict v = VerifyReplay(EncodeReplayText(whole));
    EXPECT_EQ(v.code, 0) << v.message;
}

// Each proof stands alone: the same replay twice, another in between, gives the same line.
TEST_F(ReplayedRounds, ProofsInOneProcessDoNotLeanOnEachOther) {
    eng::Random::Seed(41);
    StartRound("Classic");
    TapPlayer player(3);
    for (long s = 0; s < 64L * 600; ++s) {
        ReplayRecorder* rec = Recorder();
        if (!rec || rec->ended()) break;
        player.BeforeStep(*engine, *rec, *Pivot());
        engine->Step(kStep);
    }
    const std::string text = EncodeReplayText(Recorder()->replay());
    Replay other = Recorder()->replay();
    const std::vector<uint8_t> settingsBefore = testutil::ReadBytes(FilePath());
    const ReplayVerdict first = VerifyReplay(text);
    other.seed ^= 1;
    EXPECT_EQ(VerifyReplay(EncodeReplayText(other)).code, 1);
    const ReplayVerdict again = VerifyReplay(text);
    EXPECT_EQ(first.code, 0) << first.message;
    EXPECT_EQ(again.line, first.line);
    // Nothing of the player's folder was touched.
    EXPECT_EQ(testutil::ReadBytes(FilePath()), settingsBefore);
    EXPECT_EQ(eng::Paths::DataDir(), dataDir);
}

}  // namespace
