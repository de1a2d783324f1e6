#pragma once
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"

// Builds, as part of "MainMenu", the objects that live for the whole app run: the
// app-wide object (GameManager with its SoundManager), the settings store and the install
// attribution; the game services' leaderboard screen is set up here too. Loading
// "MainMenu" again makes copies that remove themselves, so the first ones go on.
// Loads the configuration from constantsPath first when it is not loaded yet.
void BuildAppObjects(eng::Engine& e, const std::vector<eng::Sprite>& orbSprites,
                     const std::string& constantsPath);

// "constants.json" of the app's install data folder ($RINGMERGE_DATA overrides it).
std::string DefaultConstantsPath();
