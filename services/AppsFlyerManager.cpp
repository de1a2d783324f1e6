/*
 * Starts the attribution SDK and passes push tokens on to it. Awake starts attribution before it
 * subscribes to the push service, so the app id and key are set by the time a token is handled.
 * OnDestroy ends the subscription.
 */
#include "services/AppsFlyerManager.h"

#include "engine/AppWide.h"
#include "sdk/Attribution.h"
#include "sdk/Push.h"
#include "services/Constants.h"

AppsFlyerManager* AppsFlyerManager::instance = nullptr;

void AppsFlyerManager::Awake() {
    // A second copy must neither start attribution again nor subscribe again.
    if (!eng::KeepFirstInstance(instance, this)) return;
    InititalizeAppsFlyer();
    // The handler may run after the component is gone; Get then gives null and the token is
    // ignored.
    const eng::Ref<AppsFlyerManager> self(this);
    _tokenSubscription = sdk::PushMessaging::Instance().SubscribeTokenReceived(
        [self](const sdk::PushMessaging& sender, const std::string& token) {
            if (AppsFlyerManager* m = self.Get()) m->OnTokenReceived(sender, token);
        });
}

void AppsFlyerManager::OnDestroy() {
    // A duplicate never subscribed, so it must leave the kept instance alone.
    if (instance != this) return;
    sdk::PushMessaging::Instance().UnsubscribeTokenReceived(_tokenSubscription);
    instance = nullptr;
}

void AppsFlyerManager::InititalizeAppsFlyer() {
    sdk::Attribution& a = sdk::Attribution::Instance();
    a.SetAppId(Constants::AppsFlyer_Android_Package_Name());
    // The second argument must match the name of the object that receives the reports.
    a.Start(Constants::AppsFlyer_Dev_Key(), "AppsFlyerTrackerCallbacks");
}

void AppsFlyerManager::OnTokenReceived(const sdk::PushMessaging&, const std::string& token) {
    sdk::Attribution::Instance().UpdateServerUninstallToken(token);
}
