#pragma once
#include <iosfwd>
#include <nlohmann/json.hpp>

struct GameData;

// --print-settings: the record of "settings.dat" in the data folder as JSON on out.
// Read-only. 0 on success; a missing file is
// reported on err and the defaults are shown; 1 when the file cannot be read.
int PrintSettings(std::ostream& out, std::ostream& err);

// The record as --print-settings shows it.
nlohmann::ordered_json SettingsJson(const GameData& d);
