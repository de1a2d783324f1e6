/*
 * Prints the saved settings record as JSON, plus the kept round when its file exists and can be
 * read. PrintSettings picks the source of the record, SettingsJson turns it into ordered fields,
 * and the round is added last under its own key. JSON goes only to out and messages only to err,
 * so out can be piped into another tool.
 */
#include "app/PrintSettings.h"

#include <climits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/Files.h"
#include "engine/Log.h"
#include "progress/GameData.h"
#include "progress/GameSettings.h"
#include "progress/RoundFile.h"

int PrintSettings(std::ostream& out, std::ostream& err) {
    const std::string path = GameSettings::FilePath();
    std::optional<GameData> d;
    if (!eng::files::Exists(path)) {
        // Nothing is written here: show what a first start will save.
        err << "No settings file at " << path
            << " yet; showing the defaults the game writes when it first starts\n";
        d = GameData::Default(GameSettings::Now());
    } else {
        std::string error;
        size_t bytesAfter = 0;
        const auto bytes = eng::files::ReadFile(path, &error);
        // A failed read leaves bytes empty and skips the parse, so d stays empty in both failures
        // and the single check below covers them, with error holding the reason.
        if (bytes) d = GameData::Parse(*bytes, &error, &bytesAfter);
        if (!d) {
            err << "Settings file " << path << " cannot be read: " << error << "\n";
            return 1;
        }
        if (bytesAfter > 0)
            err << "Settings file " << path << " has " << bytesAfter
                << " byte(s) after its record; the game reads the record and drops them at "
                   "its next save\n";
    }
    nlohmann::ordered_json j = SettingsJson(*d);
    // The kept round beside the record, if there is one (its random state and check left
    // out: they say nothing to a reader).
    const std::string roundPath = RoundFile::Path();
    if (eng::files::Exists(roundPath)) {
        std::string error;
        if (const auto k = RoundFile::Read(roundPath, &error)) {
            // The round goes through its own JSON text and back, which gives an object whose keys
            // can be erased.
            nlohmann::ordered_json round = nlohmann::ordered_json::parse(k->ToJson());
            round.erase("format");
            round.erase("version");
            round.erase("random");
            round.erase("check");
            j["keptRound"] = std::move(round);
        } else {
            // An unreadable round is reported but doesn't change the result: the settings are
            // still printed and 0 is returned.
            err << "Kept round " << eng::Log::Quote(roundPath, PATH_MAX)
                << " cannot be read: " << error << "; the game keeps it aside at its next start\n";
        }
    }
    out << j.dump(2) << "\n";
    return 0;
}

// The keys are the output format, in the order assigned here. Every value is copied as it stands
// except the date, which LocalIso8601 turns into text.
nlohmann::ordered_json SettingsJson(const GameData& d) {
    // ordered_json keeps the record's own field order.
    nlohmann::ordered_json j;
    j["sound"] = d.sound;
    j["music"] = d.music;
    j["level"] = d.level;
    j["highscore"] = d.highscore;
    j["playcount"] = d.playcount;
    j["todayshigh"] = d.todayshigh;
    j["totalscore"] = d.totalscore;
    j["currscore"] = d.currscore;
    j["currxp"] = d.currxp;
    j["video"] = d.video;
    j["lastPlayedDate"] = LocalIso8601(d.lastPlayedDate);
    return j;
}
