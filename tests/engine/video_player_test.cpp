/*
 * Runs VideoPlayer inside an Engine whose null renderer and null audio device record picture
 * uploads, draw commands and sound calls for the tests to read. Video time moves only when a test
 * calls Step, 1/64 s at a time, so frame numbers can be checked exactly and without waiting. Where
 * the file is opened on a worker, WaitForOpen and then a Step bring the result in. The last test
 * leaves the player out and checks real pixels drawn by the SDL renderer, read back from a
 * screenshot.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThirdPartyLeaks.h"
#include "app/intro/IntroArt.h"
#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/media/VideoPlayer.h"

namespace eng {
namespace {

const std::string kIntro = std::string(RINGMERGE_BUILD_DATA) + "/brindlewick.mp4";
// A power of two has an exact binary form, so adding it up step after step brings no rounding
// error; 3 s are 3 * 64 = 192 steps.
constexpr double kDt = 1.0 / 64;
constexpr int kSteps = intro::kFrames * 64 / intro::kFps;  // the whole file, 3 s

// The engine owns the renderer, so its raw pointer is taken before the move. Both raw pointers are
// good only as long as engine lives.
struct Stage {
    explicit Stage(Vec2 canvas = {1080, 1920}) {
        auto r = std::make_unique<NullRenderer>(canvas);
        renderer = r.get();
        engine = std::make_unique<Engine>(std::move(r));
        audio = dynamic_cast<NullAudioDevice*>(engine->audio());
    }
    VideoPlayer* Play(const std::string& path = kIntro) {
        auto* p = engine->CreateObject("Video")->AddComponent<VideoPlayer>();
        std::string error;
        EXPECT_TRUE(p->Open(path, &error)) << error;
        return p;
    }
    std::unique_ptr<Engine> engine;
    NullRenderer* renderer = nullptr;
    NullAudioDevice* audio = nullptr;
};

TEST(VideoPlayer, KeepsTimeOnTheUnscaledClockIgnoresTapsAndEndsAfterTheDuration) {
    Stage s;
    Engine& e = *s.engine;
    e.SetTimeScale(0);  // a paused game does not hold the video
    GameObject* under = e.CreateObject("Button");
    under->SetPosition({540, 960, 0});
    under->AddComponent<Widget>()->size = {1080, 1920};
    int clicks = 0;
    under->AddComponent<Button>()->onClick.Subscribe([&] { ++clicks; });

    VideoPlayer* p = s.Play();
    // Copied now, since the player is gone by the time the test asks whether its picture was let
    // go.
    const PictureId pic = p->picture();
    int ended = 0;
    p->ended.Subscribe([&] { ++ended; });
    EXPECT_EQ(p->shownFrame(), 0);
    ASSERT_EQ(s.audio->log.size(), 1u);
    EXPECT_EQ(s.audio->log[0].op, "play");

    for (int k = 1; k < kSteps; ++k) {
        // A tap every quarter second, on the centre that the button covers: a single one let
        // through would raise clicks.
        if (k % 16 == 0) e.Tap({540, 960});
        e.Step(kDt);
        ASSERT_TRUE(p->playing()) << k;
        // Integer division rounds down to the frame whose time has come: at 30 frames a second,
        // step 2 gives 60 / 64 = 0 and step 3 gives 90 / 64 = 1.
        ASSERT_EQ(p->shownFrame(), int64_t(k) * intro::kFps / 64) << k;
    }
    EXPECT_EQ(s.renderer->pictureUpdates.at(pic), intro::kFrames);  // each frame once
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ended, 0);

    e.Step(kDt);  // 3 s: over
    EXPECT_EQ(ended, 1);
    // The component is removed with its end, so p must not be used from here on.
    EXPECT_EQ(e.FindComponent<VideoPlayer>(), nullptr);
    EXPECT_EQ(s.renderer->pictureUpdates.count(pic), 0u);  // its pixels let go
    EXPECT_EQ(s.audio->log.back().op, "stop");
    e.Tap({540, 960});
    e.Step(kDt);
    EXPECT_EQ(clicks, 1);  // presses reach the screen again
}

TEST(VideoPlayer, FillsTheCanvasOnBlackWithItsProportionsKeptOverLaterWidgets) {
    struct Case {
        Vec2 canvas, picture;
    };
    // The smaller of the two side ratios sets the scale. For the square canvas that is 1080 / 1920
    // = 0.5625, so the width becomes 1080 * 0.5625 = 607.5. For the tall one it is 1, which leaves
    // 240 of black above and below.
    const Case cases[] = {
        {{1080, 1920}, {1080, 1920}},
        {{1080, 1080}, {607.5f, 1080}},
        {{1080, 2400}, {1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas.x);
        Stage s(c.canvas);
        VideoPlayer* p = s.Play();
        GameObject* later = s.engine->CreateObject("Later");
        later->SetPosition({100, 100, 0});
        later->AddComponent<Widget>();
        later->AddComponent<Image>();
        s.engine->Step(kDt);
        const auto& cmds = s.renderer->lastFrame;
        ASSERT_GE(cmds.size(), 3u);
        // The player's two quads must come last although the other widget was created after it:
        // first the black one, which has no picture (-1), then the frame on top.
        const auto& back = std::get<QuadCmd>(cmds[cmds.size() - 2]);
        const auto& front = std::get<QuadCmd>(cmds.back());
        EXPECT_EQ(back.picture, -1);
        EXPECT_EQ(back.tint, (Color{0, 0, 0, 1}));
        EXPECT_EQ(back.size, c.canvas);
        EXPECT_EQ(front.picture, p->picture());
        EXPECT_EQ(front.center, (Vec2{c.canvas.x / 2, c.canvas.y / 2}));
        EXPECT_NEAR(front.size.x, c.picture.x, 0.01);
        EXPECT_NEAR(front.size.y, c.picture.y, 0.01);
    }
}

TEST(VideoPlayer, AFileThatBreaksOffEndsAtItsLastFrameAndAMissingOneShowsNothing) {
    std::ifstream in(kIntro, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes.resize(bytes.size() / 2);
    const std::string cut = (std::filesystem::path(::testing::TempDir()) /
                             ("rm_player_" + std::to_string(::getpid()) + "_cut.mp4"))
                                .string();
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the player opens it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    Stage s;
    VideoPlayer* p = s.Play(cut);
    int ended = 0, steps = 0;
    p->ended.Subscribe([&] { ++ended; });
    // The step limit makes a player that never ends fail the checks below instead of hanging the
    // run.
    while (!ended && steps < kSteps) {
        s.engine->Step(kDt);
        ++steps;
    }
    EXPECT_EQ(ended, 1);
    // With 192 steps for the whole file, the end must come by step 183, at least 9 steps early.
    EXPECT_LT(steps, kSteps - 8);  // not held on a still picture up to 3 s
    std::filesystem::remove(cut);

    Stage missing;
    auto* q = missing.engine->CreateObject("Video")->AddComponent<VideoPlayer>();
    std::string error;
    EXPECT_FALSE(q->Open("/nonexistent/brindlewick.mp4", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    missing.engine->Step(kDt);
    EXPECT_FALSE(q->playing());
    EXPECT_TRUE(missing.renderer->lastFrame.empty());
    EXPECT_TRUE(missing.audio->log.empty());
}

// Opened on a worker: black while it opens, its clock from its first frame, a bad file one line.
TEST(VideoPlayer, OpenedInTheBackgroundShowsBlackUntilItsFirstFrameThenPlaysItsWholeLength) {
    Stage s;
    auto* p = s.engine->CreateObject("Video")->AddComponent<VideoPlayer>();
    p->OpenInBackground(kIntro, "not played: ");
    EXPECT_TRUE(p->playing());
    // Until an update takes the worker's answer, whenever the worker is done.
    const std::vector<DrawCmd> opening = s.engine->CollectDrawCommands();
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(std::get<QuadCmd>(opening[0]).picture, -1);  // black only
    // Waiting only makes sure that the worker has its answer; the player takes it in the next
    // Step. The frame is still 0 after that, because the time spent opening does not count as
    // playing time.
    p->WaitForOpen();
    s.engine->Step(kDt);
    EXPECT_EQ(p->shownFrame(), 0);
    ASSERT_EQ(s.renderer->lastFrame.size(), 2u);
    EXPECT_EQ(std::get<QuadCmd>(s.renderer->lastFrame[1]).picture, p->picture());
    EXPECT_FALSE(s.audio->log.empty());  // the sound plays from here
    int ended = 0, steps = 0;
    p->ended.Subscribe([&] { ++ended; });
    while (!ended && steps < 2 * kSteps) {
        s.engine->Step(kDt);
        ++steps;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_GE(steps, kSteps - 2);  // the whole length from the first frame on

    std::vector<std::string> lines;
    // This sink writes into a local vector, so the old one goes back before the checks, where a
    // failed ASSERT could leave the test early.
    const Log::Sink before = Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    Stage missing;
    auto* q = missing.engine->CreateObject("Video")->AddComponent<VideoPlayer>();
    int qEnded = 0;
    q->ended.Subscribe([&] { ++qEnded; });
    q->OpenInBackground("/nonexistent/brindlewick.mp4", "not played: ");
    // The Ref turns false once the component is gone, while the plain pointer q would dangle and
    // could not be asked.
    const Ref<VideoPlayer> qRef(q);
    q->WaitForOpen();
    missing.engine->Step(kDt);
    missing.engine->Step(kDt);
    Log::SetSink(before);
    EXPECT_FALSE(qRef);  // ended and gone
    EXPECT_EQ(qEnded, 1);  // so that what waits for its end goes on
    ASSERT_EQ(lines.size(), 1u);
    // rfind with start 0 can match only at the very beginning, so this tests a prefix; the reason
    // after the path is left open.
    EXPECT_EQ(lines[0].rfind("not played: '/nonexistent/brindlewick.mp4'", 0), 0u) << lines[0];
    EXPECT_TRUE(missing.renderer->lastFrame.empty());
}

// The window's back end: each upload replaces what the picture shows, an empty one clears it.
TEST(VideoPlayer, TheSdlBackEndShowsADynamicPicturesLatestPixels) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    SdlRendererOptions o;
    o.offscreen = true;
    std::unique_ptr<Renderer> r;
    try {
        r = CreateSdlRenderer(o);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "SDL cannot start here: " << e.what();
    }
    const PictureId pic = Pictures::Register("video_test.dynamic", {PictureKind::Dynamic, 4, 2, 0});
    const std::string shot = ::testing::TempDir() + "video_test_shot.png";
    // Uploads the pixels, draws them over the whole 1080 x 1920 canvas on black, and returns the
    // colour in the middle of the saved screenshot. The way through a file checks what was really
    // drawn, not what was handed in.
    auto centre = [&](const Bitmap& pixels) {
        r->UpdatePicture(pic, pixels);
        r->Render({QuadCmd{pic, {540, 960}, {1080, 1920}, 0, Color{}, 1, {}}}, Color{0, 0, 0, 1});
        EXPECT_TRUE(r->SaveScreenshot(shot));
        SDL_Surface* raw = IMG_Load(shot.c_str());
        EXPECT_NE(raw, nullptr);
        // No colour byte can be -1, so a missing screenshot also fails the caller's comparison.
        if (!raw) return std::array<int, 3>{-1, -1, -1};
        // A loaded PNG may come in another pixel layout; after this the bytes are red, green,
        // blue, alpha in that order.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        // Rows are pitch bytes apart, which may be more than w * 4, so the row offset must not be
        // worked out from the width.
        const auto* p =
            static_cast<const uint8_t*>(s->pixels) + (s->h / 2) * s->pitch + (s->w / 2) * 4;
        const std::array<int, 3> rgb{p[0], p[1], p[2]};
        SDL_FreeSurface(s);
        return rgb;
    };
    auto solid = [](int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
        Bitmap b{w, h, {}};
        for (int i = 0; i < w * h; ++i) b.rgba.insert(b.rgba.end(), {red, green, blue, 255});
        return b;
    };
    EXPECT_EQ(centre(solid(4, 2, 200, 40, 10)), (std::array<int, 3>{200, 40, 10}));
    EXPECT_EQ(centre(solid(4, 2, 10, 180, 90)), (std::array<int, 3>{10, 180, 90}));
    EXPECT_EQ(centre(solid(8, 8, 30, 60, 220)), (std::array<int, 3>{30, 60, 220}));  // resized
    // With no pixels left the quad draws nothing, and the black the frame was cleared to shows
    // through.
    EXPECT_EQ(centre(Bitmap{}), (std::array<int, 3>{0, 0, 0}));                      // let go
    std::filesystem::remove(shot);
}

}  // namespace
}  // namespace eng
