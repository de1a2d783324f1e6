/*
 * Reads a scenario file, runs it in the engine and prints the outcome as JSON. ReadPlan checks the
 * whole file into a Plan before anything is built, so a bad file changes nothing. RunScenario then
 * switches to a temporary data folder, seeds the random numbers and either hands a whole round to
 * RunRound or sets up a single board, fires or places one orb and steps for the given time.
 * Callbacks collect merges, score and combo calls during those steps. The board text helpers and
 * PutOrb also serve callers outside this path.
 */
#include "app/Scenario.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <system_error>

#include "app/GameArt.h"
#include "app/RoundScenario.h"
#include "board/GameLevel.h"
#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "play/CircleColor.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"
#include "progress/GameSettings.h"
#include "progress/ScorePanel.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Exactly representable in binary, being a power of two. The default duration of 5 s makes 320
// steps. It is also the shortest duration a scenario may ask for, so a run has at least one step.
constexpr double kDt = 1.0 / 64;
// 16777216, the highest number accepted for an orb on the board, in a shot or in a round's list.
// It is 128 times smaller than 2^31, which leaves room for merged numbers and scores to grow in an
// int.
constexpr int kMaxOrb = 1 << 24;
// The byte limit ReadPlan gives to ReadFile. Its error text spells the limit out as 16 MiB, so the
// two have to change together.
constexpr size_t kMaxScenarioBytes = 16u << 20;  // keeps every cascade far from 32-bit overflow

// n & (n - 1) clears the lowest set bit, which leaves zero when there was just one: 8 & 7 is 0,
// while 12 & 11 is 8. Zero would pass that test too, hence the lower bound; 1 counts as a power of
// two.
bool IsOrbNumber(long long n) {
    return n >= 1 && n <= kMaxOrb && (n & (n - 1)) == 0;
}

// Fire uses x and y, Place uses ring and idx. Without a number the orb keeps the one it has when
// it is instantiated from the template.
struct Shot {
    enum class Kind { None, Fire, Place } kind = Kind::None;
    float x = 0, y = 0;
    int ring = 0, idx = 0;
    std::optional<int> number;
};

// When round is set, RunScenario uses it and the seed and ignores the other fields, which then
// still hold their defaults.
struct Plan {
    std::optional<RoundPlan> round;
    BoardNumbers board;
    Shot shot;
    std::optional<int> maxNumber;
    std::optional<int> combo;
    std::optional<uint64_t> seed;
    double duration = 5;
};

// A key from the file in an error line: in double quotes as our own names are, unless it
// holds what a terminal line must not show raw; then escaped, in single quotes.
std::string OutsideName(const std::string& key) {
    const std::string safe = eng::Log::Safe(key);
    return safe == key ? "\"" + key + "\"" : safe;
}

// Reads the fields of one JSON object, naming every problem by its key.
class Fields {
  public:
    // Holds a reference to the object and a pointer to the caller's error string, so both must
    // outlive it. The prefix goes in front of key names in messages: with "round." the key level
    // is reported as "round.level".
    Fields(const json& obj, std::string prefix, std::string* error)
        : obj_(obj), prefix_(std::move(prefix)), error_(error) {}

    bool Only(std::initializer_list<const char*> keys) {
        // A json object iterates in sorted key order, so of several unknown keys the
        // alphabetically first is the one reported.
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) return Fail("unknown key " + OutsideName(prefix_ + it.key()));
        }
        return true;
    }
    bool Has(const char* key) const { return obj_.contains(key); }
    // An absent key is a success that leaves out untouched; callers that need the key ask Required
    // as well. A value such as 5.0 is refused, since the parser stores it as a float.
    bool Int(const char* key, long long lo, long long hi, std::optional<long long>& out) {
        if (!Has(key)) return true;
        const json& v = obj_.at(key);
        if (!v.is_number_integer()) return Fail(Name(key) + " must be a whole number");
        // A huge unsigned value would turn negative in the cast: 18446744073709551615 becomes -1
        // and would be judged by the wrong number. It is replaced by hi + 1 so that the range
        // check below refuses it. The largest hi in use is 2^62, so adding one cannot overflow.
        const long long n = v.is_number_unsigned() && v.get<unsigned long long>() > (1ull << 62)
                                ? hi + 1
                                : v.get<long long>();
        if (n < lo || n > hi)
            return Fail(Name(key) + " must be between " + std::to_string(lo) + " and " +
                        std::to_string(hi));
        out = n;
        return true;
    }
    bool Number(const char* key, double lo, double hi, std::optional<double>& out) {
        if (!Has(key)) return true;
        const json& v = obj_.at(key);
        if (!v.is_number()) return Fail(Name(key) + " must be a number");
        const double d = v.get<double>();
        // Written as a negated "inside" test so that a NaN, for which both comparisons are false,
        // is refused too.
        if (!(d >= lo && d <= hi)) {
            std::ostringstream s;
            s << Name(key) << " must be between " << lo << " and " << hi;
            return Fail(s.str());
        }
        out = d;
        return true;
    }
    bool Required(const char* key) {
        return Has(key) ? true : Fail("missing key \"" + prefix_ + key + "\"");
    }
    // Returns false so that a caller can report and leave in one statement. Each call replaces the
    // text, so a reader must stop at its first failure for the message to name it.
    bool Fail(const std::string& msg) {
        *error_ = msg;
        return false;
    }
    std::string Name(const char* key) const { return "\"" + prefix_ + key + "\""; }

  private:
    const json& obj_;
    std::string prefix_;
    std::string* error_;
};

bool ReadOrbNumber(Fields& f, const char* key, std::optional<int>& out) {
    std::optional<long long> n;
    if (!f.Int(key, 1, kMaxOrb, n)) return false;
    // The range was checked first, so 0 is reported as out of range and 12 as not a power of two.
    if (n && !IsOrbNumber(*n))
        return f.Fail(f.Name(key) + " is " + std::to_string(*n) + ", not a power of two");
    if (n) out = int(*n);
    return true;
}

bool ReadShot(const json& j, const char* key, Shot::Kind kind, Shot& shot, std::string* error) {
    Fields top(j, "", error);
    // A missing key leaves shot as it was. That lets ReadPlan call this for "fire" and "place" in
    // turn with the same Shot, having refused files that give both.
    if (!top.Has(key)) return true;
    const json& o = j.at(key);
    if (!o.is_object()) return top.Fail(top.Name(key) + " must be an object");
    Fields f(o, std::string(key) + ".", error);
    shot.kind = kind;
    if (!ReadOrbNumber(f, "number", shot.number)) return false;
    if (kind == Shot::Kind::Fire) {
        if (!f.Only({"x", "y", "number"}) || !f.Required("x") || !f.Required("y")) return false;
        std::optional<double> x, y;
        if (!f.Number("x", -100, 100, x) || !f.Number("y", -100, 100, y)) return false;
        // x and y can be dereferenced because Required has confirmed the keys and Number has
        // filled both values.
        shot.x = float(*x);
        shot.y = float(*y);
        return true;
    }
    if (!f.Only({"ring", "idx", "number"}) || !f.Required("ring") || !f.Required("idx"))
        return false;
    std::optional<long long> ring, idx;
    if (!f.Int("ring", 0, 2, ring)) return false;
    // The upper bound depends on the ring, so ring has to be read and checked against 0 to 2
    // before idx.
    if (!f.Int("idx", 0, GameLevel::CircleCountForArea(int(*ring)) - 1, idx)) return false;
    shot.ring = int(*ring);
    shot.idx = int(*idx);
    return true;
}

bool ReadNumberList(Fields& f, const json& o, const char* key, double lo, double hi, size_t most,
                    std::vector<double>& out) {
    if (!f.Has(key)) return true;
    const json& v = o.at(key);
    if (!v.is_array()) return f.Fail(f.Name(key) + " must be a list of numbers");
    if (v.size() > most)
        return f.Fail(f.Name(key) + " holds more than " + std::to_string(most) + " entries");
    // Entries are appended as they pass, so on failure out may hold the ones before the bad entry;
    // the callers give up the whole plan then. Both bounds are inclusive.
    for (const json& x : v) {
        if (!x.is_number()) return f.Fail(f.Name(key) + " must be a list of numbers");
        const double d = x.get<double>();
        if (!(d >= lo && d <= hi)) {
            std::ostringstream m;
            m << f.Name(key) << " entries must be between " << lo << " and " << hi;
            return f.Fail(m.str());
        }
        out.push_back(d);
    }
    return true;
}

bool ReadRound(const json& j, RoundPlan& round, std::string* error) {
    // The caller has made sure the key exists. Fields that the file leaves out keep the defaults
    // of RoundPlan.
    const json& o = j.at("round");
    if (!o.is_object()) {
        *error = "\"round\" must be an object";
        return false;
    }
    Fields f(o, "round.", error);
    if (!f.Only({"mode", "level", "board", "orbs", "taps", "pauses", "duration", "ads"}))
        return false;
    if (f.Has("ads")) {
        if (!o.at("ads").is_boolean()) return f.Fail("\"round.ads\" must be true or false");
        round.ads = o.at("ads").get<bool>();
    }
    if (f.Has("mode")) {
        const json& m = o.at("mode");
        // Comparing json with a string is false for other types as well, so a number or null ends
        // in the same message as an unknown mode.
        if (m == "Classic")
            round.mode = GameManager::GamePlayMode::Classic;
        else if (m == "Infinity")
            round.mode = GameManager::GamePlayMode::Infinity;
        else
            return f.Fail("\"round.mode\" must be \"Classic\" or \"Infinity\"");
    }
    std::optional<long long> level;
    if (!f.Int("level", 0, 1000000, level)) return false;
    if (level) round.level = int32_t(*level);
    if (f.Has("board")) {
        if (!o.at("board").is_string()) return f.Fail("\"round.board\" must be a string");
        std::string boardError;
        auto board = ParseBoardText(o.at("board").get<std::string>(), &boardError);
        if (!board) return f.Fail("\"round.board\": " + boardError);
        round.board = *board;
    }
    std::vector<double> orbs;
    if (!ReadNumberList(f, o, "orbs", 1, kMaxOrb, 10000, orbs)) return false;
    // The shared list reader yields doubles, so 4.0 is accepted here and 4.5 is caught by floor.
    // Its range check makes the casts below fit.
    for (double n : orbs) {
        if (n != std::floor(n) || !IsOrbNumber((long long)n)) {
            std::ostringstream m;
            m << "\"round.orbs\": " << n << " is not a power of two from 1 to " << kMaxOrb;
            return f.Fail(m.str());
        }
        round.orbs.push_back(int(n));
    }
    if (!ReadNumberList(f, o, "taps", 0, 3600, 100000, round.taps)) return false;
    if (f.Has("pauses")) {
        const json& p = o.at("pauses");
        const char* shape =
            "\"round.pauses\" must be a list of [open, close] pairs with "
            "0 <= open < close <= 3600";
        if (!p.is_array() || p.size() > 1000) return f.Fail(shape);
        for (const json& pair : p) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() ||
                !pair[1].is_number())
                return f.Fail(shape);
            const double a = pair[0].get<double>(), b = pair[1].get<double>();
            if (!(a >= 0 && a < b && b <= 3600)) return f.Fail(shape);
            // RunRound walks the pauses in order without sorting them, as it does for taps.
            // Overlaps are allowed since the second number only sets the length: [1, 10] and [5,
            // 8] pause for 9 s at game time 1 and for 3 s at game time 5.
            if (!round.pauses.empty() && a < round.pauses.back().first)
                return f.Fail("\"round.pauses\" must be in order of their opening");
            round.pauses.push_back({a, b});
        }
    }
    std::optional<double> duration;
    if (!f.Number("duration", kDt, 3600, duration)) return false;
    if (duration) round.duration = *duration;
    return true;
}

// Turns the file into a checked Plan, or returns nothing with the reason in error. The presence of
// "round" chooses between two forms with their own sets of keys, so a top-level "fire" beside
// "round" is an unknown key.
std::optional<Plan> ReadPlan(const std::string& path, std::string* error) {
    const auto bytes = eng::files::ReadFile(path, nullptr, kMaxScenarioBytes);
    if (!bytes) {
        // Finds out afterwards why the read failed. The && !ec matters because file_size returns
        // the largest possible value on an error, which would otherwise pass for a file that is
        // too big.
        std::error_code ec;
        *error = !std::ifstream(path) ? "cannot open the file"
                 : std::filesystem::file_size(path, ec) > kMaxScenarioBytes && !ec
                     ? "the file is larger than 16 MiB"
                     : "cannot read the file";
        return std::nullopt;
    }
    auto parsed =
        eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, error);
    if (!parsed) return std::nullopt;
    const json j = std::move(*parsed);
    if (!j.is_object()) {
        *error = "the top level must be a JSON object";
        return std::nullopt;
    }
    Plan plan;
    Fields f(j, "", error);
    if (f.Has("round")) {
        if (!f.Only({"description", "round", "seed"})) return std::nullopt;
        if (f.Has("description") && !j.at("description").is_string()) {
            f.Fail("\"description\" must be a string");
            return std::nullopt;
        }
        std::optional<long long> seed;
        // 2^62 matches the limit inside Fields::Int, above which unsigned values are not
        // converted.
        if (!f.Int("seed", 0, (1ll << 62), seed)) return std::nullopt;
        if (seed) plan.seed = uint64_t(*seed);
        RoundPlan round;
        if (!ReadRound(j, round, error)) return std::nullopt;
        plan.round = round;
        return plan;
    }
    if (!f.Only(
            {"description", "board", "fire", "place", "maxNumber", "combo", "seed", "duration"}))
        return std::nullopt;
    if (f.Has("description") && !j.at("description").is_string()) {
        f.Fail("\"description\" must be a string");
        return std::nullopt;
    }
    if (!f.Required("board")) return std::nullopt;
    if (!j.at("board").is_string()) {
        f.Fail("\"board\" must be a string");
        return std::nullopt;
    }
    std::string boardError;
    auto board = ParseBoardText(j.at("board").get<std::string>(), &boardError);
    if (!board) {
        f.Fail("\"board\": " + boardError);
        return std::nullopt;
    }
    plan.board = *board;
    if (f.Has("fire") && f.Has("place")) {
        f.Fail("give either \"fire\" or \"place\", not both");
        return std::nullopt;
    }
    if (!ReadShot(j, "fire", Shot::Kind::Fire, plan.shot, error) ||
        !ReadShot(j, "place", Shot::Kind::Place, plan.shot, error))
        return std::nullopt;
    if (plan.shot.kind == Shot::Kind::Place) {
        // The indices fit: ReadShot bounded them by the same slot counts that ParseBoardText
        // demands of each ring. A fired orb needs no such check, as its slot is looked up when the
        // scenario runs.
        const int held = plan.board[size_t(plan.shot.ring)][size_t(plan.shot.idx)];
        if (held != 0) {
            f.Fail("\"place\": ring " + std::to_string(plan.shot.ring) + " slot " +
                   std::to_string(plan.shot.idx) + " already holds " + std::to_string(held));
            return std::nullopt;
        }
    }
    std::optional<long long> maxNumber, combo, seed;
    std::optional<double> duration;
    if (!f.Int("maxNumber", 2, 24, maxNumber) || !f.Int("combo", 1, 1000, combo) ||
        !f.Int("seed", 0, (1ll << 62), seed) || !f.Number("duration", kDt, 600, duration))
        return std::nullopt;
    if (maxNumber) plan.maxNumber = int(*maxNumber);
    if (combo) plan.combo = int(*combo);
    if (seed) plan.seed = uint64_t(*seed);
    if (duration) plan.duration = *duration;
    return plan;
}

// The scenario's own data folder, so that a run never touches the player's settings.
class TempDataDir {
  public:
    // Failure leaves dir_ empty and the data folder unchanged, which the owner must test with
    // made(). The process id goes into the name so that a later run can tell whether the folder's
    // maker is still alive; mkdtemp replaces the six X in place.
    TempDataDir() : previous_(eng::Paths::DataDir()) {
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        RemoveStale(tmp);
        std::string tmpl = (tmp / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (mkdtemp(tmpl.data())) {
            dir_ = tmpl;
            eng::Paths::SetDataDir(dir_);
        }
    }
    bool made() const { return !dir_.empty(); }
    // Puts the previous data folder back before deleting, so the engine's path does not point at a
    // folder being removed. The error_code form keeps remove_all from reporting a failure by an
    // exception out of a destructor.
    ~TempDataDir() {
        eng::Paths::SetDataDir(previous_);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // A copy would delete the same folder a second time and restore the path too early.
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

  private:
    static constexpr const char* kPrefix = "ringmerge-scenario-";
    // Folders of earlier runs that were killed before they could clean up: ours by name and
    // owner, and their process is gone.
    static void RemoveStale(const std::filesystem::path& tmp) {
        std::error_code ec;
        const std::string prefix = kPrefix;
        for (std::filesystem::directory_iterator it(tmp, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = name.substr(prefix.size());
            const size_t dash = rest.find('-');
            // Seven is the dash plus mkdtemp's six characters: "4242-a1B2c3" has 11 characters
            // with the dash at 4, and 11 - 4 = 7. Names of another shape are left alone.
            if (dash == 0 || dash == std::string::npos || rest.size() - dash != 7) continue;
            pid_t pid = 0;
            const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
            if (r.ec != std::errc() || r.ptr != rest.data() + dash || pid <= 0) continue;
            // Signal 0 sends nothing and just tests whether the process exists. Failing with EPERM
            // means it exists under another user, so ESRCH alone counts as gone.
            if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
            struct stat st;
            // lstat looks at the entry itself, so a symbolic link with a fitting name is not taken
            // for a folder.
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            std::error_code rm;
            std::filesystem::remove_all(it->path(), rm);
        }
    }

    std::string previous_;
    std::string dir_;
};

void EnsureAppObjects(eng::Engine& e) {
    eng::Engine::BuildScope scope(e);
    // Adds just what is absent, so an engine that already has a manager or settings keeps them.
    // The single-board form uses this; RunRound builds its own app objects.
    if (!GameManager::instance) {
        eng::GameObject* app = e.CreateObject("GameManager");
        auto* gm = app->AddComponent<GameManager>();
        app->AddComponent<SoundManager>();
        gm->sprites = MakeOrbSprites();
    } else if (GameManager::instance->sprites.empty()) {
        GameManager::instance->sprites = MakeOrbSprites();
    }
    if (!GameSettings::settings) e.CreateObject("GameSettings")->AddComponent<GameSettings>();
}

ordered_json SlotJson(const CircleColor* orb) {
    // The slot is found through the orb's parent object. An orb without a parent, or whose parent
    // is no Circle, gives null.
    const eng::GameObject* p = orb ? orb->gameObject().parent() : nullptr;
    const Circle* c = p ? p->GetComponent<Circle>() : nullptr;
    if (!c) return nullptr;
    return ordered_json{{"ring", c->row}, {"idx", c->idx}};
}

}  // namespace

std::optional<BoardNumbers> ParseBoardText(const std::string& text, std::string* error) {
    std::vector<std::string> rings;
    std::string part;
    for (char ch : text) {
        if (ch == '|') {
            rings.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    // The last ring has no bar after it and is added here. Text without bars therefore counts as
    // one ring, and "a|b|" as three, the last one empty.
    rings.push_back(part);
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return std::nullopt;
    };
    if (rings.size() != 3)
        return fail("needs 3 rings separated by '|', found " + std::to_string(rings.size()));
    BoardNumbers out;
    for (size_t r = 0; r < rings.size(); ++r) {
        std::istringstream in(rings[r]);
        std::vector<int> ring;
        std::string tok;
        while (in >> tok) {
            // The ring's size before the push is the index of the current token, so messages count
            // slots from 0.
            const std::string where =
                "ring " + std::to_string(r) + " slot " + std::to_string(ring.size());
            if (tok == ".") {
                ring.push_back(0);
                continue;
            }
            long long n = 0;
            const auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), n);
            // from_chars stops at the first character that does not fit, so "8x" is caught by the
            // end test, and a number too long for long long by ec. It accepts a minus sign, hence
            // the check that gives "-8" this message. "0" gets past here and fails the
            // power-of-two test: an empty slot is written as a dot.
            if (ec != std::errc() || end != tok.data() + tok.size() || tok[0] == '-' ||
                tok[0] == '+')
                return fail(where + ": " + OutsideName(tok) + " is neither a number nor '.'");
            if (!IsOrbNumber(n))
                return fail(where + ": " + tok + " is not a power of two from 1 to " +
                            std::to_string(kMaxOrb));
            ring.push_back(int(n));
        }
        if (ring.size() != size_t(GameLevel::CircleCountForArea(int(r))))
            return fail("ring " + std::to_string(r) + " has " + std::to_string(ring.size()) +
                        " slots, expected " +
                        std::to_string(GameLevel::CircleCountForArea(int(r))));
        out.push_back(std::move(ring));
    }
    return out;
}

// Writes the notation that ParseBoardText reads, for example "2 . 4 | . 8 | .". A slot that is
// missing or reports a negative child number becomes a dot.
std::string BoardText(const GameLevel& level) {
    std::string s;
    for (size_t r = 0; r < level.circleList.size(); ++r) {
        if (r > 0) s += " | ";
        bool first = true;
        for (const auto& c : level.circleList[r]) {
            if (!first) s += ' ';
            first = false;
            const int n = c ? c->GetChildNumber() : -1;
            s += n < 0 ? std::string(".") : std::to_string(n);
        }
    }
    return s;
}

CircleColor* PutOrb(const BoardScene& scene, int ring, int idx, int number) {
    if (!scene.level || ring < 0 || size_t(ring) >= scene.level->circleList.size()) return nullptr;
    const CircleRing& r = scene.level->circleList[size_t(ring)];
    if (idx < 0 || size_t(idx) >= r.size() || !r[size_t(idx)]) return nullptr;
    Circle* slot = r[size_t(idx)].Get();
    // An occupied slot is refused before anything is instantiated, so its orb stays and no stray
    // object is made.
    if (slot->hasChild()) return nullptr;
    eng::Engine& e = slot->gameObject().engine();
    eng::GameObject* o = e.Instantiate(scene.orbTemplate, slot->gameObject().position(), 0);
    CircleColor* orb = o ? o->GetComponent<CircleColor>() : nullptr;
    if (!orb) return nullptr;
    // The number is set before the slot takes the orb, so AddChild receives it with its final
    // value. TryMerge is not called here; the place shot in RunScenario calls it itself.
    orb->number(number);
    slot->AddChild(orb);
    return orb;
}

// Zeros are skipped, and so are slots that PutOrb refuses, without a report. Orbs already on the
// board therefore stay where they are.
void FillBoard(const BoardScene& scene, const BoardNumbers& numbers) {
    for (size_t r = 0; r < numbers.size(); ++r)
        for (size_t i = 0; i < numbers[r].size(); ++i)
            if (numbers[r][i] > 0) PutOrb(scene, int(r), int(i), numbers[r][i]);
}

bool ReadScenario(const std::string& path, std::string* error) {
    // Runs the same checks as RunScenario but builds no objects and makes no data folder.
    return ReadPlan(path, error).has_value();
}

// Returns 2 when the scenario cannot be read, 1 when there is no temporary folder and 0 when it
// ran. In the single-board form afterStep gets the engine's own game time, not the time since the
// shot.
int RunScenario(eng::Engine& engine, const std::string& path, std::ostream& out, std::ostream& err,
                const std::function<void(double gameTime)>& afterStep) {
    std::string error;
    const std::optional<Plan> plan = ReadPlan(path, &error);
    if (!plan) {
        err << "scenario " << eng::Log::Safe(path, PATH_MAX) << ": " << error << "\n";
        return 2;
    }

    // Made before the settings object is created below, and alive until return, so it also covers
    // the whole of RunRound.
    TempDataDir dataDir;
    if (!dataDir.made()) {
        err << "scenario " << eng::Log::Safe(path, PATH_MAX)
            << ": cannot make a temporary data folder\n";
        return 1;
    }
    // Seeding comes before any object is built, so random draws made while building repeat from
    // run to run as well.
    if (plan->seed) eng::Random::Seed(*plan->seed);
    if (plan->round) return RunRound(engine, *plan->round, out, afterStep);
    EnsureAppObjects(engine);
    const BoardScene scene = BuildBoardScene(engine);
    engine.Step(0);  // the before-first-frame calls build the board
    ShowBoardNow(scene);
    FillBoard(scene, plan->board);
    if (plan->maxNumber) GameSettings::settings->maxNumber(*plan->maxNumber);
    if (plan->combo) scene.scorePanel->combo(*plan->combo);

    const double t0 = engine.time.time;
    ordered_json merges = ordered_json::array();
    ordered_json scoreCalls = ordered_json::array();
    ordered_json comboCalls = ordered_json::array();
    const eng::ObjectRef owner = scene.gamePlay->ref();
    // Refs are kept for the clean-up after the steps, where Get is tested for null in case the
    // launcher or the panel has gone by then.
    const eng::Ref<GamePlay> playRef = scene.play;
    const eng::Ref<ScorePanel> panelRef = scene.scorePanel;
    // The recorders write into this frame's locals: they leave before it ends.
    const auto doubledToken = scene.play->numberDoubled.Subscribe(
        [&](CircleColor* orb, int32_t before) {
            ordered_json m = SlotJson(orb);
            // A merge whose orb sits in no slot is still recorded, just without ring and idx.
            if (m.is_null()) m = ordered_json::object();
            m["before"] = before;
            m["after"] = orb->number();
            m["time"] = engine.time.time - t0;
            merges.push_back(m);
        },
        owner);
    const auto scoreToken = scene.scorePanel->scoreAdded.Subscribe(
        [&](int32_t value, int32_t score) {
            scoreCalls.push_back(
                {{"value", value}, {"score", score}, {"time", engine.time.time - t0}});
        },
        owner);
    const auto comboToken = scene.scorePanel->comboAdded.Subscribe(
        [&](int32_t value, int32_t combo) {
            comboCalls.push_back(
                {{"value", value}, {"combo", combo}, {"time", engine.time.time - t0}});
        },
        owner);

    ordered_json shot = nullptr;
    const Shot& s = plan->shot;
    if (s.kind != Shot::Kind::None) {
        // A fired orb starts at the given point; a placed one starts at the origin and is moved to
        // its slot below.
        eng::GameObject* o = engine.Instantiate(
            scene.orbTemplate,
            {s.kind == Shot::Kind::Fire ? s.x : 0, s.kind == Shot::Kind::Fire ? s.y : 0, 0}, 0);
        CircleColor* orb = o->GetComponent<CircleColor>();
        if (s.number) orb->number(*s.number);
        shot = ordered_json{{"kind", s.kind == Shot::Kind::Fire ? "fire" : "place"},
                            {"number", orb->number()}};
        Circle* target = nullptr;
        // Without a slot under the point, the orb gets no move and "slot" is null in the result. A
        // placed orb skips the flight, so it is put into the slot and asked to merge right here,
        // before the first step.
        if (s.kind == Shot::Kind::Fire) {
            target = scene.level->IntersectingCircleFor(orb);
            if (target) orb->MoveTo(target, {});
        } else {
            target = scene.level->circleList[size_t(s.ring)][size_t(s.idx)].Get();
            o->SetPosition(target->gameObject().position());
            target->AddChild(orb);
            orb->TryMerge();
        }
        shot["slot"] = target ? ordered_json{{"ring", target->row}, {"idx", target->idx}}
                              : ordered_json(nullptr);
    }

    // Rounds up to whole steps: 0.02 s is 1.28 steps and runs 2. Taking off 1e-9 keeps a quotient
    // that lies a hair above a whole number from adding a step.
    const long steps = std::lround(std::ceil(plan->duration / kDt - 1e-9));
    for (long i = 0; i < steps; ++i) {
        engine.Step(kDt);
        if (afterStep) afterStep(engine.time.time);
    }

    // The tokens are given back because the callbacks hold references to this function's locals.
    if (GamePlay* gp = playRef.Get()) gp->numberDoubled.Unsubscribe(doubledToken);
    if (ScorePanel* sp = panelRef.Get()) {
        sp->scoreAdded.Unsubscribe(scoreToken);
        sp->comboAdded.Unsubscribe(comboToken);
    }

    ordered_json result;
    result["shot"] = shot;
    result["merges"] = merges;
    result["scoreCalls"] = scoreCalls;
    result["comboCalls"] = comboCalls;
    result["board"] = BoardText(*scene.level);
    result["score"] = scene.scorePanel->score();
    result["combo"] = scene.scorePanel->combo();
    // Four decimals are kept: 0.12345678 becomes 1234.5678, then 1235, then 0.1235. This keeps the
    // last digits of the float out of the output.
    result["laps"] = std::round(double(scene.pivot->laps()) * 1e4) / 1e4;
    result["maxNumber"] = GameSettings::settings->maxNumber();
    out << result.dump(2) << "\n";
    return 0;
}
