/*
 * Checks when GameManager and its EveryplayScript start, stop, share or play back a recording, and
 * what they log. ScriptedRecorder gives the answers a test sets and counts the calls it gets, so a
 * test can also prove that a call was not made. The outcome depends on the build switch in
 * Constants, the video setting in the store and the recorder's own supported and ready answers.
 * The recorder must be installed before the GameManager is created, because the wrapper subscribes
 * to its notices at that point.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "progress/SettingsFixture.h"
#include "sdk/Recorder.h"
#include "services/Constants.h"
#include "services/EveryplayScript.h"
#include "services/GameManager.h"

namespace {

const std::string kShipped = std::string(RINGMERGE_SOURCE_DATA) + "/constants.json";

// A recorder whose answers a test sets, counting what it is asked.
class ScriptedRecorder : public sdk::Recorder {
  public:
    // The comma operator counts the query first and then returns the answer.
    bool IsRecordingSupported() override { return ++queries, supported; }
    bool IsReadyForRecording() override { return ++queries, ready; }
    bool IsRecording() override { return ++queries, recording; }
    void StartRecording() override {
        ++starts;
        // The state follows the request, so a later IsRecording agrees with it.
        recording = true;
    }
    void StopRecording() override {
        ++stops;
        recording = false;
    }
    void ShowSharingModal() override { ++sharing; }
    void PlayLastRecording() override { ++plays; }
    // Sets the running state without counting it as a start or stop, and zeroes the counters. The
    // supported and ready answers stay as they are.
    void Answer(bool isRecording) {
        recording = isRecording;
        queries = starts = stops = sharing = plays = 0;
    }

    bool supported = true, ready = true, recording = false;
    int queries = 0, starts = 0, stops = 0, sharing = 0, plays = 0;
};

class RecordingWrapper : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        std::string error;
        ASSERT_TRUE(Constants::Load(kShipped, &error)) << error;
        sdk::Recorder::SetInstance(&recorder);
        store = CreateStore();
        manager = engine->CreateObject("GameManager")->AddComponent<GameManager>();
        // Drops what the creation of the manager logged, so tests can compare whole lists.
        logs.clear();
    }
    void TearDown() override {
        SettingsFixture::TearDown();  // the engine first: the wrapper lets go of the recorder
        sdk::Recorder::SetInstance(nullptr);
        std::string error;
        // The table is shared by the process and a test may have loaded another file, so the
        // shipped values go back here even when that test failed part-way.
        ASSERT_TRUE(Constants::Load(kShipped, &error)) << error;
    }

    ScriptedRecorder recorder;
    GameSettings* store = nullptr;
    // Belongs to the engine; the pointer is stale once its game object has been destroyed.
    GameManager* manager = nullptr;
};

// Builds the first line expected from a start. The enabled value is the combined answer of
// supported, ready and video: in the "not ready" case it is False although the video switch is on.
std::string Start(bool enabled, bool recording) {
    return std::string("Start recording enabled: ") + (enabled ? "True" : "False") + " Recording " +
           (recording ? "True" : "False");
}

}  // namespace

TEST_F(RecordingWrapper, StartWritesTwoLinesThenStartsOnlyWhenEnabledAndIdle) {
    struct Case {
        const char* name;
        bool supported, ready, video, recording;
        std::vector<std::string> lines;
        bool result;
    };
    // Each of the first three cases takes away one condition, and both lines are still logged. In
    // the fourth, enabled is True but a recording is running, so the start is refused. Only the
    // last case reaches the third line and returns true.
    const Case cases[] = {
        {"video switch off",
         true,
         true,
         false,
         false,
         {Start(false, false), "support: True isready: True isenable: False"},
         false},
        {"not ready",
         true,
         false,
         true,
         false,
         {Start(false, false), "support: True isready: False isenable: True"},
         false},
        {"not supported",
         false,
         true,
         true,
         false,
         {Start(false, false), "support: False isready: True isenable: True"},
         false},
        {"already recording",
         true,
         true,
         true,
         true,
         {Start(true, true), "support: True isready: True isenable: True"},
         false},
        {"enabled and idle",
         true,
         true,
         true,
         false,
         {Start(true, false), "support: True isready: True isenable: True",
          "RECORDING -------------"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.supported = c.supported;
        recorder.ready = c.ready;
        recorder.recording = c.recording;
        recorder.starts = 0;
        store->video(c.video);
        // Cleared after the setting is changed, so that only lines from the start itself are
        // compared.
        logs.clear();
        EXPECT_EQ(manager->StartRecord(), c.result);
        EXPECT_EQ(logs, c.lines);
        EXPECT_EQ(recorder.starts, c.result ? 1 : 0);  // a running recording is not restarted
    }
}

TEST_F(RecordingWrapper, StopEndsEveryRunningRecordingAndSharesOnlyWhileEnabled) {
    struct Case {
        const char* name;
        bool video, ready, recording;
        bool result, sharing;
    };
    // A recording that has started is stopped whatever changed since; the sharing screen
    // only opens while recording is enabled.
    const Case cases[] = {
        {"recording", true, true, true, true, true},
        {"video switch turned off meanwhile", false, true, true, true, false},
        {"folder lost meanwhile", true, false, true, true, false},
        {"nothing recording", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also resets the counters, so the counts below belong to this case alone.
        recorder.Answer(c.recording);
        recorder.ready = c.ready;
        store->video(c.video);
        logs.clear();
        // With the folder lost, ready is false and the recording still runs: the recorder is
        // stopped and the result is true, but sharing stays at 0.
        EXPECT_EQ(manager->StopRecord(), c.result);
        EXPECT_EQ(recorder.stops, c.result ? 1 : 0);
        EXPECT_EQ(recorder.sharing, c.sharing ? 1 : 0);
        EXPECT_TRUE(logs.empty());
        // Playback asks the recorder only while recording is enabled.
        manager->everyplay->PlayLastRecording();
        // Supported is true in all of these cases, so enabled comes down to video and ready. No
        // recording has to be running: in the last case nothing records and plays is still 1.
        EXPECT_EQ(recorder.plays, c.video && c.ready ? 1 : 0);
    }
}

TEST_F(RecordingWrapper, BuildSwitchOffNeverAsksTheWrapper) {
    std::ifstream in(kShipped);
    auto j = nlohmann::json::parse(in);
    // A full copy with one switch changed, because Load refuses a file that lacks an entry.
    j["EVERYPLAY_ENABLED"] = false;
    const std::string path = root + "/switch_off.json";
    std::ofstream(path) << j.dump();
    std::string error;
    ASSERT_TRUE(Constants::Load(path, &error)) << error;
    // Everything else is in favour: video is on, a recording runs, and the recorder is supported
    // and ready. Only the build switch can be the cause of the refusals below.
    store->video(true);
    recorder.recording = true;
    recorder.queries = 0;
    logs.clear();

    EXPECT_FALSE(manager->StartRecord());
    EXPECT_FALSE(manager->StopRecord());
    // Counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(recorder.queries + recorder.starts + recorder.stops + recorder.sharing, 0);
    EXPECT_TRUE(logs.empty());
}

TEST_F(RecordingWrapper, NoticesOnlyLogUntilTheWrapperIsGone) {
    recorder.recordingStarted.Invoke();
    recorder.recordingStopped.Invoke();
    recorder.readyForRecording.Invoke(true);
    recorder.readyForRecording.Invoke(false);
    // No step has run, so the notices are logged at the moment they are raised.
    EXPECT_EQ(logs,
              (std::vector<std::string>{"RecordingStarted", "RecordingStopped",
                                        "ReadyForRecording:True", "ReadyForRecording:False"}));
    EXPECT_EQ(recorder.starts + recorder.stops + recorder.sharing + recorder.plays, 0);

    // The object goes with the next step, and its subscriptions must go with it; otherwise a later
    // notice from the recorder would call into a destroyed wrapper.
    engine->Destroy(&manager->gameObject());
    engine->Step(1.0 / 64);
    EXPECT_EQ(recorder.recordingStarted.Count() + recorder.recordingStopped.Count() +
                  recorder.readyForRecording.Count(),
              0u);
}
