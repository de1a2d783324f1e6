#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/nrbf/Nrbf.h"
#include "progress/GameData.h"

// The one app-wide store of the player's switches and progress. It owns the record of
// "settings.dat" and writes the whole record back whenever a setter changes it.
class GameSettings : public eng::Component {
  public:
    static GameSettings* settings;

    // The local time now; empty means the system clock. Tests set fixed dates.
    using Clock = std::function<eng::nrbf::DateTimeValue()>;
    static Clock clock;
    // How the file is written; empty means an atomic write. Tests count or fail writes.
    using Writer = std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes,
                                      std::string* error)>;
    static Writer writer;
    static eng::nrbf::DateTimeValue Now();

    GameData data;
    uint32_t currscore = 0;  // the round on screen; never stored

    bool music() const { return data.music; }
    void music(bool v) { StoreIfChanged(data.music, v); }
    bool sound() const { return data.sound; }
    void sound(bool v) { StoreIfChanged(data.sound, v); }
    bool video() const { return data.video; }
    void video(bool v) { StoreIfChanged(data.video, v); }
    uint32_t playcount() const { return data.playcount; }
    void playcount(uint32_t v) { StoreIfChanged(data.playcount, v); }
    int32_t currxp() const { return data.currxp; }
    void currxp(int32_t v) { StoreIfChanged(data.currxp, v); }
    int32_t level() const { return data.level; }
    // A new level starts with no experience.
    void level(int32_t v);
    uint32_t todayshigh() const { return data.todayshigh; }
    // A round on a new day starts the day's best afresh, even when lower.
    void todayshigh(uint32_t v);
    uint32_t highscore() const { return data.highscore; }
    // Records one finished round of score v and always ends with it on disk.
    void highscore(uint32_t v);

    // A hand-edited level can be any int32: these saturate instead of wrapping.
    int32_t xpForLevel() const { return Saturated(int64_t{data.level} * 500 + 200); }
    int32_t laps() const { return Saturated(int64_t{data.level} * 2 + 10); }
    float currxpnormalized() const { return float(data.currxp) / float(xpForLevel()); }
    bool IsStillToday() const { return data.IsStillToday(Now()); }

    // Highest orb exponent of the round; raise-only, never stored.
    int32_t maxNumber() const { return _maxNumber; }
    void maxNumber(int32_t v) {
        if (v > _maxNumber) _maxNumber = v;
    }
    // Back to 2 at the start of every round.
    void Default() { _maxNumber = 2; }

    // Writes the record; on failure the record stays in memory and one line is logged.
    // False without a word while the file is one that Load could neither read nor keep.
    bool Save();
    // Removes stale temporaries, then reads the file; a missing one is made afresh, an
    // unreadable one is kept aside, or left untouched when it cannot be.
    void Load();
    void Reset();
    void Delete();
    static std::string FilePath();

    void Awake() override;
    void OnDestroy() override;

  private:
    template <class T>
    void StoreIfChanged(T& field, T v) {
        if (field == v) return;
        field = v;
        Save();
    }
    static int32_t Saturated(int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    }

    int32_t _maxNumber = 2;
    uint64_t _saveCalls = 0;
    // The player's file could be neither read nor moved aside: never written over or removed.
    bool _handsOffFile = false;
};
