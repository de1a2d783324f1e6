// Gamepads and keys through the SDL back end: events go into SDL's own queue, as a device
// would put them there, and come out as the engine's input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "ThirdPartyLeaks.h"
#include "engine/Log.h"
#include "engine/render/Renderer.h"

using namespace eng;
using Type = InputEvent::Type;
using Nav = InputEvent::Nav;

namespace {

struct Gamepads : ::testing::Test {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;  // first in, last out
    std::unique_ptr<Renderer> r;
    int virtualIndex = -1;
    SDL_JoystickID pad = -1;

    void SetUp() override {
        Log::SetQuiet(true);
        SdlRendererOptions o;
        o.offscreen = true;
        o.windowW = 108;
        o.windowH = 192;
        r = CreateSdlRenderer(o);
        // Whatever the system had queued; gamepads start with the fourth frame.
        for (int i = 0; i < 4; ++i) Poll();
        // A virtual controller: SDL announces it as it does a plugged-in one.
        virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        ASSERT_GE(virtualIndex, 0) << SDL_GetError();
        pad = SDL_JoystickGetDeviceInstanceID(virtualIndex);
        Poll();
    }
    void TearDown() override {
        if (virtualIndex >= 0) SDL_JoystickDetachVirtual(virtualIndex);
        r.reset();
        Log::SetQuiet(false);
    }
    std::vector<InputEvent> Poll() {
        SDL_PumpEvents();
        std::vector<InputEvent> out;
        r->PollEvents(out);
        return out;
    }
    static void Button(SDL_JoystickID which, Uint8 button) {
        SDL_Event ev{};
        ev.type = SDL_CONTROLLERBUTTONDOWN;
        ev.cbutton.which = which;
        ev.cbutton.button = button;
        ev.cbutton.state = SDL_PRESSED;
        SDL_PushEvent(&ev);
    }
    static void Axis(SDL_JoystickID which, Uint8 axis, Sint16 value) {
        SDL_Event ev{};
        ev.type = SDL_CONTROLLERAXISMOTION;
        ev.caxis.which = which;
        ev.caxis.axis = axis;
        ev.caxis.value = value;
        SDL_PushEvent(&ev);
    }
    static void Key(SDL_Keycode k, Uint16 mod = 0, bool repeat = false) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = k;
        ev.key.keysym.mod = mod;
        ev.key.repeat = repeat;
        SDL_PushEvent(&ev);
    }
};

}  // namespace

TEST_F(Gamepads, ButtonsAndTheStickBecomeTheGamesKeys) {
    struct Case {
        Uint8 button;
        Type type;
        Nav nav;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, Type::KeyFire, Nav::None},
        {SDL_CONTROLLER_BUTTON_B, Type::KeyBack, Nav::None},
        {SDL_CONTROLLER_BUTTON_START, Type::KeyPause, Nav::None},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Type::Navigate, Nav::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Type::Navigate, Nav::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Type::Navigate, Nav::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Type::Navigate, Nav::Right},
    };
    for (const Case& c : cases) {
        Button(pad, c.button);
        const auto got = Poll();
        ASSERT_EQ(got.size(), 1u) << int(c.button);
        EXPECT_EQ(got[0].type, c.type) << int(c.button);
        EXPECT_EQ(got[0].nav, c.nav) << int(c.button);
        EXPECT_EQ(got[0].device, InputDevice::Gamepad);
    }
    Button(pad + 100, SDL_CONTROLLER_BUTTON_A);  // a device the game never opened
    EXPECT_TRUE(Poll().empty());

    // The stick steps once past half way, and again only after coming back to the middle.
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32000);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 2000);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 12000);  // a nudge is nothing
    Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000);  // SDL's y points down
    std::vector<Nav> navs;
    for (const InputEvent& e : Poll()) navs.push_back(e.nav);
    EXPECT_EQ(navs, (std::vector<Nav>{Nav::Right, Nav::Left, Nav::Down}));
}

TEST_F(Gamepads, UnpluggingTheGamepadInUseIsReportedOnce) {
    ASSERT_EQ(SDL_JoystickDetachVirtual(virtualIndex), 0) << SDL_GetError();
    virtualIndex = -1;
    const auto got = Poll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, Type::GamepadRemoved);
    Button(pad, SDL_CONTROLLER_BUTTON_A);  // gone: nothing more from it
    EXPECT_TRUE(Poll().empty());
}

TEST_F(Gamepads, KeysMoveTheFocusAndHeldOnesRepeatOnlyThere) {
    Key(SDLK_TAB);
    Key(SDLK_TAB, KMOD_LSHIFT);
    Key(SDLK_DOWN, 0, true);  // held: steps on
    Key(SDLK_RETURN);
    Key(SDLK_SPACE, 0, true);  // held: fires once, not again
    Key(SDLK_ESCAPE);
    Key(SDLK_p);
    const auto got = Poll();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].nav, Nav::Next);
    EXPECT_EQ(got[1].nav, Nav::Previous);
    EXPECT_EQ(got[2].nav, Nav::Down);
    EXPECT_EQ(got[3].type, Type::KeyFire);
    EXPECT_EQ(got[4].type, Type::KeyBack);
    EXPECT_EQ(got[5].type, Type::KeyPause);
    for (const InputEvent& e : got) EXPECT_EQ(e.device, InputDevice::Keyboard);
}
