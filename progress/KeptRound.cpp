/*
 * Turns a round into JSON text and back. ToJson writes the fields as they stand, while Parse does
 * the checking: first format and version, then each field's type and range through Reader, then
 * the rules that tie fields to one another. The first failed check leaves its message in the error
 * string and ends the parse with nullopt, so a caller gets a whole round or none. The replay alone
 * may be dropped without failing the rest.
 */
#include "progress/KeptRound.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Random.h"

namespace {

using nlohmann::json;

constexpr const char* kFormat = "ringmerge-round";
constexpr int kVersion = 1;
constexpr int32_t kTopNumber = 1 << 30;  // the largest orb a 32-bit number holds
// Far beyond any round: Infinity starts at 99999 and a shot wins a few laps at most.
constexpr double kMaxLaps = 1e9;

// Accepts 1, 2, 64 and so on up to the top number; 0, 6 and -4 fail. The lower bound comes first
// because the most negative 64-bit value, seen as unsigned, also has a single bit.
bool IsOrbNumber(int64_t n) {
    return n >= 1 && n <= kTopNumber && std::has_single_bit(uint64_t(n));
}

// Base-two logarithm of an orb number: 64 is seven bits wide, giving 6. Both 1 and the empty
// slot's 0 give 0.
int Exponent(int32_t n) {
    return n <= 0 ? 0 : std::bit_width(uint32_t(n)) - 1;
}

// Each getter sets error and returns false on a missing key or a wrong type or range.
struct Reader {
    // Both members are references, so a Reader must not outlive the document or the error string
    // it was built with.
    const json& doc;
    std::string& error;

    // The returned pointer leads into `doc`. A key holding JSON null counts as present and is left
    // to the caller's type check.
    const json* Field(const char* key) {
        const auto it = doc.find(key);
        if (it == doc.end()) {
            error = std::string("\"") + key + "\" is missing";
            return nullptr;
        }
        return &*it;
    }
    // On failure `out` keeps its old value. The bounds passed in must lie within 32 bits, since
    // the accepted value is narrowed at the end. A number written as 3.0 is refused, as it is not
    // stored as an integer.
    bool Int(const char* key, int64_t lo, int64_t hi, int32_t& out) {
        const json* v = Field(key);
        if (!v) return false;
        if (!v->is_number_integer()) {
            error = std::string("\"") + key + "\" must be a whole number";
            return false;
        }
        // Unsigned values above the signed range compare through their own type.
        const bool big = v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(hi);
        // Reading a huge unsigned value as signed would change it, 18446744073709551615 becoming
        // -1, so hi + 1 stands in for it.
        const int64_t n = big ? hi + 1 : v->get<int64_t>();
        if (big || n < lo || n > hi) {
            error = std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " +
                    std::to_string(hi);
            return false;
        }
        out = int32_t(n);
        return true;
    }
    // Whole numbers are accepted too, so 12 is as good as 12.0.
    bool Real(const char* key, double lo, double hi, double& out) {
        const json* v = Field(key);
        if (!v) return false;
        if (!v->is_number()) {
            error = std::string("\"") + key + "\" must be a number";
            return false;
        }
        const double d = v->get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) {
            error = std::string("\"") + key + "\" is out of range";
            return false;
        }
        out = d;
        return true;
    }
    // The range check stores the number before the power-of-two check runs, so a false return can
    // leave `out` changed, for example to 6.
    bool Orb(const char* key, int32_t& out) {
        if (!Int(key, 1, kTopNumber, out)) return false;
        if (!IsOrbNumber(out)) {
            error = std::string("\"") + key + "\" is not a power of two";
            return false;
        }
        return true;
    }
};

}  // namespace

int32_t KeptRound::TopNumber() const {
    int32_t top = std::max(orb, preview);
    for (int32_t n : slots) top = std::max(top, n);
    return top;
}

int KeptRound::OrbCount() const {
    return int(std::count_if(slots.begin(), slots.end(), [](int32_t n) { return n > 0; }));
}

std::string KeptRound::ToJson() const {
    // The ordered type keeps keys in the order they are added, which fixes the layout of the file.
    nlohmann::ordered_json j;
    j["format"] = kFormat;
    j["version"] = kVersion;
    j["mode"] = infinity ? "Infinity" : "Classic";
    j["level"] = level;
    nlohmann::ordered_json rings = nlohmann::ordered_json::array();
    // `at` runs on across the rings while `i` restarts: ring 0 takes slot 0, ring 1 slots 1 to 6
    // and ring 2 slots 7 to 18. Parse fills the array in the same order.
    for (int ring = 0, at = 0; ring < 3; ++ring) {
        nlohmann::ordered_json r = nlohmann::ordered_json::array();
        for (int i = 0; i < (ring == 0 ? 1 : 6 * ring); ++i) r.push_back(slots[size_t(at++)]);
        rings.push_back(std::move(r));
    }
    j["slots"] = std::move(rings);
    j["laps"] = laps;  // written with as many digits as it takes to read back the same double
    j["angle"] = angle;
    j["lapsShown"] = lapsShown;
    j["orb"] = orb;
    j["preview"] = preview;
    j["score"] = score;
    j["combo"] = combo;
    j["comboFill"] = comboFill;
    j["maxNumber"] = maxNumber;
    j["previousNumber"] = previousNumber;
    j["random"] = random;
    // With no replay the key is left out, and Parse then leaves the string empty, so the round
    // still reads back equal.
    if (!replay.empty()) j["replay"] = replay;
    return j.dump(2) + "\n";
}

std::optional<KeptRound> KeptRound::Parse(const std::vector<uint8_t>& bytes, std::string* error) {
    std::string scratch;
    // Gives every check a string to write to, even when the caller passed null.
    std::string& err = error ? *error : scratch;
    auto parsed = eng::ParseJson({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &err);
    if (!parsed) return std::nullopt;
    const json doc = std::move(*parsed);
    try {
        // The object test must come first because `value` throws on other types. A missing format
        // yields null, which differs from the expected name and is refused likewise.
        if (!doc.is_object() || doc.value("format", json()) != kFormat) {
            err = "not a kept round of this game";
            return std::nullopt;
        }
        Reader r{doc, err};
        int32_t version = 0;
        if (!r.Int("version", 0, std::numeric_limits<int32_t>::max(), version)) return std::nullopt;
        // Tested before the other fields, so a file of another version is reported as that and not
        // as having a missing or wrong field.
        if (version != kVersion) {
            err = "version " + std::to_string(version) + " is not one this game reads";
            return std::nullopt;
        }
        KeptRound k;
        const json* mode = r.Field("mode");
        if (!mode) return std::nullopt;
        // A mode that is not a string compares unequal to both names, so it needs no type check of
        // its own.
        if (*mode != "Classic" && *mode != "Infinity") {
            err = "\"mode\" must be \"Classic\" or \"Infinity\"";
            return std::nullopt;
        }
        k.infinity = *mode == "Infinity";
        const json* slots = r.Field("slots");
        if (!slots) return std::nullopt;
        if (!slots->is_array() || slots->size() != 3) {
            err = "\"slots\" must be three rings";
            return std::nullopt;
        }
        size_t at = 0;
        for (size_t ring = 0; ring < 3; ++ring) {
            const json& list = (*slots)[ring];
            const size_t count = ring == 0 ? 1 : 6 * ring;
            if (!list.is_array() || list.size() != count) {
                err = "ring " + std::to_string(ring) + " of \"slots\" must hold " +
                      std::to_string(count) + " slots";
                return std::nullopt;
            }
            for (const json& n : list) {
                const bool empty = n.is_number_integer() && n == 0;
                // 0 and 8 pass; 6, -2 and 8.0 do not. What passes is at most 2^30, so the
                // narrowing below loses nothing.
                if (!empty && !(n.is_number_integer() && IsOrbNumber(n.get<int64_t>()) &&
                                !(n.is_number_unsigned() && n.get<uint64_t>() > kTopNumber))) {
                    err = "a slot holds " + eng::Log::Safe(n.dump(), 40) +
                          ", which is neither 0 nor a power of two";
                    return std::nullopt;
                }
                k.slots[at++] = empty ? 0 : n.get<int32_t>();
            }
        }
        if (k.OrbCount() == kSlots) {
            err = "the board is full, so the round was over";
            return std::nullopt;
        }
        constexpr int64_t kI32 = std::numeric_limits<int32_t>::max();
        double angle = 0, fill = 0;
        // The chain stops at the first getter that fails, so the error names that field. The angle
        // and the fill go through doubles because Real reads doubles; they are narrowed once
        // accepted.
        if (!r.Int("level", 0, kI32, k.level) || !r.Real("laps", 0, kMaxLaps, k.laps) ||
            !r.Real("angle", 0, 360, angle) || !r.Int("lapsShown", 0, kI32, k.lapsShown) ||
            !r.Orb("orb", k.orb) || !r.Orb("preview", k.preview) ||
            !r.Int("score", 0, kI32, k.score) || !r.Int("combo", 1, kI32, k.combo) ||
            !r.Real("comboFill", 0, 1, fill) || !r.Int("maxNumber", 2, 30, k.maxNumber) ||
            !r.Int("previousNumber", 0, kTopNumber, k.previousNumber))
            return std::nullopt;
        if (k.laps <= 0) {
            err = "no laps are left, so the round was over";
            return std::nullopt;
        }
        k.angle = float(angle);
        k.comboFill = float(fill);
        // The launcher's angle follows its laps; a mismatch is a file edited by hand.
        const float expected = float(360.0 * (k.laps - std::trunc(k.laps)));
        if (std::fabs(k.angle - expected) > 0.01f) {
            err = "\"angle\" does not match \"laps\"";
            return std::nullopt;
        }
        // With 12.25 laps, 12 or fewer may be shown, but not 13. The earlier limit on laps keeps
        // this cast in range.
        if (k.lapsShown > int64_t(std::trunc(k.laps))) {
            err = "\"lapsShown\" is more than \"laps\"";
            return std::nullopt;
        }
        // Read with Int and not Orb because 0 is allowed here.
        if (k.previousNumber != 0 && !IsOrbNumber(k.previousNumber)) {
            err = "\"previousNumber\" is not a power of two";
            return std::nullopt;
        }
        // Compares exponents, not numbers: a 64 in play needs a `maxNumber` of at least 6. Slots,
        // launcher and preview count; `previousNumber` does not.
        if (Exponent(k.TopNumber()) > k.maxNumber) {
            err = "\"maxNumber\" is below a number in play";
            return std::nullopt;
        }
        const json* random = r.Field("random");
        if (!random) return std::nullopt;
        if (!random->is_string()) {
            err = "\"random\" must be a string";
            return std::nullopt;
        }
        k.random = random->get<std::string>();
        if (!eng::Random::IsState(k.random)) {
            err = "\"random\" is not a state of the random source";
            return std::nullopt;
        }
        // A replay that is not one costs the replay, never the round: it goes on without.
        if (const auto it = doc.find("replay"); it != doc.end() && it->is_string()) {
            const std::string& text = it->get_ref<const std::string&>();
            constexpr size_t kMaxText = 64 * 1024;
            if (text.size() <= kMaxText &&
                text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                       "0123456789-_") == std::string::npos)
                k.replay = text;
        }
        return k;
    } catch (const std::exception& e) {
        // Any type or range surprise the checks above missed.
        err = std::string("unexpected content (") + e.what() + ")";
        return std::nullopt;
    }
}
