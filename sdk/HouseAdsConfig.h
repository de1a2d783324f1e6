#pragma once
// Settings of the local ad networks: how fast and how often each unit or placement fills, how
// its house ads run, and what they show. Read from a JSON settings file.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "sdk/MobileAds.h"

namespace sdk {

struct AdUnitSettings {
    double latency = 1.5;        // seconds of unscaled time from a request to its answer
    double fill = 0.8;           // share of requests answered with an ad, 0..1
    double length = 5;           // seconds on screen; the ad ends by itself then
    double closableAfter = 3;    // the close button's countdown; an early close forfeits a reward
    bool rewarded = false;       // placements: pays at its end, so it cannot be closed before
    bool autoCache = false;      // placements: the network loads it again after every play
    Reward reward{"Reward", 1};  // what a rewarded video reports
};

// A house ad: one of the maker's other games.
struct HouseAdCreative {
    std::string title;
    std::string tagline;
    eng::Color colour;
};

struct HouseAdsConfig {
    std::optional<uint64_t> seed;  // fills drawn from it; none: a new seed every run
    float duck = 0.25f;            // game volume while a full-screen ad is up
    AdUnitSettings defaults;
    std::map<std::string, AdUnitSettings> units;  // by unit or placement id
    std::vector<HouseAdCreative> creatives;       // empty: one plain house ad
    std::string link;                             // where an ad's button leads

    const AdUnitSettings& For(const std::string& id) const;
    AdUnitSettings& Unit(const std::string& id);  // made from the defaults when new
};

// Maps a slot name of the settings file to its unit or placement id; none for a name it
// does not know. Without one, names are ids.
using SlotIds = std::function<std::optional<std::string>(const std::string& name)>;

// {"seed": N, "duck": 0..1, "default": {unit}, "slots": {name: {unit}, ...},
//  "creatives": [{"title", "tagline", "colour": "#rrggbb"}, ...]}, every key optional; a unit
// holds "latency", "fill", "length", "closableAfter", "rewarded", "autoCache" and "reward":
// {"type", "amount"}, and a slot starts from "default". On failure out is left alone and
// error names the fault (never a value).
bool ParseHouseAdsConfig(const std::string& text, const SlotIds& idFor, HouseAdsConfig& out,
                         std::string* error);

}  // namespace sdk
