/*
 * Holds the player's choices in memory and mirrors them in one small JSON file. Load names that
 * file and fills the values through Parse; before Load, or after Reset, there is no path and
 * changes stay in memory. Each setter copies the current values, alters one and hands the whole
 * set to Store, which writes the text from Serialize and then fires the event. A file that cannot
 * be read is moved aside, and if that fails too, a flag keeps Store from writing over it.
 */
#include "progress/Preferences.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace {

using nlohmann::json;

constexpr size_t kMaxBytes = 64 * 1024;
constexpr int kMinSide = 100, kMaxSide = 16384, kMaxOffset = 100000;

const char* kStandard = "standard";
const char* kColourBlind = "colour-blind";

// Throws std::runtime_error naming what is wrong.
void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A missing key gives the fallback, so a file without it still loads, while a key of another type,
// such as 1 or "true", throws.
bool Flag(const json& doc, const char* key, bool fallback) {
    const auto it = doc.find(key);
    if (it == doc.end()) return fallback;
    if (!it->is_boolean()) Fail(std::string("\"") + key + "\" is not true or false");
    return it->get<bool>();
}

// Out of range is clamped into it: a window the screen could not show must not cost the
// player's other choices.
std::optional<int> Whole(const json& obj, const char* key, int lo, int hi) {
    const auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    // 800.0 is refused too, since the library holds it as a floating-point number.
    if (!it->is_number_integer()) Fail(std::string("\"") + key + "\" is not a whole number");
    // A huge number must not wrap into range.
    const bool huge = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(hi);
    // Read straight as int64_t, 18446744073709551615 would come out as -1 and be clamped to lo;
    // taken as hi instead, such a width becomes 16384.
    const int64_t v = huge ? int64_t(hi) : it->get<int64_t>();
    return int(std::clamp<int64_t>(v, lo, hi));
}

Preferences::Window Clamped(Preferences::Window w) {
    // A size of zero or less drops the place and the fullscreen flag with it. Otherwise each side
    // is clamped by itself: 50 by 20000 becomes 100 by 16384.
    if (w.width <= 0 || w.height <= 0) return {};  // never saved
    w.width = std::clamp(w.width, kMinSide, kMaxSide);
    w.height = std::clamp(w.height, kMinSide, kMaxSide);
    if (w.x) w.x = std::clamp(*w.x, -kMaxOffset, kMaxOffset);
    if (w.y) w.y = std::clamp(*w.y, -kMaxOffset, kMaxOffset);
    return w;
}

std::string Quoted(const std::string& path) {
    return eng::Log::Quote(path, 4096);
}

}  // namespace

Preferences& Preferences::Get() {
    static Preferences p;
    return p;
}

std::string Preferences::Serialize(const Values& v) {
    json w = {{"width", v.window.width},
              {"height", v.window.height},
              {"fullscreen", v.window.fullscreen}};
    if (v.window.x) w["x"] = *v.window.x;
    if (v.window.y) w["y"] = *v.window.y;
    json doc = {{"palette", v.colourBlind ? kColourBlind : kStandard},
                {"reducedMotion", v.reducedMotion}};
    // A width of 0 means no window was saved. Written out, it would read back clamped to 100, so
    // the entry is left out altogether.
    if (v.window.width > 0) doc["window"] = w;
    return doc.dump(2) + "\n";
}

std::optional<Preferences::Values> Preferences::Parse(const std::string& text, std::string* error,
                                                      std::string* windowIgnored) {
    // A fault found in here is thrown and turned into nullopt with its message below, so callers
    // never see half-filled values.
    try {
        std::string jsonError;
        const auto parsed = eng::ParseJson(text, &jsonError);
        if (!parsed) Fail(jsonError);
        const json& doc = *parsed;
        if (!doc.is_object()) Fail("not a JSON object");
        Values v;
        if (const auto p = doc.find("palette"); p != doc.end()) {
            if (!p->is_string()) Fail("\"palette\" is not text");
            const std::string name = p->get<std::string>();
            if (name != kStandard && name != kColourBlind)
                Fail("\"palette\" is " + eng::Log::Quote(name, 40) + ", not \"" + kStandard +
                     "\" or \"" + kColourBlind + "\"");
            v.colourBlind = name == kColourBlind;
        }
        v.reducedMotion = Flag(doc, "reducedMotion", false);
        if (const auto w = doc.find("window"); w != doc.end()) {
            // Only where the window was: a damaged one opens where a first start would.
            try {
                if (!w->is_object()) Fail("\"window\" is not an object");
                const auto width = Whole(*w, "width", kMinSide, kMaxSide);
                const auto height = Whole(*w, "height", kMinSide, kMaxSide);
                if (!width || !height) Fail("\"window\" lacks its width or height");
                v.window.width = *width;
                v.window.height = *height;
                v.window.x = Whole(*w, "x", -kMaxOffset, kMaxOffset);
                v.window.y = Whole(*w, "y", -kMaxOffset, kMaxOffset);
                v.window.fullscreen = Flag(*w, "fullscreen", false);
            } catch (const std::exception& e) {
                // The size may already be set when x or y turns out bad, so everything goes back
                // to the defaults: 800 by 600 with text for x keeps none of it.
                v.window = {};
                if (windowIgnored) *windowIgnored = e.what();
            }
        }
        return v;
    } catch (const json::exception& e) {
        // parse_error, out_of_range (1e400), type_error: the library's own words.
        if (error) *error = e.what();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

void Preferences::Load(const std::string& path) {
    // Set before the file is looked for, so a first start without one still has a place to save
    // to.
    _path = path;
    _handsOff = false;
    _values = {};
    eng::files::RemoveStaleTemporaries(path);
    if (!eng::files::Exists(path)) return;
    std::string error;
    std::string windowIgnored;
    // A failed read and a failed parse both fall through to the move aside below; only a parsed
    // file returns from here.
    if (const auto bytes = eng::files::ReadFile(path, &error, kMaxBytes))
        if (auto v = Parse(std::string(bytes->begin(), bytes->end()), &error, &windowIgnored)) {
            _values = *v;
            if (!windowIgnored.empty())
                eng::Log::Line("Preferences file " + Quoted(path) + ": the window's place (" +
                               eng::Log::Quote(windowIgnored) +
                               ") is left out; the other choices are kept");
            return;
        }
    // The player's file is never thrown away: the first free path.corrupt-N keeps it.
    int n = 1;
    while (eng::files::Exists(path + ".corrupt-" + std::to_string(n))) ++n;
    std::string asideError;
    // With .corrupt-1 and .corrupt-2 already there, n is 3 here.
    const std::string aside =
        eng::files::MoveAside(path, ".corrupt-" + std::to_string(n), &asideError);
    if (aside.empty()) {
        // From here until the next Load or Reset, Store changes memory only; a write would replace
        // the file that could not be moved.
        _handsOff = true;
        eng::Log::Line("Preferences file " + Quoted(path) + " cannot be read (" +
                       eng::Log::Quote(error) + ") nor moved aside (" + asideError +
                       "); left it where it is and using the defaults, which are not saved");
        return;
    }
    eng::Log::Line("Preferences file " + Quoted(path) + " cannot be read (" +
                   eng::Log::Quote(error) + "); kept it as " + Quoted(aside) +
                   " and using the defaults");
}

void Preferences::Reset() {
    _values = {};
    _path.clear();
    _handsOff = false;
}

void Preferences::colourBlind(bool v) {
    Values next = _values;
    next.colourBlind = v;
    Store(next);
}

void Preferences::reducedMotion(bool v) {
    Values next = _values;
    next.reducedMotion = v;
    Store(next);
}

void Preferences::window(const Window& w) {
    Values next = _values;
    // Never a value the next start would have to clamp: what is written reads back as it is.
    next.window = Clamped(w);
    Store(next);
}

void Preferences::Store(const Values& v) {
    // Setting a value it already has neither writes the file nor fires the event.
    if (v == _values) return;
    // Memory changes first and the event comes last, so listeners read the new values whether or
    // not the write worked.
    _values = v;
    if (!_path.empty() && !_handsOff) {
        const std::string text = Serialize(v);
        std::string error;
        // A failed write keeps the choice for this run; the next change tries again.
        if (!eng::files::WriteFileAtomic(_path, {text.begin(), text.end()}, &error))
            eng::Log::Line("Preferences not saved to " + Quoted(_path) + ": " + error);
    }
    changed.Invoke();
}
