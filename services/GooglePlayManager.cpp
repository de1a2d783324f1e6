/*
 * Wraps the game services for sign-in, score posting and the leaderboard. Both PostScore forms
 * widen the score and meet in Post, which adds the best round's replay when it belongs to that
 * score. Posting and showing a board first ask whether the player is signed in; if not, they log
 * and return, and the request is not kept for later.
 */
#include "services/GooglePlayManager.h"

#include "engine/Files.h"
#include "engine/Log.h"
#include "replay/ReplayStore.h"
#include "sdk/GameServices.h"
#include "services/GPGSIds.h"

namespace {

// A missing file is normal before any best round is kept and passes silently, while an unreadable
// one is logged. Both give score -1, which matches no real score.
GooglePlayManager::BestRound KeptBestRound() {
    if (!eng::files::Exists(ReplayStore::BestPath())) return {};
    std::string error;
    const auto r = ReplayStore::ReadFile(ReplayStore::BestPath(), &error);
    if (!r) {
        eng::Log::Line("The best round's replay cannot be read (" + error + ")");
        return {};
    }
    return {r->result.score, EncodeReplayText(*r)};
}

void Post(int64_t score, const std::string& lbid) {
    if (!GooglePlayManager::Authenticated()) {
        eng::Log::Line("Not login");
        return;
    }
    std::string replay;
    const GooglePlayManager::BestRound best =
        GooglePlayManager::bestRound ? GooglePlayManager::bestRound() : KeptBestRound();
    // With a kept best of 300, posting 300 carries its replay, and posting 120 goes out with an
    // empty one.
    if (best.score == score) replay = best.replay;
    sdk::GameServices::Instance().ReportScoreWithReplay(score, lbid, replay, [](bool ok) {
        eng::Log::Line(std::string("post score: ") + eng::BoolText(ok));
    });
}

}  // namespace

void GooglePlayManager::Init() {
    sdk::GameServices::Instance().Activate({{GPGSIds::leaderboard_high_score(), "BEST SCORE"}});
}

bool GooglePlayManager::Authenticated() {
    return sdk::GameServices::Instance().IsSignedIn();
}

void GooglePlayManager::Authenticating(GPDelegate cb) {
    authenticatingCallback = cb;
    // The callback is captured by value because the answer can arrive after this function has
    // returned.
    sdk::GameServices::Instance().SignIn([cb](bool success, const std::string& name) {
        eng::Log::Line(success ? "Authentication success: " + name : "Authentication failed");
        if (cb) cb(success, name);
    });
}

void GooglePlayManager::SignOut() {
    sdk::GameServices::Instance().SignOut();
}

void GooglePlayManager::ShowLeaderboard(const std::string& lbid) {
    if (!Authenticated()) {
        eng::Log::Line("Not Login");
        return;
    }
    sdk::GameServices::Instance().ShowLeaderboard(lbid);  // the empty id lists every board
}

// Scores travel as 64-bit: the unsigned form is widened with zeros, the signed with its sign.
void GooglePlayManager::PostScore(uint32_t score, const std::string& lbid) {
    // 4294967295 stays 4294967295 here, while the signed form passes -1 on as -1.
    Post(int64_t(uint64_t(score)), lbid);
}

void GooglePlayManager::PostScore(int32_t score, const std::string& lbid) {
    Post(int64_t(score), lbid);
}

void GooglePlayManager::OpenLeaderboard(GPDelegate cb) {
    Authenticating(std::move(cb));
    ShowLeaderboard(GPGSIds::leaderboard_high_score());
}
