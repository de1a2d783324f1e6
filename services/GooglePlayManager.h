#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Sign-in, score posting and the leaderboard screen of the game services. No game-services
// SDK is built into the app yet: the player is never signed in, a sign-in reports failure,
// and posts and shows write their "not signed in" line.
class GooglePlayManager {
  public:
    using GPDelegate = std::function<void(bool success, const std::string& uname)>;
    static inline GPDelegate authenticatingCallback;  // kept, not read again

    static bool Authenticated();
    static void Authenticating(GPDelegate cb);
    static void ShowLeaderboard(const std::string& lbid);
    static void PostScore(uint32_t score, const std::string& lbid);
    static void PostScore(int32_t score, const std::string& lbid);
};
