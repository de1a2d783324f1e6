#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Sign-in, score posting and the leaderboard screens of the game services. The service
// answers on a later frame; nothing here waits for it.
class GooglePlayManager {
  public:
    using GPDelegate = std::function<void(bool success, const std::string& uname)>;
    static inline GPDelegate authenticatingCallback;  // kept, not read again

    // The best round as kept beside the best score: its score and its replay's text form,
    // or an empty replay when none is kept. A score is posted with the replay only when the
    // two scores agree, as a server accepts a score only with the round that made it.
    struct BestRound {
        int64_t score = -1;
        std::string replay;
    };
    static inline std::function<BestRound()> bestRound;  // unset: the kept best.replay

    static void Init();
    static bool Authenticated();
    static void Authenticating(GPDelegate cb);
    static void SignOut();
    static void ShowLeaderboard(const std::string& lbid);
    static void PostScore(uint32_t score, const std::string& lbid);
    static void PostScore(int32_t score, const std::string& lbid);

    // What a leaderboard button does, on any screen: a sign-in, and at once the
    // best-score board, which opens only when the player is signed in already.
    static void OpenLeaderboard(GPDelegate cb);
};
