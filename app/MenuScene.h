#pragma once
#include "engine/Components.h"
#include "engine/Engine.h"

class ButtonImageState;
class ButtonToggle;
class Glimmer;
class Menu;
class NewRound;
class Settings;

// "MainMenu" without the app-wide objects: the title, the modes, the switches and links,
// the settings panel and the blurred backdrop.
struct MenuScene {
    Menu* menu = nullptr;
    Settings* settings = nullptr;
    ButtonToggle* video = nullptr;
    ButtonImageState* videoPlate = nullptr;  // the switch's plate follows its state
    Glimmer* glimmer = nullptr;              // on the Classic button
    eng::GameObject* blurBG = nullptr;
    eng::Button* continueButton = nullptr;  // "Continue": only while a round is kept
    eng::Button* classic = nullptr;  // named "Classic" and "Infinity": tools press them by name
    eng::Button* infinity = nullptr;
    eng::Button* videoButton = nullptr;
    eng::Button* settingsButton = nullptr;
    eng::Button* leaderboard = nullptr;
    eng::Button* rate = nullptr;
    eng::Button* moreGames = nullptr;
    eng::Button* facebook = nullptr;
    eng::Button* twitter = nullptr;
    // The settings panel.
    eng::Button* soundButton = nullptr;
    eng::Button* musicButton = nullptr;
    eng::Button* paletteButton = nullptr;
    eng::Button* motionButton = nullptr;
    eng::Button* supportButton = nullptr;
    eng::Button* closeButton = nullptr;
    // The question before a new round replaces the kept one.
    NewRound* newRound = nullptr;
    eng::Button* newRoundStart = nullptr;
    eng::Button* newRoundBack = nullptr;
};

MenuScene BuildMenuScene(eng::Engine& e);

// The board's art at an eighth of the canvas, blurred: the menu's backdrop. Made once per run.
eng::PictureId MenuBackdropPicture(eng::Vec2 canvas);
