/*
 * Keeps the player's record in memory as `data` and mirrors it to one file. Setters change the
 * record and end in Save, which writes it whole. Awake loads once, for the first instance only,
 * and Load ends in one of three ways: the record as read, fresh defaults that are also written, or
 * defaults in memory with `_handsOffFile` set. That flag makes Save and Delete leave the file
 * alone from then on.
 */
#include "progress/GameSettings.h"

#include <chrono>
#include <climits>
#include <cstdio>

#include "engine/AppWide.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/SaveQueue.h"

GameSettings* GameSettings::settings = nullptr;
GameSettings::Clock GameSettings::clock;
GameSettings::Writer GameSettings::writer;

namespace {

// "20240501-123456", for the name of a file kept aside.
std::string Stamp(eng::nrbf::DateTimeValue t) {
    const auto c = LocalCivil(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

// Paths come from the command line or the environment.
std::string Quoted(const std::string& path) {
    return eng::Log::Quote(path, PATH_MAX);
}

}  // namespace

// Falls back to tick 0 when the system time has no stored form, so callers get a value in every
// case.
eng::nrbf::DateTimeValue GameSettings::Now() {
    if (clock) return clock();
    if (auto now = eng::nrbf::FromTimePoint(std::chrono::system_clock::now())) return *now;
    return eng::nrbf::DateTimeValue::Make(0, eng::nrbf::DateKind::Local);
}

// Setting the same level returns early and so keeps the experience; a real change stores level and
// zeroed experience in a single write.
void GameSettings::level(int32_t v) {
    if (v == data.level) return;
    data.level = v;
    data.currxp = 0;
    Save();
}

// The date moves only when the day changes. With 900 stored yesterday, a 300 today replaces it and
// stamps today; a 200 later the same day then changes nothing.
void GameSettings::todayshigh(uint32_t v) {
    if (!IsStillToday()) {
        data.lastPlayedDate = Now();
        data.todayshigh = v;
        Save();
    } else if (v > data.todayshigh) {
        data.todayshigh = v;
        Save();
    }
}

void GameSettings::highscore(uint32_t v) {
    // Save counts each call, so comparing the counter at the end shows whether a new best already
    // wrote the record. Count and total are updated before those steps, so any such write includes
    // them.
    const uint64_t savesBefore = _saveCalls;
    data.playcount += 1;
    // Saturate: a wrapped total would make the average plainly wrong.
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    // The test subtracts because the sum itself could wrap before being compared: with a total 5
    // below the maximum and v = 10, 10 > 5 gives the maximum.
    data.totalscore = v > kMax - data.totalscore ? kMax : data.totalscore + v;
    todayshigh(v);
    if (v > data.highscore) {
        data.highscore = v;
        Save();
    }
    // The round's count and total must not wait for some later save.
    if (_saveCalls == savesBefore) Save();
}

bool GameSettings::Save() {
    // Counted before the hands-off test, so a refused save still counts as an attempt.
    ++_saveCalls;
    if (_handsOffFile) return false;
    const std::string path = FilePath();
    std::string error;
    bool ok = eng::files::MakeDirs(eng::Paths::DataDir());
    if (!ok) error = "cannot create the folder " + Quoted(eng::Paths::DataDir());
    if (ok) {
        const auto bytes = data.Serialize();
        // The path is captured by value because the queue may call this after Save has returned.
        auto failed = [path](const std::string& why) {
            eng::Log::Warn("Could not save settings to " + Quoted(path) + " (" + why +
                           "); progress is kept until the next save");
        };
        if (writer) {
            ok = writer(path, bytes, &error);
        } else {
            // On the save worker when it runs, which logs a failure itself.
            return eng::files::SaveQueue::Instance().Write(path, bytes, nullptr, failed);
        }
    }
    // Reached only after a folder failure or a call to `writer`; the queued write has returned
    // above and reports through `failed`.
    if (!ok)
        eng::Log::Warn("Could not save settings to " + Quoted(path) + " (" + error +
                       "); progress is kept until the next save");
    return ok;
}

void GameSettings::Load() {
    const std::string path = FilePath();
    eng::files::RemoveStaleTemporaries(path);
    if (!eng::files::Exists(path)) {
        Reset();
        return;
    }
    std::string error;
    size_t bytesAfter = 0;
    // Reading and parsing share `error`, so a failure of either falls through to the same
    // set-aside steps with its reason.
    if (auto bytes = eng::files::ReadFile(path, &error))
        if (auto read = GameData::Parse(*bytes, &error, &bytesAfter)) {
            data = *read;
            if (bytesAfter > 0)
                eng::Log::Warn("Settings file " + Quoted(path) + " has " +
                               std::to_string(bytesAfter) +
                               " byte(s) after its record; read the record and left the file as "
                               "it is until the next save");
            return;
        }
    // Never throw the player's bytes away: keep them beside the new file.
    std::string asideError;
    const std::string aside = eng::files::MoveAside(path, ".corrupt-" + Stamp(Now()), &asideError);
    if (aside.empty()) {
        _handsOffFile = true;
        eng::Log::Warn("Settings file " + Quoted(path) + " cannot be read (" + error +
                       ") nor moved aside (" + asideError +
                       "); left it untouched where it is and playing on from defaults, "
                       "which are not saved");
        data = GameData::Default(Now());
        return;
    }
    eng::Log::Warn("Settings file " + Quoted(path) + " cannot be read (" + error +
                   "); kept it as " + Quoted(aside) + " and started from defaults");
    // The unreadable file has already been moved, so the Delete inside Reset cannot remove it.
    Reset();
}

void GameSettings::Reset() {
    Delete();
    data = GameData::Default(Now());
    Save();
}

void GameSettings::Delete() {
    const std::string path = FilePath();
    if (!_handsOffFile && eng::files::Exists(path)) eng::files::Remove(path);
}

std::string GameSettings::FilePath() {
    return eng::files::Join(eng::Paths::DataDir(), "settings.dat");
}

void GameSettings::Awake() {
    if (!eng::KeepFirstInstance(settings, this)) return;
    _maxNumber = 2;
    Load();
}

void GameSettings::OnDestroy() {
    // A duplicate that is destroyed must not clear the pointer to the instance in use.
    if (settings == this) settings = nullptr;
}
