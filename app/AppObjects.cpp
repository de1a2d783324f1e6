#include "app/AppObjects.h"

#include <filesystem>

#include "app/LeaderboardScreen.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/audio/Audio.h"
#include "progress/GameSettings.h"
#include "screens/SoundManager.h"
#include "sdk/HouseAds.h"
#include "services/AdmobManager.h"
#include "services/AppsFlyerManager.h"
#include "services/AppsFlyerTrackerCallbacks.h"
#include "services/Constants.h"
#include "services/GameManager.h"
#include "services/VungleAdsManager.h"

namespace {

// Made once and kept for the app run: sources hold pointers to them.
const std::vector<eng::AudioClip>& GameClips() {
    static const std::vector<eng::AudioClip> clips = eng::PrebuiltGameClips();
    return clips;
}

}  // namespace

std::string AppDataDir() {
    // Installed, the game's data lies beside its program; built, in the source tree.
    const std::string installed = eng::Paths::InstalledDataDir("constants.json");
    return installed.empty() ? std::string(RINGMERGE_SOURCE_DATA) : installed;
}

std::string DefaultConstantsPath() {
    return Constants::DefaultPath(AppDataDir());
}

sdk::HouseAdsConfig LoadAdsSettings(const std::string& constantsPath) {
    const std::string path =
        (std::filesystem::path(constantsPath).parent_path() / "ads.json").string();
    // The ad slots by their names in the configuration.
    const std::pair<const char*, const std::string& (*)()> slots[] = {
        {"AdMob_Android_Only_Video_ID", &Constants::AdMob_Android_Only_Video_ID},
        {"AdMob_Android_Interstitial_ID", &Constants::AdMob_Android_Interstitial_ID},
        {"AdMob_Android_ReActive_ID", &Constants::AdMob_Android_ReActive_ID},
        {"AdMob_Android_Banner_ID", &Constants::AdMob_Android_Banner_ID},
        {"AdMob_Android_Reward_ID", &Constants::AdMob_Android_Reward_ID},
        {"Vungle_Interstitial_ID", &Constants::Vungle_Interstitial_ID},
        {"Vungle_Reward_ID", &Constants::Vungle_Reward_ID},
        {"Vungle_ReActivity_Id", &Constants::Vungle_ReActivity_Id},
    };
    auto idFor = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& [key, value] : slots)
            if (name == key) return value();
        return std::nullopt;
    };

    sdk::HouseAdsConfig config;
    std::string error;
    const auto bytes = eng::files::ReadFile(path, &error, 1u << 20);
    if (!bytes ||
        !sdk::ParseHouseAdsConfig(std::string(bytes->begin(), bytes->end()), idFor, config, &error))
        eng::Log::Warn("Ad settings " + eng::Log::Quote(path) + ": " + error +
                       "; the ad networks use their defaults");
    // The placement that pays the double-XP reward is a rewarded one: it plays to its end.
    config.Unit(Constants::Vungle_Reward_ID()).rewarded = true;
    config.link = Constants::MORE_APP_LINS();
    return config;
}

void BuildAdNetworks(eng::Engine& e, const std::string& constantsPath, std::optional<uint64_t> seed,
                     bool fills) {
    if (sdk::LocalMobileAds::current || sdk::LocalPlacementAds::current) return;
    sdk::HouseAdsConfig config = LoadAdsSettings(constantsPath);
    if (!config.seed) config.seed = seed;
    if (!fills) {
        config.defaults.fill = 0;
        for (auto& [id, unit] : config.units) unit.fill = 0;
    }
    sdk::BuildHouseAds(e, config);
}

void BuildAppObjects(eng::Engine& e, const std::vector<eng::Sprite>& orbSprites,
                     const std::string& constantsPath) {
    if (!Constants::Loaded()) {
        std::string error;
        // The app checks this at start-up; here a failure only leaves the services unset.
        if (!Constants::Load(constantsPath, &error)) eng::Log::Warn(error);
    }

    eng::Engine::BuildScope scope(e);

    // GameManager goes first so that a later copy is gone before its sounds take sources.
    eng::GameObject* app = e.CreateObject("GameManager");
    auto* gm = app->AddComponent<GameManager>();
    gm->sprites = orbSprites;
    auto* sm = app->AddComponent<SoundManager>();
    for (const eng::AudioClip& clip : GameClips()) {
        Sound s;
        s.clip = &clip;
        s.loop = clip.name == "background_music";
        s.volume = s.loop ? 0.6f : 1.f;
        sm->sounds.push_back(s);
    }

    e.CreateObject("GameSettings")->AddComponent<GameSettings>();

    // Attribution reports to the object of this name, so it lives as long as the app.
    e.CreateObject("AppsFlyerTrackerCallbacks")->AddComponent<AppsFlyerTrackerCallbacks>();
    e.CreateObject("AppsFlyerManager")->AddComponent<AppsFlyerManager>();
    InstallLeaderboardScreen();
    // The wrappers start their networks before their first frame.
    BuildAdNetworks(e, constantsPath);
    e.CreateObject("AdmobManager")->AddComponent<AdmobManager>();
    e.CreateObject("VungleAdsManager")->AddComponent<VungleAdsManager>();
}
