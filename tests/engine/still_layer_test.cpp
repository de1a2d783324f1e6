// The still layer draws what did not change once and copies it: a frame drawn that way must be
// the frame drawn whole, pixel for pixel, also in the frames right after something changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThirdPartyLeaks.h"
#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "engine/Engine.h"
#include "engine/render/Picture.h"
#include "engine/render/Renderer.h"
#include "progress/SettingsFixture.h"
#include "services/Constants.h"

namespace {

using eng::DrawCmd;
using Frames = std::vector<std::vector<DrawCmd>>;

struct Replay {
    std::vector<eng::FramePixels> pixels;
    eng::RenderStats stats;
    std::vector<eng::RenderStats> after;  // the figures after each frame
};

// The frames drawn by the offscreen SDL renderer and read back; nullopt when SDL cannot
// start here.
std::optional<Replay> Draw(const Frames& frames, bool stillLayer, eng::Color clear) {
    eng::SdlRendererOptions o;
    o.offscreen = true;
    o.stillLayer = stillLayer;
    std::unique_ptr<eng::Renderer> r;
    try {
        r = eng::CreateSdlRenderer(o);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    Replay out;
    for (const auto& f : frames) {
        out.pixels.emplace_back();
        if (!r->RenderAndReadBack(f, clear, out.pixels.back())) return std::nullopt;
        out.after.push_back(r->Stats());
    }
    out.stats = r->Stats();
    return out;
}

// Pixels (B, G, R) that differ between the two frames.
int Differing(const eng::FramePixels& a, const eng::FramePixels& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = &a.bgra[size_t(y) * a.pitch + size_t(x) * 4];
            const uint8_t* q = &b.bgra[size_t(y) * b.pitch + size_t(x) * 4];
            n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        }
    return n;
}

void ExpectSameAsWhole(const Frames& frames, const std::vector<std::string>& what, eng::Color clear,
                       Replay* layered = nullptr) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    auto with = Draw(frames, true, clear);
    auto whole = Draw(frames, false, clear);
    if (!with || !whole) GTEST_SKIP() << "no offscreen SDL renderer here";
    EXPECT_EQ(whole->stats.overStill, 0u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(Differing(with->pixels[i], whole->pixels[i]), 0)
            << "frame " << i << " (" << what[i] << ")";
    if (layered) *layered = std::move(*with);
}

eng::Vec2 Flat(eng::Vec3 v) {
    return {v.x, v.y};
}

eng::QuadCmd Disc(eng::PictureId pic, eng::Vec2 at, float size, eng::Color c) {
    return eng::QuadCmd{pic, at, {size, size}, 0, c, 1, std::nullopt};
}

// Still commands drawn after a moving one over it stay over it; those clear of it, and those
// before it, may go under. One that was clear of it when the layer was made and is reached
// later must come out of the layer again.
TEST(StillLayer, WhatIsDrawnOverSomethingMovingStaysOverIt) {
    const eng::PictureId disc =
        eng::Pictures::Register("still_layer_test.disc", {eng::PictureKind::Disc});
    const eng::PictureId glow =
        eng::Pictures::Register("still_layer_test.glow", {eng::PictureKind::Glow});
    Frames frames;
    std::vector<std::string> what;
    for (int i = 0; i < 20; ++i) {
        eng::TextCmd label;
        label.text = "RING";
        label.pos = {540, 1200};
        label.sizePx = 150;
        label.color = eng::Color{1, 1, 1, 1};
        eng::PolylineCmd line;
        line.points = {{100, 300}, {980, 300}};
        line.width = 10;
        line.color = eng::Color{0.9f, 0.7f, 0.2f, 1};
        const float x = 300 + 40 * float(i < 8 ? i : 8);        // moves, then rests
        const float y = 750 - 50 * float(i < 12 ? 0 : i - 11);  // rests, then sinks under the line
        frames.push_back({
            Disc(glow, {540, 1000}, 1000, eng::Color{0.3f, 0.5f, 1, 0.6f}),  // under it all
            Disc(disc, {x, 1200}, 420, eng::Color{0.9f, 0.3f, 0.4f, 0.7f}),  // moving
            label,                                                           // over the disc
            Disc(disc, {540, 1200}, 80, eng::Color{0.2f, 0.9f, 0.4f, 1}),    // over the label
            Disc(disc, {540, y}, 150, eng::Color{0.1f, 0.2f, 0.9f, 1}),      // under the line
            line, Disc(disc, {x, 300}, 200, eng::Color{1, 1, 1, 0.5f}),      // on the line
        });
        what.push_back(i < 8 ? "moving" : i < 12 ? "at rest" : "sinking");
    }
    Replay layered;
    ExpectSameAsWhole(frames, what, eng::Color::Rgb255(20, 23, 33), &layered);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_GE(layered.stats.overStill, 8u) << "the layer served the frames";
}

// Something in the layer that stands still a few frames, then moves (a shine pausing on
// its button, orbs landing): making a layer each time costs more than it spares, so layers
// are made ever less often, and freely again once one serves a while.
TEST(StillLayer, ALayerThatKeepsChangingIsMadeEverLessOften) {
    const eng::PictureId disc =
        eng::Pictures::Register("still_layer_test.disc", {eng::PictureKind::Disc});
    Frames frames;
    std::vector<std::string> what;
    constexpr int kRestless = 120, kRest = 160;
    for (int i = 0; i < kRestless + kRest; ++i) {
        const int hop = std::min(i, kRestless) / 4;  // a new place every fourth frame
        frames.push_back({
            Disc(disc, {540, 960}, 900, eng::Color{0.2f, 0.3f, 0.6f, 1}),
            Disc(disc, {200 + float(hop % 8) * 90, 500}, 160, eng::Color{0.9f, 0.8f, 0.3f, 1}),
        });
        what.push_back(i < kRestless ? "hopping" : "at rest");
    }
    Replay layered;
    ExpectSameAsWhole(frames, what, eng::Color::Rgb255(20, 23, 33), &layered);
    if (HasFatalFailure() || IsSkipped()) return;
    // One a hop would be 30 layers; waiting ever longer between them (4, 8, 16 … frames)
    // leaves a few.
    EXPECT_LE(layered.after[kRestless - 1].stillMade, 6u);
    // At rest the layer comes back once the last wait is over, and serves.
    EXPECT_GE(layered.stats.overStill - layered.after[kRestless - 1].overStill,
              uint64_t(kRest / 2));
}

class MenuStillLayer : public testutil::SettingsFixture {
  protected:
    // The menu's frames while `act` runs, then for a while after, as the engine drew them.
    // Long enough after each change for its layer to serve a while: layers that keep
    // changing sooner are made ever less often.
    void Record(const std::string& name, const std::function<void()>& act, int frames = 40) {
        if (act) act();
        for (int i = 0; i < frames; ++i) {
            engine->Step(1.0 / 64);
            recorded.push_back(engine->CollectDrawCommands());
            what.push_back(name + " +" + std::to_string(i));
        }
    }
    void Push(eng::InputEvent::Type t, eng::Vec2 at = {}) { engine->PushInput({t, at}); }
    void Key(eng::InputEvent::Nav nav) {
        eng::InputEvent ev{eng::InputEvent::Type::Navigate, {}};
        ev.nav = nav;
        engine->PushInput(ev);
    }

    Frames recorded;
    std::vector<std::string> what;
};

TEST_F(MenuStillLayer, TheMenuLooksTheSameAtRestAndAfterEachChange) {
    engine = std::make_unique<eng::Engine>(std::make_unique<eng::NullRenderer>());
    RegisterScenes(*engine);
    BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
    engine->LoadScene("MainMenu");
    for (int i = 0; i < 64 * 4; ++i) engine->Step(1.0 / 64);  // in, and the backdrop shown
    ASSERT_NE(engine->Find("Classic"), nullptr);
    const eng::Vec2 classic = Flat(engine->Find("Classic")->position());
    const eng::Vec2 infinity = Flat(engine->Find("Infinity")->position());

    Record("at rest", nullptr, 24);
    Record("pointer over Classic", [&] { Push(eng::InputEvent::Type::PointerMove, classic); });
    Record("pointer over Infinity", [&] { Push(eng::InputEvent::Type::PointerMove, infinity); });
    Record("Infinity held down", [&] { Push(eng::InputEvent::Type::PointerDown, infinity); });
    // Let go off the button: it springs back and nothing starts.
    Record("let go beside it", [&] { Push(eng::InputEvent::Type::PointerUp, {540, 1900}); });
    Record("focus ring shown", [&] { Key(eng::InputEvent::Nav::Next); });
    Record("focus ring moved", [&] { Key(eng::InputEvent::Nav::Next); });
    Record("focus ring moved on", [&] { Key(eng::InputEvent::Nav::Down); });
    engine.reset();  // the pictures stay registered for the renderer

    Replay layered;
    ExpectSameAsWhole(recorded, what, eng::Color{0.08f, 0.09f, 0.13f, 1}, &layered);
    if (HasFatalFailure() || IsSkipped()) return;
    // The layer is what draws the menu, at rest and between the changes, and it was made
    // again for what they changed.
    EXPECT_GE(layered.after[23].overStill, 20u);
    EXPECT_GE(layered.stats.overStill, recorded.size() * 3 / 4);
    EXPECT_GE(layered.stats.stillMade, 2u);
}

}  // namespace
