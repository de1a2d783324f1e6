// What the page's browser checks read of a running game: the scene, the round's score,
// shots and filled slots, whether it is paused, the stored play count and whether the menu
// offers CONTINUE. Read only; never changes
// the game.
#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/GameScene.h"
#include "board/Circle.h"
#include "engine/Engine.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "progress/GameSettings.h"

namespace {

eng::ObjectRef gWatched;
int gShots = 0;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* ringmerge_state() {
    static std::string out;
    nlohmann::json j = nlohmann::json::object();
    if (eng::Engine::HasCurrent()) {
        eng::Engine& e = eng::Engine::Current();
        j["scene"] = e.ActiveScene();
        j["gameTime"] = e.time.time;
        j["timeScale"] = e.time.timeScale;
        j["held"] = e.gameTimeHeld();
        j["frames"] = e.time.frameCount;
        const eng::InputDevice d = e.inputDevice();
        j["input"] = d == eng::InputDevice::Touch      ? "touch"
                     : d == eng::InputDevice::Keyboard ? "keyboard"
                     : d == eng::InputDevice::Gamepad  ? "gamepad"
                                                       : "pointer";
        if (GameSettings::settings) {
            j["score"] = GameSettings::settings->currscore;
            j["playcount"] = GameSettings::settings->playcount();
        }
        // Shots are counted from the first look at a round on.
        GamePlay* play = e.FindComponent<GamePlay>();
        if (play && play->gameObject().ref() != gWatched) {
            gWatched = play->gameObject().ref();
            gShots = 0;
            play->shotFired.Subscribe(
                [](CircleColor*, Circle* slot) {
                    if (slot) ++gShots;
                },
                gWatched);
        }
        j["shots"] = play ? gShots : 0;
        int filled = 0;
        for (Circle* c : e.FindComponents<Circle>()) filled += c->hasChild() ? 1 : 0;
        j["filled"] = filled;
        if (RoundInput* in = e.FindComponent<RoundInput>()) j["paused"] = in->paused();
        j["continue"] = e.ActiveScene() == "MainMenu" && e.Find("Continue");
    }
    out = j.dump();
    return out.c_str();
}
