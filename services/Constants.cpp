/*
 * Loads the app's settings from one JSON file into a single file-private table and hands them out
 * through one-line getters. Load checks and fills a fresh table first, and replaces the shared one
 * after every check has passed, so readers see either the old settings or the complete new ones.
 * Until a Load succeeds, the getters answer from the defaults: empty texts, recording on and the
 * local page address. The table has no lock, so a Load must not overlap with reads on another
 * thread.
 */
#include "services/Constants.h"

#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Files.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace {

// A new required text needs a member here, a row in kTextKeys and a getter. Without the row, Load
// neither demands the key nor reads it, and the member stays empty.
struct Table {
    std::string FACEBOOK_LINK, TWITTER_LINK, APP_LINK_ANDROID, MORE_APP_LINS,
        COSTUMER_SUPPORT_EMAIL, AdMob_Android_ID, AdMob_Android_Only_Video_ID,
        AdMob_Android_Interstitial_ID, AdMob_Android_ReActive_ID, AdMob_Android_Banner_ID,
        AdMob_Android_Reward_ID, Vungle_APP_ID, Vungle_Interstitial_ID, Vungle_Reward_ID,
        Vungle_ReActivity_Id, AppsFlyer_Dev_Key, AppsFlyer_Android_Package_Name, POSTBACK_URL,
        GPGS_LEADERBOARD_HIGH_SCORE;
    bool EVERYPLAY_ENABLED = true;
    // The page that plays a shared replay; a file without it keeps this.
    std::string WEB_URL = "http://localhost:8000/";
};

// The getters return references into this object. A second successful Load assigns to the same
// members, so a kept reference then shows the new text, while a pointer taken earlier with c_str()
// may dangle.
Table gTable;
bool gLoaded = false;

// Pairs a key with the member it fills, so that one loop can check and store every required text.
// The name is matched exactly, so its spelling has to agree with the file.
struct TextKey {
    const char* name;
    std::string Table::*field;
};

// EVERYPLAY_ENABLED and WEB_URL have no row: the first is a boolean, and the second is optional
// and has a check of its own. For the rows here only presence and type are checked, so an empty
// text is accepted.
constexpr TextKey kTextKeys[] = {
    {"FACEBOOK_LINK", &Table::FACEBOOK_LINK},
    {"TWITTER_LINK", &Table::TWITTER_LINK},
    {"APP_LINK_ANDROID", &Table::APP_LINK_ANDROID},
    {"MORE_APP_LINS", &Table::MORE_APP_LINS},
    {"COSTUMER_SUPPORT_EMAIL", &Table::COSTUMER_SUPPORT_EMAIL},
    {"AdMob_Android_ID", &Table::AdMob_Android_ID},
    {"AdMob_Android_Only_Video_ID", &Table::AdMob_Android_Only_Video_ID},
    {"AdMob_Android_Interstitial_ID", &Table::AdMob_Android_Interstitial_ID},
    {"AdMob_Android_ReActive_ID", &Table::AdMob_Android_ReActive_ID},
    {"AdMob_Android_Banner_ID", &Table::AdMob_Android_Banner_ID},
    {"AdMob_Android_Reward_ID", &Table::AdMob_Android_Reward_ID},
    {"Vungle_APP_ID", &Table::Vungle_APP_ID},
    {"Vungle_Interstitial_ID", &Table::Vungle_Interstitial_ID},
    {"Vungle_Reward_ID", &Table::Vungle_Reward_ID},
    {"Vungle_ReActivity_Id", &Table::Vungle_ReActivity_Id},
    {"AppsFlyer_Dev_Key", &Table::AppsFlyer_Dev_Key},
    {"AppsFlyer_Android_Package_Name", &Table::AppsFlyer_Android_Package_Name},
    {"POSTBACK_URL", &Table::POSTBACK_URL},
    {"GPGS_LEADERBOARD_HIGH_SCORE", &Table::GPGS_LEADERBOARD_HIGH_SCORE},
};

// Returns false so that a check can report and leave in one statement. A null error pointer drops
// the text but still fails the load.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

const std::string& Constants::FACEBOOK_LINK() {
    return gTable.FACEBOOK_LINK;
}
const std::string& Constants::TWITTER_LINK() {
    return gTable.TWITTER_LINK;
}
const std::string& Constants::APP_LINK_ANDROID() {
    return gTable.APP_LINK_ANDROID;
}
const std::string& Constants::MORE_APP_LINS() {
    return gTable.MORE_APP_LINS;
}
const std::string& Constants::COSTUMER_SUPPORT_EMAIL() {
    return gTable.COSTUMER_SUPPORT_EMAIL;
}
const std::string& Constants::AdMob_Android_ID() {
    return gTable.AdMob_Android_ID;
}
const std::string& Constants::AdMob_Android_Only_Video_ID() {
    return gTable.AdMob_Android_Only_Video_ID;
}
const std::string& Constants::AdMob_Android_Interstitial_ID() {
    return gTable.AdMob_Android_Interstitial_ID;
}
const std::string& Constants::AdMob_Android_ReActive_ID() {
    return gTable.AdMob_Android_ReActive_ID;
}
const std::string& Constants::AdMob_Android_Banner_ID() {
    return gTable.AdMob_Android_Banner_ID;
}
const std::string& Constants::AdMob_Android_Reward_ID() {
    return gTable.AdMob_Android_Reward_ID;
}
const std::string& Constants::Vungle_APP_ID() {
    return gTable.Vungle_APP_ID;
}
const std::string& Constants::Vungle_Interstitial_ID() {
    return gTable.Vungle_Interstitial_ID;
}
const std::string& Constants::Vungle_Reward_ID() {
    return gTable.Vungle_Reward_ID;
}
const std::string& Constants::Vungle_ReActivity_Id() {
    return gTable.Vungle_ReActivity_Id;
}
bool Constants::EVERYPLAY_ENABLED() {
    return gTable.EVERYPLAY_ENABLED;
}
const std::string& Constants::AppsFlyer_Dev_Key() {
    return gTable.AppsFlyer_Dev_Key;
}
const std::string& Constants::AppsFlyer_Android_Package_Name() {
    return gTable.AppsFlyer_Android_Package_Name;
}
const std::string& Constants::POSTBACK_URL() {
    return gTable.POSTBACK_URL;
}
const std::string& Constants::WEB_URL() {
    return gTable.WEB_URL;
}
const std::string& Constants::GPGS_LEADERBOARD_HIGH_SCORE() {
    return gTable.GPGS_LEADERBOARD_HIGH_SCORE;
}

bool Constants::Load(const std::string& path, std::string* error) {
    const std::string where = "configuration file " + eng::Log::Quote(path, PATH_MAX);
    std::string readError;
    const auto bytes = eng::files::ReadFile(path, &readError, 1u << 20);
    if (!bytes) return Fail(error, where + ": " + readError);

    std::string jsonError;
    // The length is passed along with the pointer, since the bytes read need not end in a zero.
    const auto parsed =
        eng::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, &jsonError);
    if (!parsed) return Fail(error, where + ": " + jsonError);
    const nlohmann::json& doc = *parsed;
    // A bare array or number is valid JSON too. Without this check the first key lookup would find
    // nothing and the error would wrongly speak of a missing key.
    if (!doc.is_object()) return Fail(error, where + ": must hold one JSON object");

    // Filled apart from gTable: if only the last of the 19 text keys is missing, 18 members of t
    // are set by then, and returning drops them with the shared table untouched.
    Table t;
    for (const auto& k : kTextKeys) {
        const auto it = doc.find(k.name);
        if (it == doc.end()) return Fail(error, where + ": missing \"" + k.name + "\"");
        // Asking the library for a string from another type throws, so the type is tested first. A
        // null value counts as a wrong type, not as a missing key.
        if (!it->is_string()) return Fail(error, where + ": \"" + k.name + "\" must be a string");
        t.*k.field = it->get<std::string>();
    }
    // Looked up outside the loop because it needs a boolean: 1 or the text "true" is refused.
    const auto it = doc.find("EVERYPLAY_ENABLED");
    if (it == doc.end()) return Fail(error, where + ": missing \"EVERYPLAY_ENABLED\"");
    if (!it->is_boolean())
        return Fail(error, where + ": \"EVERYPLAY_ENABLED\" must be true or false");
    t.EVERYPLAY_ENABLED = it->get<bool>();
    if (const auto web = doc.find("WEB_URL"); web != doc.end()) {
        // A value that is not a string becomes the empty text and so falls into the same error as
        // a wrong prefix. rfind with position 0 matches at the start alone, and the match is
        // case-sensitive.
        const std::string url = web->is_string() ? web->get<std::string>() : std::string();
        // A link goes on the clipboard and into a browser: a web address, nothing else.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
            return Fail(error, where + ": \"WEB_URL\" must be an http:// or https:// address");
        t.WEB_URL = url;
    }

    // Nothing can fail from here on, so the table and the flag change together.
    gTable = std::move(t);
    gLoaded = true;
    return true;
}

// Stays true when a later Load fails, because the earlier table is still in use.
bool Constants::Loaded() {
    return gLoaded;
}

std::string Constants::DefaultPath(const std::string& installDataDir) {
    const char* over = std::getenv("RINGMERGE_DATA");
    // An empty variable counts as unset. The pointer is tested before its first character, since
    // getenv returns null for an unknown name.
    return eng::files::Join(over && *over ? std::string(over) : installDataDir, "constants.json");
}
