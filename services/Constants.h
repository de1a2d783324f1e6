#pragma once
#include <string>

// The app's fixed configuration: links, the support address, the ids and keys of the
// outside services and the recording switch. Every value comes from the data file shipped
// with the app ("constants.json"), is loaded once at start-up and never changes after.
class Constants {
  public:
    static const std::string& FACEBOOK_LINK();
    static const std::string& TWITTER_LINK();
    static const std::string& APP_LINK_ANDROID();
    static const std::string& MORE_APP_LINS();
    static const std::string& COSTUMER_SUPPORT_EMAIL();
    static const std::string& AdMob_Android_ID();
    static const std::string& AdMob_Android_Only_Video_ID();
    static const std::string& AdMob_Android_Interstitial_ID();
    static const std::string& AdMob_Android_ReActive_ID();
    static const std::string& AdMob_Android_Banner_ID();
    static const std::string& AdMob_Android_Reward_ID();
    static const std::string& Vungle_APP_ID();
    static const std::string& Vungle_Interstitial_ID();
    static const std::string& Vungle_Reward_ID();
    static const std::string& Vungle_ReActivity_Id();
    static bool EVERYPLAY_ENABLED();
    // Secret: never write it to a log.
    static const std::string& AppsFlyer_Dev_Key();
    static const std::string& AppsFlyer_Android_Package_Name();
    // Base address of the install postback; empty sends none.
    static const std::string& POSTBACK_URL();
    // The best-score leaderboard's id, as the game-services console issued it.
    static const std::string& GPGS_LEADERBOARD_HIGH_SCORE();
    // The browser page a replay's link opens (http://localhost:8000/ unless set).
    static const std::string& WEB_URL();

    // Fills the table from path. Every key must be present with its type; on failure the
    // table is left as it was and error names the file and the fault (never a value).
    static bool Load(const std::string& path, std::string* error);
    static bool Loaded();
    // "constants.json" in $RINGMERGE_DATA when set, else in installDataDir.
    static std::string DefaultPath(const std::string& installDataDir);
};
