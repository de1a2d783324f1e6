/*
 * Turns the settings record into its binary stream and back, and answers date questions in local
 * time. Serialize writes the members under fixed names; Parse looks them up by name and gives up
 * at the first one that is missing or has the wrong type. Dates pass through LocalTicks, so the
 * day comparison and the text form agree whether the stored value was Utc or local.
 */
#include "progress/GameData.h"

#include <cstdio>

#include "engine/Log.h"

using eng::nrbf::ClassRecord;
using eng::nrbf::DateKind;
using eng::nrbf::DateTimeValue;

namespace {

// A tick is 100 ns, so a day has 86,400 s times 10,000,000 ticks.
constexpr uint64_t kTicksPerDay = 864000000000ull;

// Ticks of the local wall clock: the stored value as is, except Utc, which is converted.
uint64_t LocalTicks(DateTimeValue v) {
    // If either conversion step fails, the stored ticks are used unconverted.
    if (v.Kind() == DateKind::Utc)
        if (auto tp = eng::nrbf::ToTimePoint(v))
            if (auto local = eng::nrbf::FromTimePoint(*tp)) return local->Ticks();
    return v.Ticks();
}

// Copies one member into out, or leaves out untouched and says in error whether the member is
// absent or of another type.
template <class T>
bool Take(const ClassRecord& r, const char* name, T& out, std::string* error) {
    auto v = eng::nrbf::Get<T>(r, name);
    if (!v) {
        if (error)
            *error = r.Find(name) ? std::string("member ") + name + " has the wrong type"
                                  : std::string("member ") + name + " is missing";
        return false;
    }
    out = *v;
    return true;
}

}  // namespace

GameData GameData::Default(DateTimeValue now) {
    GameData d;
    d.lastPlayedDate = now;
    return d;
}

bool GameData::IsStillToday(DateTimeValue now) const {
    // Integer division drops the time of day: 23:59 and 00:01 two minutes later give different day
    // numbers, while 00:01 and 23:59 of one date give the same.
    return LocalTicks(lastPlayedDate) / kTicksPerDay == LocalTicks(now) / kTicksPerDay;
}

std::vector<uint8_t> GameData::Serialize() const {
    ClassRecord r;
    r.className = "GameData";
    r.libraryName = kGameDataLibrary;
    // These names are the keys that Parse looks up, so renaming one makes existing files
    // unreadable.
    r.members = {
        {"sound", sound},
        {"music", music},
        {"level", level},
        {"highscore", highscore},
        {"playcount", playcount},
        {"todayshigh", todayshigh},
        {"totalscore", totalscore},
        {"currscore", currscore},
        {"currxp", currxp},
        {"video", video},
        {"lastPlayedDate", lastPlayedDate},
    };
    return eng::nrbf::Write(r);
}

std::optional<GameData> GameData::Parse(const std::vector<uint8_t>& bytes, std::string* error,
                                        size_t* bytesAfter) {
    auto read = eng::nrbf::Read(bytes, {.stopAtEnd = true, .nonZeroIsTrue = true});
    if (!read.record) {
        if (error) *error = read.error;
        return std::nullopt;
    }
    const ClassRecord& r = *read.record;
    if (r.className != "GameData") {
        if (error) *error = "holds a " + eng::Log::Quote(r.className) + ", not a GameData record";
        return std::nullopt;
    }
    GameData d;
    // The chain stops at the first failure, so error names that member. The values go into a local
    // record, and the caller never gets one that is partly filled.
    if (!Take(r, "sound", d.sound, error) || !Take(r, "music", d.music, error) ||
        !Take(r, "level", d.level, error) || !Take(r, "highscore", d.highscore, error) ||
        !Take(r, "playcount", d.playcount, error) || !Take(r, "todayshigh", d.todayshigh, error) ||
        !Take(r, "totalscore", d.totalscore, error) || !Take(r, "currscore", d.currscore, error) ||
        !Take(r, "currxp", d.currxp, error) || !Take(r, "video", d.video, error) ||
        !Take(r, "lastPlayedDate", d.lastPlayedDate, error))
        return std::nullopt;
    // Kept as local time from here on, which is what we write back.
    d.lastPlayedDate = DateTimeValue::Make(LocalTicks(d.lastPlayedDate), DateKind::Local);
    // Set on success only; a caller that reads it after a failure must have given it a value
    // first.
    if (bytesAfter) *bytesAfter = read.bytesAfterEnd;
    return d;
}

eng::nrbf::CivilTime LocalCivil(DateTimeValue v) {
    return eng::nrbf::TicksToCivil(LocalTicks(v));
}

std::string LocalIso8601(DateTimeValue v) {
    const auto c = LocalCivil(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}
