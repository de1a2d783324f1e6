#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/nrbf/Nrbf.h"

// The player's stored switches and progress: the one record of "settings.dat".
struct GameData {
    bool sound = true;
    bool music = true;
    int32_t level = 0;
    uint32_t highscore = 0;
    uint32_t playcount = 0;
    uint32_t todayshigh = 0;
    uint32_t totalscore = 0;
    uint32_t currscore = 0;  // kept for the file; nothing uses it
    int32_t currxp = 0;
    bool video = false;
    // Local wall-clock time at which the day of todayshigh began.
    eng::nrbf::DateTimeValue lastPlayedDate;

    // A fresh record; lastPlayedDate is the local time now.
    static GameData Default(eng::nrbf::DateTimeValue now);

    // totalscore / playcount rounded down; 0 before any round.
    uint32_t average() const { return playcount == 0 ? 0 : totalscore / playcount; }
    // Same local calendar date as now; the time of day does not count.
    bool IsStillToday(eng::nrbf::DateTimeValue now) const;

    // The file's stream: class "GameData", the eleven members in order.
    std::vector<uint8_t> Serialize() const;
    // Any library name, any member order, unknown members ignored; every one of the
    // eleven must be there with its type. nullopt with error set otherwise. As the
    // format's own reader does, it stops after the record (bytesAfter, if given, says how
    // many followed) and takes any non-zero Boolean as true.
    static std::optional<GameData> Parse(const std::vector<uint8_t>& bytes, std::string* error,
                                         size_t* bytesAfter = nullptr);

    friend bool operator==(const GameData&, const GameData&) = default;
};

// The library name recorded for our own types in the stream.
inline constexpr const char* kGameDataLibrary =
    "RingMerge, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// Local calendar date and time of a stored DateTime (Utc converted to local).
eng::nrbf::CivilTime LocalCivil(eng::nrbf::DateTimeValue v);
// "2024-05-01T12:34:56", local time.
std::string LocalIso8601(eng::nrbf::DateTimeValue v);
