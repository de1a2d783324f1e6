/*
 * Stands between the game and its outside services: it sets up analytics and recording, begins the
 * sign-in, picks an ad network for each full-screen ad and logs events under fixed names. Awake
 * has to run first, because it claims the instance and adds the recording component that
 * StartRecord and StopRecord use; Start then begins the sign-in. For ads, AdmobManager is asked
 * first and VungleAdsManager is the fallback.
 */
#include "services/GameManager.h"

#include "engine/AppWide.h"
#include "engine/Log.h"
#include "screens/SoundManager.h"
#include "sdk/Analytics.h"
#include "services/AdmobManager.h"
#include "services/Constants.h"
#include "services/EveryplayScript.h"
#include "services/GooglePlayManager.h"
#include "services/VungleAdsManager.h"

GameManager* GameManager::instance = nullptr;

// The order matters: number n takes entry n - 1, so moving an entry changes its number's colour.
const std::array<eng::Color, 6> GameManager::Colors = {
    eng::Color::Rgb255(235, 78, 106), eng::Color::Rgb255(252, 166, 69),
    eng::Color::Rgb255(125, 191, 83), eng::Color::Rgb255(20, 166, 169),
    eng::Color::Rgb255(58, 108, 176), eng::Color::Rgb255(149, 82, 181),
};

// Counts from 1: 1 gives Colors[0] and 6 gives Colors[5], while 0 and 7 give white.
eng::Color GameManager::ColorToNumber(int n) {
    // The palette has six colours; anything else shows white rather than failing.
    if (n <= 0 || n > int(Colors.size())) return eng::Color::White();
    eng::Log::Line("color :" + std::to_string(n - 1));
    return Colors.at(size_t(n - 1));
}

eng::Sprite GameManager::SpriteForNumber(int n) {
    // The empty test also keeps the remainder below from dividing by zero, and a negative n would
    // turn into a huge index when cast.
    if (!instance || instance->sprites.empty() || n < 0) return {};
    const auto& s = instance->sprites;
    // Counts from 0, unlike ColorToNumber, and wraps round: with 4 sprites, 5 gives s[1].
    return s[size_t(n) % s.size()];
}

void GameManager::Awake() {
    // A duplicate skips Init, so it adds no second recording component.
    if (eng::KeepFirstInstance(instance, this)) Init();
}

void GameManager::Init() {
    eng::Log::Line("Enabling data collection");
    sdk::Analytics::Instance().SetDataCollection(true);
    everyplay = gameObject().AddComponent<EveryplayScript>();
    // Looked up rather than added, so SoundManager has to be on this object before Awake runs.
    soundManager = gameObject().GetComponent<SoundManager>();
}

void GameManager::Start() {
    if (instance != this) return;
    GooglePlayManager::Init();
    // Nothing waits for the answer; it is only logged.
    const eng::Ref<GameManager> self(this);
    // The answer may come after this object is gone; the Ref then gives null and nothing is
    // logged.
    GooglePlayManager::Authenticating([self](bool success, const std::string& uname) {
        if (GameManager* gm = self.Get()) gm->AuthenticatingCallBack(success, uname);
    });
}

void GameManager::OnDestroy() {
    // A duplicate being destroyed must not clear the pointer to the kept instance.
    if (instance == this) instance = nullptr;
}

bool GameManager::StartRecord() {
    // The configuration switch comes first, so when it is off the recorder is not touched. True
    // means the start was passed on to the recorder.
    return Constants::EVERYPLAY_ENABLED() && everyplay && everyplay->StartRecording();
}

bool GameManager::StopRecord() {
    // Testing the switch here cannot strand a running recording, because the configuration stays
    // fixed after start-up.
    return Constants::EVERYPLAY_ENABLED() && everyplay && everyplay->StopRecording();
}

void GameManager::ShowFrontOrBackAds() {
    ReActivationAd();
}

void GameManager::ReActivationAd() {
    // The null test must come before the availability call. At most one network is asked to show
    // an ad per call.
    if (AdmobManager* admob = AdmobManager::instance; admob && admob->IsReActiveAdsAvailable())
        admob->ShowReActiveAds();
    else if (VungleAdsManager::IsReActiveAdsAvailable())
        VungleAdsManager::PlayReActiveAd();
    else
        eng::Log::Line("Ads is not available");
}

// Same order of networks as ReActivationAd, but for the video-only slot, with the other network's
// interstitial as fallback. With neither ready it returns without logging. AdmobManager's own
// interstitial is not tried here.
void GameManager::FullScreenAd() {
    if (AdmobManager* admob = AdmobManager::instance; admob && admob->IsOnlyVideoAvailable())
        admob->ShowOnlyVideo();
    else if (VungleAdsManager::IsInterstitialAvailable())
        VungleAdsManager::PlayInterstitialAd();
}

void GameManager::AuthenticatingCallBack(bool success, const std::string& uname) {
    // The name is used only on success; a failure changes nothing else in the game manager.
    eng::Log::Line(success ? "Authenticating success : " + uname : "Authenticating failed  ");
}

void GameManager::AnalyticsScenes(const std::string& name) {
    eng::Log::Line("Collection current scene");
    sdk::Analytics::Instance().LogEvent("PlayScene", "Scene", name);
}

void GameManager::AnalyticsLevelUp() {
    eng::Log::Line("Collection level");
    sdk::Analytics::Instance().LogEvent("Level", "Current_Level", "");
}

void GameManager::AnalyticsClickDoubleXP() {
    eng::Log::Line("Colection double xp click");
    // Shares the event name "Ads" with the three methods below, so an ad slot named "DoubleXP"
    // would be mixed in with these clicks.
    sdk::Analytics::Instance().LogEvent("Ads", "DoubleXP", "show_reward");
}

// Request, show and click use the same event and parameter and differ only in the value: for
// "Banner" they send Ads, Banner and then "request", "show_secuces" or "click". These texts go out
// as they stand, so a changed spelling would be counted separately.
void GameManager::AnalyticsAdsRequest(const std::string& name) {
    sdk::Analytics::Instance().LogEvent("Ads", name, "request");
}

void GameManager::AnalyticsAdsShow(const std::string& name) {
    sdk::Analytics::Instance().LogEvent("Ads", name, "show_secuces");
}

void GameManager::AnalyticsAdsClick(const std::string& name) {
    sdk::Analytics::Instance().LogEvent("Ads", name, "click");
}
