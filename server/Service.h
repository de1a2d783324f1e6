#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/Prover.h"
#include "server/RankIndex.h"
#include "server/Storage.h"

namespace srv {

// Why a call was refused; the HTTP layer turns each into its status.
enum class Refusal { None, BadInput, NotSignedIn, NotFound, Unproved, Taken, Busy, Failed };

struct Answer {
    Refusal refusal = Refusal::None;
    std::string message;  // one line for the player when refused
    std::string cause;    // a short word for the metrics
};

struct NewPlayer {
    std::string id, secret;
};

struct PostedScore {
    int64_t rank = 0, score = 0;
    std::string replayId;
};

struct SignedIn {
    int64_t key = 0;
    std::string id;
};

// Counters the metrics page shows.
struct Counters {
    std::mutex mu;
    std::map<std::string, uint64_t> rejects;  // by cause
    std::vector<double> proofBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    std::vector<uint64_t> proofCounts = std::vector<uint64_t>(12, 0);  // the last is +Inf
    double proofSeconds = 0;
    uint64_t proofs = 0;
    void Reject(const std::string& cause);
    void Proved(double seconds);
};

// Accounts, scores and boards: what the API does, without HTTP.
class Service {
  public:
    Service(Storage& store, Prover& prover, std::function<int64_t()> clock,
            int64_t refreshMs = 200);

    NewPlayer CreatePlayer();
    std::optional<SignedIn> SignIn(const std::string& secret);
    Answer SetName(const SignedIn& who, const std::string& name);  // name already cleaned
    Answer PostScore(const SignedIn& who, int64_t score, const std::string& replay,
                     PostedScore& out);
    std::vector<BoardRow> Top(BoardMode m, Period p, size_t n);
    std::vector<BoardRow> Around(BoardMode m, Period p, const SignedIn& who, size_t n,
                                 int64_t& rank);
    std::optional<std::string> ReplayText(const std::string& id);
    bool Healthy();
    Counters& counters() { return counters_; }
    RankIndex& index() { return index_; }

  private:
    void CatchUp(bool force);  // takes what other servers on the same database stored
    Storage& store_;
    Prover& prover_;
    std::function<int64_t()> clock_;
    int64_t refreshMs_;
    RankIndex index_;
    Counters counters_;
    std::mutex catchUp_;
    std::atomic<int64_t> lastCatchUp_{INT64_MIN / 2};
    int64_t scoreSeq_ = 0, nameSeq_ = 0;
    std::mutex authMu_;
    std::unordered_map<std::string, SignedIn> auth_;  // by secret hash
};

}  // namespace srv
