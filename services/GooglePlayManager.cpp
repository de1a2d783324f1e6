#include "services/GooglePlayManager.h"

#include "engine/Log.h"

bool GooglePlayManager::Authenticated() {
    return false;
}

void GooglePlayManager::Authenticating(GPDelegate cb) {
    authenticatingCallback = cb;
    // Without a game-services SDK the sign-in answers at once, and always fails.
    eng::Log::Line("Authentication failed");
    if (cb) cb(false, "");
}

void GooglePlayManager::ShowLeaderboard(const std::string&) {
    if (!Authenticated()) eng::Log::Line("Not Login");
}

void GooglePlayManager::PostScore(uint32_t, const std::string&) {
    if (!Authenticated()) eng::Log::Line("Not login");
}

void GooglePlayManager::PostScore(int32_t, const std::string&) {
    if (!Authenticated()) eng::Log::Line("Not login");
}
