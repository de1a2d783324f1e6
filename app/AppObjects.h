#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "sdk/HouseAdsConfig.h"

// Builds, as part of "MainMenu", the objects that live for the whole app run: the
// app-wide object (GameManager with its SoundManager), the settings store, the install
// attribution, the two ad networks and their wrappers; the game services' leaderboard screen
// is set up here too. Loading "MainMenu" again makes copies that remove themselves, so the
// first ones go on. Loads the configuration from constantsPath first when it is not loaded yet.
void BuildAppObjects(eng::Engine& e, const std::vector<eng::Sprite>& orbSprites,
                     const std::string& constantsPath);

// The app's own data: "../share/ringmerge" from the program's folder when the game is
// installed there, else the source tree's "data".
std::string AppDataDir();
// "constants.json" of the app's data folder ($RINGMERGE_DATA overrides it).
std::string DefaultConstantsPath();

// The settings of the local ad networks: "ads.json" beside the configuration file, with its
// slots named as in the configuration; the networks' defaults where it is missing or
// faulty, which one log line says. Needs the configuration loaded.
sdk::HouseAdsConfig LoadAdsSettings(const std::string& constantsPath);

// Sets up the ad networks once per run (later calls do nothing). A settings file without a
// seed takes seed, when given, so a seeded run fills the same requests; with fills false no
// request is ever filled.
void BuildAdNetworks(eng::Engine& e, const std::string& constantsPath,
                     std::optional<uint64_t> seed = std::nullopt, bool fills = true);
