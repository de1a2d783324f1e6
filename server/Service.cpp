/*
 * Carries out the API calls by joining the store, the prover and the in-memory index. Writes go to
 * the store first and then to the index, while board reads first let CatchUp pull newer rows from
 * the store into that index. A score is inserted only after the prover has played its replay and
 * found the claimed number. Separate mutexes guard the counters, the catch-up position and the
 * sign-in cache.
 */
#include "server/Service.h"

#include "server/Crypto.h"
#include "server/Log.h"

namespace srv {
namespace {

// Unsalted, so one secret always gives one hash, which serves as the lookup key in both the store
// and the cache.
std::string SecretHash(const std::string& secret) {
    auto h = Sha256(secret);
    return Hex(h.data(), h.size());
}

// Rows another server stored may become visible a little out of order; reading a little
// back each time takes them too, and taking a row twice changes nothing.
constexpr int64_t kOverlap = 256;
constexpr size_t kAuthCache = 100'000;

}  // namespace

void Counters::Reject(const std::string& cause) {
    std::lock_guard lock(mu);
    ++rejects[cause];
}

void Counters::Proved(double seconds) {
    std::lock_guard lock(mu);
    ++proofs;
    proofSeconds += seconds;
    // A proof of 0.03 s passes 0.005, 0.01 and 0.025 and counts at index 3 alone, so the counts
    // are not cumulative. One over 10 s lands in the last slot.
    size_t i = 0;
    while (i < proofBuckets.size() && seconds > proofBuckets[i]) ++i;
    ++proofCounts[i];
}

Service::Service(Storage& store, Prover& prover, std::function<int64_t()> clock, int64_t refreshMs)
    : store_(store), prover_(prover), clock_(std::move(clock)), refreshMs_(refreshMs) {
    // Fills the boards before the first request, whatever the refresh time.
    CatchUp(true);
}

void Service::CatchUp(bool force) {
    int64_t now = clock_();
    if (!force && now - lastCatchUp_.load() < refreshMs_) return;
    std::unique_lock lock(catchUp_, std::defer_lock);
    if (force)
        lock.lock();
    else if (!lock.try_lock())
        return;  // another request is at it; a moment's lag is fine
    // Set before reading, so requests that come meanwhile see a fresh time and go on with the
    // boards as they are.
    lastCatchUp_ = now;
    // Names come first, so that a new player's row seldom shows up with an empty name.
    store_.NamesAfter(std::max<int64_t>(0, nameSeq_ - kOverlap), [&](const NameRecord& n) {
        index_.SetName(n.player, n.name);
        nameSeq_ = std::max(nameSeq_, n.seq);
    });
    // With scoreSeq_ at 1000 this reads from 745 on. PostScore leaves the mark alone, so its rows
    // come through here once more and Offer drops them.
    store_.ScoresAfter(std::max<int64_t>(0, scoreSeq_ - kOverlap), [&](const ScoreRecord& s) {
        index_.Add(s, now);
        scoreSeq_ = std::max(scoreSeq_, s.seq);
    });
}

// The secret leaves the server only in this answer; the store gets its hash and cannot give it
// back.
NewPlayer Service::CreatePlayer() {
    NewPlayer p;
    p.id = Base64Url(RandomBytes(12));
    p.secret = Base64Url(RandomBytes(32));
    std::string name = "Player " + p.id.substr(0, 4);
    int64_t key = store_.CreatePlayer(p.id, SecretHash(p.secret), name, clock_());
    index_.SetName(key, name);
    return p;
}

std::optional<SignedIn> Service::SignIn(const std::string& secret) {
    // Checked before hashing, so oversized input costs next to nothing.
    if (secret.empty() || secret.size() > 256) return std::nullopt;
    std::string hash = SecretHash(secret);
    {
        std::lock_guard lock(authMu_);
        auto it = auth_.find(hash);
        if (it != auth_.end()) return it->second;
    }
    auto rec = store_.PlayerBySecretHash(hash);
    if (!rec || !SameBytes(rec->secretHash, hash)) return std::nullopt;
    SignedIn who{rec->key, rec->id};
    std::lock_guard lock(authMu_);
    // Dropping the whole cache only costs each player one more lookup in the store.
    if (auth_.size() >= kAuthCache) auth_.clear();
    auth_.emplace(hash, who);
    return who;
}

Answer Service::SetName(const SignedIn& who, const std::string& name) {
    auto rec = store_.SetName(who.key, name);
    index_.SetName(who.key, rec.name);
    return {};
}

Answer Service::PostScore(const SignedIn& who, int64_t score, const std::string& replay,
                          PostedScore& out) {
    auto refuse = [&](Refusal r, std::string cause, std::string message) {
        counters_.Reject(cause);
        Log("score refused (" + cause + ") for player " + who.id + ": " + message);
        return Answer{r, std::move(message), std::move(cause)};
    };
    // The game posts its best score at every game over: a replay this player has stored
    // already was proved then, and is answered as it was without playing it again.
    auto textHash = Sha256(replay);
    // The id looked up is the first 16 bytes of the text's SHA-256, as 32 hex digits. Another
    // player or another score falls through to a full proof.
    if (auto stored = store_.ScoreByReplay(Hex(textHash.data(), 16));
        stored && stored->player == who.key && stored->score == score) {
        out.score = stored->score;
        out.replayId = stored->replayId;
        out.rank = index_.RankOf(BoardMode::All, Period::All, who.key, clock_()).value_or(0);
        return {};
    }
    Proof proof = prover_.Prove(replay);
    // These two return before Proved is called, so they count as rejects but stay out of the proof
    // times.
    if (proof.cause == "busy" || proof.cause == "unavailable")
        return refuse(Refusal::Busy, proof.cause, proof.message);
    counters_.Proved(proof.seconds);
    if (proof.cause != "proved") return refuse(Refusal::Unproved, proof.cause, proof.message);
    if (proof.recorded != score || proof.played != score)
        return refuse(
            Refusal::Unproved, "score",
            "the replay makes " + std::to_string(proof.played) + ", not " + std::to_string(score));
    ScoreRecord rec;
    rec.player = who.key;
    rec.mode = proof.mode == "Infinity" ? Mode::Infinity : Mode::Classic;
    rec.score = score;
    rec.reachedMs = clock_();
    rec.replayId = proof.replayId;
    bool fresh = store_.InsertScore(rec, replay);
    // When the replay is already stored, InsertScore fills rec with the stored row, so rec.player
    // is its owner. The same player posting twice at once passes on with that row.
    if (!fresh && rec.player != who.key)
        return refuse(Refusal::Taken, "taken", "this replay was posted by another player");
    index_.Add(rec, clock_());
    if (fresh) Log("score " + std::to_string(score) + " stored for player " + who.id);
    out.score = rec.score;
    out.replayId = rec.replayId;
    // The rank belongs to the player's best score, which may be higher than the one just posted.
    out.rank = index_.RankOf(BoardMode::All, Period::All, who.key, clock_()).value_or(0);
    return {};
}

std::vector<BoardRow> Service::Top(BoardMode m, Period p, size_t n) {
    CatchUp(false);
    return index_.Top(m, p, n, clock_());
}

std::vector<BoardRow> Service::Around(BoardMode m, Period p, const SignedIn& who, size_t n,
                                      int64_t& rank) {
    CatchUp(false);
    return index_.Around(m, p, who.key, n, clock_(), rank);
}

std::optional<std::string> Service::ReplayText(const std::string& id) {
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return store_.ReplayText(id);
}

bool Service::Healthy() {
    return store_.Healthy();
}

}  // namespace srv
