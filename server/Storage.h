#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace srv {

enum class Mode : int { Classic = 0, Infinity = 1 };

struct PlayerRecord {
    int64_t key = 0;  // the store's own number for the player
    std::string id;   // the public id
    std::string name;
    std::string secretHash;  // SHA-256 of the secret, in hex
};

struct ScoreRecord {
    int64_t seq = 0;  // order of arrival, given by the store
    int64_t player = 0;
    Mode mode = Mode::Classic;
    int64_t score = 0;
    int64_t reachedMs = 0;  // when the server took it (UTC milliseconds)
    std::string replayId;
};

struct NameRecord {
    int64_t player = 0;
    std::string id;
    std::string name;
    int64_t seq = 0;  // order of the change
};

// One schema, two back ends. Every call is safe from any thread; every statement prepared.
class Storage {
  public:
    virtual ~Storage() = default;
    virtual int SchemaVersion() = 0;
    virtual bool Healthy() = 0;
    // Creates the player with its first name; returns its key.
    virtual int64_t CreatePlayer(const std::string& id, const std::string& secretHash,
                                 const std::string& name, int64_t nowMs) = 0;
    virtual std::optional<PlayerRecord> PlayerBySecretHash(const std::string& secretHash) = 0;
    virtual NameRecord SetName(int64_t player, const std::string& name) = 0;
    // Stores the score and its replay unless the replay is stored already; either way `rec`
    // ends as the stored row and the answer says whether it was new. Durable on return.
    virtual bool InsertScore(ScoreRecord& rec, const std::string& replayText) = 0;
    virtual std::optional<std::string> ReplayText(const std::string& replayId) = 0;
    virtual std::optional<ScoreRecord> ScoreByReplay(const std::string& replayId) = 0;
    // Rows with seq > after, in order; the callback sees every one.
    virtual void ScoresAfter(int64_t after, const std::function<void(const ScoreRecord&)>& f) = 0;
    virtual void NamesAfter(int64_t after, const std::function<void(const NameRecord&)>& f) = 0;
    // For the generator of large boards: many rows in one transaction.
    virtual void BulkFill(const std::vector<std::pair<PlayerRecord, ScoreRecord>>& rows) = 0;
};

// "sqlite:PATH" or a path; "postgresql://..." or "postgres://...". Applies missing migrations.
std::unique_ptr<Storage> OpenStorage(const std::string& where, int connections);
std::unique_ptr<Storage> OpenSqlite(const std::string& path);
std::unique_ptr<Storage> OpenPostgres(const std::string& url, int connections);

const char* ModeName(Mode m);

}  // namespace srv
