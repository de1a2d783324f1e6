/*
 * Turns the text of a settings file into a HouseAdsConfig. ParseHouseAdsConfig walks the document
 * and hands each value to a small typed reader, which checks it and throws a Fault naming the key
 * path when it does not fit. The Fault is caught in ParseHouseAdsConfig and becomes the caller's
 * error text. Settings gather in a local config that replaces the caller's only after the whole
 * document has passed. Once loaded, For and Unit look settings up by id, falling back on or
 * starting from the defaults.
 */
#include "sdk/HouseAdsConfig.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/Json.h"
#include "engine/Log.h"

namespace sdk {

namespace {

using nlohmann::json;

// Key paths come from the file: a fault shows them safely, in one line.
struct Fault {
    std::string text;
};

std::string At(const std::string& where) {
    return eng::Log::Safe(where);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// bound shows as 600 or 0.5. That text is at most 24 characters, so the buffer cannot run out.
std::string Shortest(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Both bounds are themselves allowed, and whole numbers pass as well as decimals.
double Number(const json& v, const std::string& where, double lo, double hi) {
    if (!v.is_number()) throw Fault{At(where) + " must be a number"};
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi)
        throw Fault{At(where) + " must lie between " + Shortest(lo) + " and " + Shortest(hi)};
    return d;
}

bool Flag(const json& v, const std::string& where) {
    if (!v.is_boolean()) throw Fault{At(where) + " must be true or false"};
    return v.get<bool>();
}

std::string Text(const json& v, const std::string& where) {
    if (!v.is_string()) throw Fault{At(where) + " must be a string"};
    return v.get<std::string>();
}

const json& Object(const json& v, const std::string& where) {
    if (!v.is_object()) throw Fault{At(where) + " must be an object"};
    return v;
}

// Overwrites only the keys present, so u must arrive holding the values to fall back on. A Fault
// can leave u half changed; both callers pass a part of the config that is then thrown away.
void ReadUnit(const json& v, const std::string& where, AdUnitSettings& u) {
    constexpr double kLong = 600;  // ten minutes: anything longer is a slip
    for (const auto& [key, value] : Object(v, where).items()) {
        const std::string at = where + "." + key;
        if (key == "latency")
            u.latency = Number(value, at, 0, kLong);
        else if (key == "fill")
            u.fill = Number(value, at, 0, 1);
        else if (key == "length")
            u.length = Number(value, at, 0.5, kLong);
        else if (key == "closableAfter")
            u.closableAfter = Number(value, at, 0, kLong);
        else if (key == "rewarded")
            u.rewarded = Flag(value, at);
        else if (key == "autoCache")
            u.autoCache = Flag(value, at);
        else if (key == "reward") {
            // Reward keys merge singly too: {"amount": 5} alone keeps the type u already had.
            for (const auto& [rk, rv] : Object(value, at).items()) {
                if (rk == "type")
                    u.reward.type = Text(rv, at + ".type");
                else if (rk == "amount")
                    u.reward.amount = Number(rv, at + ".amount", 0, 1e9);
                else
                    throw Fault{"unknown key " + At(at + "." + rk)};
            }
        } else
            throw Fault{"unknown key " + At(at)};
    }
}

eng::Color Colour(const json& v, const std::string& where) {
    const std::string s = Text(v, where);
    auto hex = [&](size_t i) -> int {
        const std::string two = s.substr(i, 2);
        // Checked before stoi, which takes a sign and stops quietly at a bad character: "+f" would
        // pass as 15 and "1g" as 1.
        if (two.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw Fault{At(where) + " must be #rrggbb"};
        return std::stoi(two, nullptr, 16);
    };
    // The length must be settled before hex cuts out pairs at 1, 3 and 5. "#ff8000" gives 255, 128
    // and 0.
    if (s.size() != 7 || s[0] != '#') throw Fault{At(where) + " must be #rrggbb"};
    return eng::Color::Rgb255(hex(1), hex(3), hex(5));
}

}  // namespace

// The reference points into this config, so it must not outlive it.
const AdUnitSettings& HouseAdsConfig::For(const std::string& id) const {
    const auto it = units.find(id);
    return it == units.end() ? defaults : it->second;
}

// The defaults are copied once, when the id is new; changing them later does not reach that unit,
// while ids without an entry follow them through For.
AdUnitSettings& HouseAdsConfig::Unit(const std::string& id) {
    return units.try_emplace(id, defaults).first->second;
}

bool ParseHouseAdsConfig(const std::string& text, const SlotIds& idFor, HouseAdsConfig& out,
                         std::string* error) {
    const auto parsed = eng::ParseJson(text, error);
    if (!parsed) return false;
    const json& doc = *parsed;
    HouseAdsConfig c;
    try {
        Object(doc, "the file");
        // Read ahead of the loop because each slot starts as a copy of these defaults, wherever
        // the key stands in the file.
        if (const auto d = doc.find("default"); d != doc.end()) ReadUnit(*d, "default", c.defaults);
        for (const auto& [key, value] : doc.items()) {
            if (key == "default") continue;
            if (key == "seed") {
                // Refuses -1 and also 1.0, which the parser holds as a floating-point number.
                if (!value.is_number_unsigned()) throw Fault{"seed must be a whole number >= 0"};
                c.seed = value.get<uint64_t>();
            } else if (key == "duck") {
                c.duck = float(Number(value, "duck", 0, 1));
            } else if (key == "slots") {
                for (const auto& [name, unit] : Object(value, "slots").items()) {
                    const std::optional<std::string> id = idFor ? idFor(name) : name;
                    if (!id) throw Fault{"unknown slot " + At(name)};
                    AdUnitSettings u = c.defaults;
                    ReadUnit(unit, "slots." + name, u);
                    // When two names map to one id, the later replaces the earlier whole, since u
                    // started from the defaults and not from the existing entry.
                    c.units[*id] = u;
                }
            } else if (key == "creatives") {
                if (!value.is_array()) throw Fault{"creatives must be a list"};
                for (size_t i = 0; i < value.size(); ++i) {
                    const std::string at = "creatives[" + std::to_string(i) + "]";
                    HouseAdCreative h;
                    for (const auto& [ck, cv] : Object(value[i], at).items()) {
                        if (ck == "title")
                            h.title = Text(cv, at + ".title");
                        else if (ck == "tagline")
                            h.tagline = Text(cv, at + ".tagline");
                        else if (ck == "colour")
                            h.colour = Colour(cv, at + ".colour");
                        else
                            throw Fault{"unknown key " + At(at + "." + ck)};
                    }
                    c.creatives.push_back(std::move(h));
                }
            } else {
                throw Fault{"unknown key " + At(key)};
            }
        }
    } catch (const Fault& f) {
        if (error) *error = f.text;
        return false;
    }
    // Carried over before the move, which would otherwise replace the caller's link with an empty
    // one.
    c.link = out.link;  // not a setting of this file
    out = std::move(c);
    return true;
}

}  // namespace sdk
