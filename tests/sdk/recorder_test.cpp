/*
 * Tests the desktop recorder from rendered frame to finished MP4, along with the frame queue and
 * the real round screen that starts and stops it. A clip passes through three stages: engine steps
 * hand over frames, an encoder writes them to a .part file, and the next step after it has
 * finished announces the end. That is why the tests call Flush and then Step before they look at
 * notices or the clip. The recorder is built on a reference to the engine and has to be destroyed
 * before it. Data folder, logs and engine come from the settings fixture.
 */
#include "sdk/Recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "ThirdPartyLeaks.h"
#include "app/RoundScenario.h"
#include "app/SharingScreen.h"
#include "engine/Components.h"
#include "engine/FakeFrameRenderer.h"
#include "engine/Url.h"
#include "engine/media/ClipProbe.h"
#include "progress/SettingsFixture.h"
#include "sdk/FrameQueue.h"

namespace {

namespace fs = std::filesystem;
// The game runs at 64 frames a second and clips at 30, so about every second game frame ends up in
// a clip.
constexpr double kDt = 1.0 / 64;

// Adds the recorder, its notices and the opened URLs to the settings fixture, and looks after the
// order in which recorder and engine are taken down.
class Recording : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        previousOpener = eng::SetUrlOpener([this](const std::string& u) { urls.push_back(u); });
    }
    void TearDown() override {
        // The app-wide objects let go of the recorder before it goes, and it before the engine.
        if (engine && GameManager::instance) {
            engine->Destroy(&GameManager::instance->gameObject());
            // A step of no length gives the engine a frame to finish the Destroy without moving
            // the clock.
            engine->Step(0);
        }
        // The shared instance is cleared first, so that it never points to a destroyed recorder.
        sdk::Recorder::SetInstance(nullptr);
        recorder.reset();
        SettingsFixture::TearDown();
        eng::SetUrlOpener(previousOpener);
    }
    // An engine drawing into SDL's offscreen window, as --screenshot does.
    bool UseOffscreenEngine() {
        eng::SdlRendererOptions o;
        o.offscreen = true;
        try {
            // The old engine goes before the new renderer is made. If that throws, `engine` stays
            // null, the failure is recorded, and the caller has to return on false.
            engine.reset();
            engine = std::make_unique<eng::Engine>(eng::CreateSdlRenderer(o));
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
        return true;
    }
    // Has to be called before the first step after construction, because that step sends the ready
    // notice.
    void Watch(sdk::Recorder& r) {
        r.recordingStarted.Subscribe([this] { notices.push_back("started"); });
        r.recordingStopped.Subscribe([this] { notices.push_back("stopped"); });
        r.readyForRecording.Subscribe(
            [this](bool on) { notices.push_back(on ? "ready" : "not ready"); });
    }
    std::string LabelText(const std::string& name) const {
        eng::GameObject* o = engine->Find(name);
        // A missing object or label gives a text with its name, so the comparison fails with a
        // readable message and no null pointer is followed.
        const eng::Label* l = o ? o->GetComponent<eng::Label>() : nullptr;
        return l ? l->text : "(no " + name + ")";
    }
    void Press(const std::string& name) {
        eng::GameObject* o = engine->Find(name);
        ASSERT_NE(o, nullptr) << name;
        engine->Tap({o->position().x, o->position().y});
        // The step lets the tap take effect, including the removal of a screen that the button
        // closes.
        engine->Step(kDt);
    }

    // Holds a reference to the engine: reset it before the engine is replaced.
    std::unique_ptr<sdk::DesktopRecorder> recorder;
    std::vector<std::string> notices, urls;
    eng::UrlOpener previousOpener;
};

}  // namespace

// Records one second of a plain coloured screen, decodes the file again and compares size, length
// and colour with what was drawn. It then follows the same clip through the sharing screen up to
// its buttons.
TEST_F(Recording, ShortClipFromRenderedFramesDecodesAndTheSharingScreenOpensIt) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    if (!UseOffscreenEngine()) return;
    engine->clearColor = eng::Color::Rgb255(200, 60, 30);
    sdk::DesktopRecorder::SetSharingScreen(BuildSharingScreen);
    recorder = std::make_unique<sdk::DesktopRecorder>(*engine);
    Watch(*recorder);
    engine->Step(kDt);
    EXPECT_EQ(notices, std::vector<std::string>{"ready"});
    ASSERT_TRUE(recorder->IsRecordingSupported());
    ASSERT_TRUE(recorder->IsReadyForRecording());

    recorder->StartRecording();
    EXPECT_TRUE(recorder->IsRecording());
    for (int i = 0; i < 64; ++i) {
        engine->Step(kDt);
        recorder->Flush();  // an encoder this far behind would drop frames
    }
    recorder->StopRecording();
    // Opened right after the stop, while the clip is still unfinished, so the screen must show its
    // waiting state with Play locked.
    recorder->ShowSharingModal();
    EXPECT_FALSE(recorder->IsRecording());
    ASSERT_NE(engine->Find("SharingScreen"), nullptr);
    EXPECT_EQ(LabelText("State"), "Saving the clip...");
    EXPECT_FALSE(engine->Find("Play")->GetComponent<eng::Button>()->interactable);

    // Flush waits for the encoder; the step after it delivers the stopped notice and updates the
    // sharing screen.
    recorder->Flush();
    engine->Step(kDt);
    EXPECT_EQ(notices, (std::vector<std::string>{"ready", "started", "stopped"}));
    const sdk::Clip& clip = recorder->lastClip();
    ASSERT_TRUE(clip.error.empty()) << clip.error;
    const fs::path path(clip.path);
    EXPECT_EQ(path.parent_path(), fs::absolute(fs::path(dataDir) / "videos").lexically_normal());
    EXPECT_TRUE(
        std::regex_match(path.filename().string(), std::regex(R"(ringmerge-\d{8}-\d{6}\.mp4)")));
    // The clip is written under the .part name, which has to be gone once the clip is complete.
    EXPECT_FALSE(fs::exists(clip.path + ".part"));

    // 63 steps after the first frame: frames 0 to 29 of a 30 a second clip.
    eng::media::ClipFacts facts;
    std::string error;
    ASSERT_TRUE(eng::media::ProbeClip(clip.path, eng::media::ProbeDepth::AllFrames, facts, &error))
        << error;
    // The last frame is taken at 63/64 s, and 63/64 × 30 = 29.5, so the highest frame number is 29
    // and the count 30.
    EXPECT_EQ(facts.frames, 30);
    EXPECT_EQ(facts.width, 360);
    EXPECT_EQ(facts.height, 640);
    EXPECT_NEAR(facts.seconds, 1.0, 0.05);
    EXPECT_EQ(clip.frames, 30);
    ASSERT_EQ(facts.firstFrame.width, 360);
    // The middle of the picture: row 320 of 360 pixels each, column 180, four bytes per pixel. The
    // tolerance of 10 below allows for the loss in video compression.
    const uint8_t* mid = &facts.firstFrame.rgba[(320 * 360 + 180) * 4];
    EXPECT_NEAR(mid[0], 200, 10);
    EXPECT_NEAR(mid[1], 60, 10);
    EXPECT_NEAR(mid[2], 30, 10);

    // The finished clip replaces the saving note; a scene loaded later does not cover it.
    EXPECT_EQ(LabelText("Length"), "0:01  ·  360×640");
    std::string shown = LabelText("Path");
    // The label breaks a long path over several lines; without the breaks it must equal the real
    // one.
    std::erase(shown, '\n');
    EXPECT_EQ(shown, clip.path);
    eng::GameObject* first = engine->Find("FirstFrame");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(eng::Pictures::Desc(first->GetComponent<eng::Image>()->sprite.picture).width, 360);
    // A scene whose image fills the screen. Were the sharing screen drawn below it, the cover and
    // not PLAY would be the last draw command.
    engine->RegisterScene("Next", [](eng::Engine& e) {
        eng::GameObject* o = e.CreateObject("Cover");
        o->AddComponent<eng::Widget>()->size = e.ScreenSize();
        o->AddComponent<eng::Image>();
    });
    engine->LoadScene("Next");
    engine->Step(kDt);
    const auto cmds = engine->CollectDrawCommands();
    ASSERT_FALSE(cmds.empty());
    const auto* last = std::get_if<eng::TextCmd>(&cmds.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, "PLAY");

    Press("OpenFolder");
    Press("Play");
    // One entry per button, in the order pressed: the folder first, then the clip itself.
    EXPECT_EQ(urls, (std::vector<std::string>{path.parent_path().string(), clip.path}));
    Press("Close");
    EXPECT_EQ(engine->Find("SharingScreen"), nullptr);
}

// Being supported and being ready are separate answers: the first is true in all three cases, the
// second needs both a renderer that returns frames and a usable folder. A start without readiness
// must change nothing and log one line.
TEST_F(Recording, ReadyOnlyWhereFramesAreReadBackAndTheFolderCanBeWritten) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    struct Case {
        const char* name;
        bool offscreen;
        bool folderIsAFile;
        bool ready;
    };
    const Case cases[] = {
        {"headless", false, false, false},
        {"videos is a file", true, true, false},
        {"window and a data folder", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder of the previous case goes first, since its engine is replaced just below.
        recorder.reset();
        if (c.offscreen) {
            if (!UseOffscreenEngine()) return;
        } else {
            engine = std::make_unique<eng::Engine>(std::make_unique<eng::NullRenderer>());
        }
        fs::remove_all(dataDir);
        if (c.folderIsAFile) {
            fs::create_directories(dataDir);
            // A plain file where the folder belongs keeps the recorder from creating it.
            testutil::WriteBytes(dataDir + "/videos", {1});
        }
        notices.clear();
        logs.clear();
        recorder = std::make_unique<sdk::DesktopRecorder>(*engine);
        Watch(*recorder);
        engine->Step(kDt);
        EXPECT_EQ(notices, std::vector<std::string>{c.ready ? "ready" : "not ready"});
        EXPECT_TRUE(recorder->IsRecordingSupported());
        EXPECT_EQ(recorder->IsReadyForRecording(), c.ready);
        if (c.ready) continue;
        recorder->StartRecording();
        EXPECT_FALSE(recorder->IsRecording());
        EXPECT_FALSE(engine->capturingFrames());
        // The logs were cleared before the recorder was built, so this also shows that building it
        // logged nothing.
        EXPECT_EQ(logs.size(), 1u);
    }
}

// The folder goes away under a clip being written (moved off, a file put in its place): the
// clip still ends, once, with one failed line, and the next one records.
TEST_F(Recording, AClipWhoseFolderIsLostStillEndsAndTheNextOneRecords) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    if (!UseOffscreenEngine()) return;
    recorder = std::make_unique<sdk::DesktopRecorder>(*engine);
    Watch(*recorder);
    engine->Step(kDt);
    recorder->StartRecording();
    ASSERT_TRUE(recorder->IsRecording());
    for (int i = 0; i < 16; ++i) engine->Step(kDt);
    // Waits until the frames so far are encoded, so that the clip is well under way in the folder
    // when it is moved.
    recorder->Flush();
    const std::string videos = recorder->Folder();
    const std::string moved = videos + "-moved";
    fs::rename(videos, moved);
    testutil::WriteBytes(videos, {1});
    // Readiness is worked out when asked: it turns false here and true again further down, with no
    // notice or restart needed.
    EXPECT_FALSE(recorder->IsReadyForRecording());
    for (int i = 0; i < 16; ++i) engine->Step(kDt);
    // From here on a single line is expected, the one about the failed clip.
    logs.clear();
    recorder->StopRecording();
    recorder->Flush();
    engine->Step(kDt);
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_FALSE(engine->capturingFrames());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("Recording failed: ", 0), 0u) << logs[0];
    EXPECT_FALSE(recorder->lastClip().error.empty());
    EXPECT_EQ(notices.back(), "stopped");
    // What could be removed was: nothing half-written stays in the moved folder.
    EXPECT_TRUE(fs::is_empty(moved));

    // Removing the file clears the way for the folder to be created again for the next clip.
    fs::remove(videos);
    ASSERT_TRUE(recorder->IsReadyForRecording());
    recorder->StartRecording();
    ASSERT_TRUE(recorder->IsRecording());
    for (int i = 0; i < 16; ++i) engine->Step(kDt);
    recorder->StopRecording();
    recorder->Flush();
    engine->Step(kDt);
    EXPECT_TRUE(recorder->lastClip().error.empty()) << recorder->lastClip().error;
    EXPECT_TRUE(fs::exists(recorder->lastClip().path));
}

// A start removes the clips a killed run left half-written, and nothing else of the folder:
// not another copy's clip being written, nor a file of the player's own.
TEST_F(Recording, AStartRemovesOnlyUnfinishedClipsNobodyWrites) {
    // The folder is filled before the recorder exists, because its constructor does the cleaning;
    // no step is needed.
    const std::string videos = dataDir + "/videos";
    fs::create_directories(videos);
    // The names to remove: date and time as eight and six digits, with or without a number after
    // them, and the .part ending.
    const std::vector<std::string> stale = {"ringmerge-20261224-120000.mp4.part",
                                            "ringmerge-20261224-120000-2.mp4.part"};
    // Each is spared for a different reason: a finished clip, a foreign name, a date in another
    // form, and a matching name that is locked.
    const std::vector<std::string> kept = {"ringmerge-20261224-120000.mp4", "holiday.mp4.part",
                                           "ringmerge-2026-12-24.mp4.part",
                                           "ringmerge-20261224-130000.mp4.part"};
    for (const auto& n : stale) testutil::WriteBytes(videos + "/" + n, {1, 2});
    for (const auto& n : kept) testutil::WriteBytes(videos + "/" + n, {1, 2});
    // The last one is being written: its writer holds it locked.
    const int held = open((videos + "/" + kept.back()).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file, not to the process, so the recorder's own attempt to lock
    // the same path is refused even within this test.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    engine = std::make_unique<eng::Engine>(std::make_unique<eng::NullRenderer>());
    recorder = std::make_unique<sdk::DesktopRecorder>(*engine);
    // Closing releases the lock, so it has to wait until the constructor is done.
    close(held);
    for (const auto& n : stale) EXPECT_FALSE(fs::exists(videos + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(videos + "/" + n)) << n;
}

// Five frames go into a queue of two with no reader. Frames 0 and 1 fit; 2, 3 and 4 each push out
// the oldest, which leaves 3 and 4 and a drop count of 3.
TEST(RecordingQueue, PushNeverWaitsAndDropsTheOldestFrame) {
    sdk::FrameQueue q(2);
    std::vector<const uint8_t*> buffers;
    for (int i = 0; i < 5; ++i) {
        eng::FramePixels f;
        f.width = i + 1;
        f.bgra.assign(16, uint8_t(i));
        // The address serves as the buffer's identity and has to be noted before Push takes the
        // buffer away.
        buffers.push_back(f.bgra.data());
        EXPECT_EQ(q.Push(f, i), i < 2) << i;
        // The game keeps a buffer to read the next frame into: a dropped frame's one.
        EXPECT_EQ(f.bgra.empty(), i < 2) << i;
    }
    EXPECT_EQ(q.dropped(), 3);
    sdk::FrameQueue::Item item;
    ASSERT_TRUE(q.Pop(item));
    EXPECT_EQ(item.index, 3);
    EXPECT_EQ(item.pixels.bgra.data(), buffers[3]);
    // Done gives the buffer back to the queue, which hands it to the next Push in exchange for
    // that frame's own.
    q.Done(item);
    eng::FramePixels next;
    q.Push(next, 5);
    EXPECT_EQ(next.bgra.data(), buffers[3]);  // encoded frames' buffers come back round
    // Closing does not discard what is queued: Pop still returns 4 and 5, and false after that.
    q.Close();
    std::vector<int64_t> rest;
    while (q.Pop(item)) {
        rest.push_back(item.index);
        q.Done(item);
    }
    EXPECT_EQ(rest, (std::vector<int64_t>{4, 5}));
    // Returns because every popped item was marked Done; one left out would keep it waiting.
    q.WaitIdle();
}

// `best` is the stored high score. The round scores 4, so a best of 4 is reached by equalling it,
// while 100000 is out of reach.
struct RoundCase {
    const char* name;
    uint32_t best;
    bool recorded;
};

class RoundRecording : public Recording, public ::testing::WithParamInterface<RoundCase> {};

// The real round screen, headless with a frame source of its own, and the real recorder.
TEST_P(RoundRecording, StartsOnlyOnceTheRoundReachesTheBestAndItsEndSharesTheClip) {
    const RoundCase& c = GetParam();
    auto owned = std::make_unique<testutil::FakeFrameRenderer>();
    // The engine takes over the renderer, so this pointer is good only as long as that engine
    // lives.
    testutil::FakeFrameRenderer* frames = owned.get();
    engine = std::make_unique<eng::Engine>(std::move(owned));
    sdk::RecorderOptions small;
    small.height = 64;
    recorder = std::make_unique<sdk::DesktopRecorder>(*engine, small);
    // Makes this recorder the shared one, which is how the game's own code gets to it.
    sdk::Recorder::SetInstance(recorder.get());
    Watch(*recorder);
    GameSettings* store = CreateStore();
    store->video(true);
    store->playcount(1);
    store->data.highscore = c.best;
    ASSERT_TRUE(store->Save());

    // One shot merges three 2s for a score of 4; the laps then run out.
    RoundPlan plan;
    plan.board = *ParseBoardText("2 | 2 . . . . . | . . . . . . . . . . . .", nullptr);
    plan.orbs = {2};
    plan.taps = {3.6};
    plan.duration = 42;
    std::ostringstream out;
    double startedAt = -1, stoppedAt = -1;
    size_t readsAtStop = 0;
    // Notes the first moment at which recording is seen and the first at which it has ended; -1
    // means not yet. The number of reads is stored at the stop, so that later ones do not count.
    RunRound(*engine, plan, out, [&](double) {
        if (recorder->IsRecording() && startedAt < 0) startedAt = engine->time.unscaledTime;
        if (!recorder->IsRecording() && startedAt >= 0 && stoppedAt < 0) {
            stoppedAt = engine->time.unscaledTime;
            readsAtStop = frames->reads.size();
        }
    });
    recorder->Flush();
    engine->Step(kDt);
    EXPECT_EQ(engine->ActiveScene(), "GameOver");

    EXPECT_EQ(std::count(logs.begin(), logs.end(), "RECORDING -------------"), c.recorded ? 1 : 0);
    EXPECT_EQ(engine->Find("SharingScreen") != nullptr, c.recorded);
    // Being ready does not create the folder; it appears with the first recording.
    EXPECT_EQ(fs::exists(dataDir + "/videos"), c.recorded);
    if (!c.recorded) {
        EXPECT_LT(startedAt, 0);
        EXPECT_TRUE(frames->reads.empty());
        EXPECT_EQ(notices, std::vector<std::string>{"ready"});
        return;
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"ready", "started", "stopped"}));
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "RecordingStopped"), 1);
    const sdk::Clip& clip = recorder->lastClip();
    ASSERT_TRUE(clip.error.empty()) << clip.error;
    EXPECT_EQ(clip.height, 64);
    // Every frame read was either encoded or dropped, and the clip runs in real time.
    EXPECT_EQ(clip.frames + recorder->framesDropped(), int64_t(readsAtStop));
    // Unscaled engine time is the measure, so a clip that ran too fast or too slow through lost
    // frames would miss it.
    EXPECT_NEAR(clip.seconds, stoppedAt - startedAt, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rounds, RoundRecording,
                         ::testing::Values(RoundCase{"BelowTheBest", 100000, false},
                                           RoundCase{"ReachesTheBest", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });
