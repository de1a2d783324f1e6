/*
 * Stores players, scores and replay texts in Postgres through a fixed number of pooled
 * connections. Opening it brings the schema up to date, then connects and prepares the pool.
 * Storage calls go through Use, which lends one connection to a lambda, takes it back afterwards
 * and tries to replace it if the link broke. Writes run in a pqxx::work and count only once commit
 * is reached; reads use a nontransaction.
 */
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>

#include "server/Schema.h"
#include "server/Storage.h"

namespace srv {
namespace {

// A small pool of connections, each with every statement prepared once.
class PgStorage : public Storage {
  private:
    // Waits without a time limit until a connection is free, then returns what f returns. f must
    // not keep the connection, or anything tied to it, past its return.
    template <class F>
    auto Use(F&& f) {
        pqxx::connection* c;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return !free_.empty(); });
            c = free_.back();
            free_.pop_back();
        }
        struct Give {
            PgStorage* s;
            // A reference, since Reconnect may point c at a new connection; a copied pointer would
            // put the destroyed one back on the free list. Give sits outside the try, so it runs
            // after the catch has finished.
            pqxx::connection*& c;
            ~Give() {
                std::lock_guard lock(s->mu_);
                s->free_.push_back(c);
                s->cv_.notify_one();
            }
        } give{this, c};
        try {
            return f(*c);
        } catch (const pqxx::broken_connection&) {
            // The database went away (a restart): this call fails, the next one reconnects.
            Reconnect(c);
            throw;
        }
    }

    // Connects and prepares before taking the lock, so other calls keep running meanwhile. On
    // failure c stays as it was and returns to the pool still broken, for a later call to fail on
    // and retry.
    void Reconnect(pqxx::connection*& c) {
        try {
            auto fresh = std::make_unique<pqxx::connection>(url_);
            Prepare(*fresh);
            std::lock_guard lock(mu_);
            for (auto& owned : all_)
                if (owned.get() == c) {
                    // The move below empties fresh and destroys the old connection, so c must take
                    // the new pointer first.
                    c = fresh.get();
                    owned = std::move(fresh);
                    break;
                }
        } catch (const std::exception&) {
            // still down; the next call tries again
        }
    }

  public:
    PgStorage(const std::string& url, int connections) : url_(url) {
        {
            // Migrating comes first because the statements prepared below name tables that must
            // exist by then.
            pqxx::connection c(url);
            Migrate(c);
        }
        // An empty pool would leave Use waiting for good, so a count of 0 or less still opens one.
        for (int i = 0; i < std::max(1, connections); ++i) {
            auto c = std::make_unique<pqxx::connection>(url);
            Prepare(*c);
            free_.push_back(c.get());
            all_.push_back(std::move(c));
        }
    }

    int SchemaVersion() override {
        return Use([](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            auto r = t.exec_prepared("version");
            return r.empty() ? 0 : r[0][0].as<int>();
        });
    }

    bool Healthy() override {
        try {
            return Use([](pqxx::connection& c) {
                pqxx::nontransaction t(c);
                return !t.exec_prepared("health").empty();
            });
        } catch (const std::exception&) {
            return false;
        }
    }

    int64_t CreatePlayer(const std::string& id, const std::string& hash, const std::string& name,
                         int64_t nowMs) override {
        return Use([&](pqxx::connection& c) {
            pqxx::work t(c);
            auto r = t.exec_prepared1("insert_player", id, hash, name, nowMs);
            t.commit();
            return r[0].as<int64_t>();
        });
    }

    std::optional<PlayerRecord> PlayerBySecretHash(const std::string& hash) override {
        return Use([&](pqxx::connection& c) -> std::optional<PlayerRecord> {
            pqxx::nontransaction t(c);
            auto r = t.exec_prepared("by_secret", hash);
            if (r.empty()) return std::nullopt;
            return PlayerRecord{r[0][0].as<int64_t>(), r[0][1].as<std::string>(),
                                r[0][2].as<std::string>(), r[0][3].as<std::string>()};
        });
    }

    NameRecord SetName(int64_t player, const std::string& name) override {
        return Use([&](pqxx::connection& c) {
            pqxx::work t(c);
            auto r = t.exec_prepared("set_name", player, name);
            if (r.empty()) throw std::runtime_error("no such player");
            t.commit();
            return NameRecord{player, r[0][0].as<std::string>(), name, r[0][1].as<int64_t>()};
        });
    }

    // True means the score was new and rec now has its seq. False means the replay id was already
    // stored: rec is overwritten with the stored row, so the caller sees the first player and
    // score, and text is dropped.
    bool InsertScore(ScoreRecord& rec, const std::string& text) override {
        return Use([&](pqxx::connection& c) {
            pqxx::work t(c);
            auto r = t.exec_prepared("insert_score", rec.player, int(rec.mode), rec.score,
                                     rec.reachedMs, rec.replayId, text);
            if (!r.empty()) {
                rec.seq = r[0][0].as<int64_t>();
                t.commit();
                return true;
            }
            auto old = t.exec_prepared("score_by_replay", rec.replayId);
            if (old.empty()) throw std::runtime_error("the replay vanished while being stored");
            rec.seq = old[0][0].as<int64_t>(), rec.player = old[0][1].as<int64_t>();
            rec.mode = Mode(old[0][2].as<int>()), rec.score = old[0][3].as<int64_t>();
            rec.reachedMs = old[0][4].as<int64_t>();
            t.commit();
            return false;
        });
    }

    std::optional<ScoreRecord> ScoreByReplay(const std::string& id) override {
        return Use([&](pqxx::connection& c) -> std::optional<ScoreRecord> {
            pqxx::nontransaction t(c);
            auto r = t.exec_prepared("score_by_replay", id);
            if (r.empty()) return std::nullopt;
            return ScoreRecord{r[0][0].as<int64_t>(),   r[0][1].as<int64_t>(),
                               Mode(r[0][2].as<int>()), r[0][3].as<int64_t>(),
                               r[0][4].as<int64_t>(),   id};
        });
    }

    std::optional<std::string> ReplayText(const std::string& id) override {
        return Use([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::nontransaction t(c);
            auto r = t.exec_prepared("replay", id);
            if (r.empty()) return std::nullopt;
            return r[0][0].as<std::string>();
        });
    }

    // Rows come in rising seq and `after` itself is excluded. The connection stays lent while f
    // runs, so a callback that calls this storage needs a second one and would wait forever in a
    // pool of one.
    void ScoresAfter(int64_t after, const std::function<void(const ScoreRecord&)>& f) override {
        Use([&](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            for (const auto& row : t.exec_prepared("scores_after", after))
                f(ScoreRecord{row[0].as<int64_t>(), row[1].as<int64_t>(), Mode(row[2].as<int>()),
                              row[3].as<int64_t>(), row[4].as<int64_t>(),
                              row[5].as<std::string>()});
            return 0;
        });
    }

    // A rename gives the row a new name_seq, so a player comes up once, with the latest name,
    // however often it changed.
    void NamesAfter(int64_t after, const std::function<void(const NameRecord&)>& f) override {
        Use([&](pqxx::connection& c) {
            pqxx::nontransaction t(c);
            for (const auto& row : t.exec_prepared("names_after", after))
                f(NameRecord{row[0].as<int64_t>(), row[1].as<std::string>(),
                             row[2].as<std::string>(), row[3].as<int64_t>()});
            return 0;
        });
    }

    // All rows go in together or none do. The player key comes from the insert, not from the
    // record, and the replay text is stored as "-", which ReplayText then returns for scores
    // inserted here.
    void BulkFill(const std::vector<std::pair<PlayerRecord, ScoreRecord>>& rows) override {
        Use([&](pqxx::connection& c) {
            pqxx::work t(c);
            for (auto& [p, s] : rows) {
                auto key =
                    t.exec_prepared1("insert_player", p.id, p.secretHash, p.name, s.reachedMs);
                t.exec_prepared("insert_score", key[0].as<int64_t>(), int(s.mode), s.score,
                                s.reachedMs, s.replayId, std::string("-"));
            }
            t.commit();
            return 0;
        });
    }

  private:
    static void Migrate(pqxx::connection& c) {
        // Postgres can roll back table changes, so a failing statement leaves both schema and
        // version as they were. Commit or rollback also frees the lock.
        pqxx::work t(c);
        // One server migrates at a time; the others wait here and find the work done.
        t.exec("SELECT pg_advisory_xact_lock(7023)");
        t.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        auto r = t.exec("SELECT version FROM schema_version");
        int have = 0;
        if (r.empty())
            t.exec("INSERT INTO schema_version (version) VALUES (0)");
        else
            have = r[0][0].as<int>();
        if (have > Migrations().back().version)
            throw std::runtime_error("the database was made by a newer server (schema " +
                                     std::to_string(have) + ")");
        // Needs the list in rising version order, newest last. With have = 2, versions 1 and 2 are
        // skipped and 3 onward run, each recorded in the single version row.
        for (const auto& m : Migrations()) {
            if (m.version <= have) continue;
            for (const auto& sql : m.statements) t.exec(ForPostgres(sql));
            t.exec("UPDATE schema_version SET version = " + std::to_string(m.version));
        }
        t.commit();
    }

    // Prepared statements belong to one session, so each new connection needs this before it
    // enters the pool.
    static void Prepare(pqxx::connection& c) {
        c.prepare("version", "SELECT version FROM schema_version");
        c.prepare("health", "SELECT 1");
        // coalesce makes the first name_seq 1 in an empty table; later rows take the highest plus
        // one, the order NamesAfter reads in.
        c.prepare(
            "insert_player",
            "INSERT INTO players (id, secret_hash, name, name_seq, created_ms) VALUES ($1, $2, "
            "$3, (SELECT coalesce(max(name_seq), 0) + 1 FROM players), $4) RETURNING key");
        c.prepare("by_secret",
                  "SELECT key, id, name, secret_hash FROM players WHERE secret_hash = $1");
        c.prepare("set_name",
                  "UPDATE players SET name = $2, name_seq = (SELECT coalesce(max(name_seq), 0) + 1 "
                  "FROM players) WHERE key = $1 RETURNING id, name_seq");
        // A repeated replay_id gives no row instead of an error, which is how InsertScore tells a
        // duplicate.
        c.prepare("insert_score",
                  "INSERT INTO scores (player, mode, score, reached_ms, replay_id, replay) VALUES "
                  "($1, $2, $3, $4, $5, $6) ON CONFLICT (replay_id) DO NOTHING RETURNING seq");
        c.prepare("score_by_replay",
                  "SELECT seq, player, mode, score, reached_ms FROM scores WHERE replay_id = $1");
        c.prepare("replay", "SELECT replay FROM scores WHERE replay_id = $1");
        c.prepare(
            "scores_after",
            "SELECT seq, player, mode, score, reached_ms, replay_id FROM scores WHERE seq > $1 "
            "ORDER BY seq");
        c.prepare(
            "names_after",
            "SELECT key, id, name, name_seq FROM players WHERE name_seq > $1 ORDER BY name_seq");
    }

    std::string url_;
    std::mutex mu_;
    std::condition_variable cv_;
    // Idle connections only, borrowed from all_, which owns them; mu_ guards both once the pool is
    // built.
    std::vector<pqxx::connection*> free_;
    std::vector<std::unique_ptr<pqxx::connection>> all_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgres(const std::string& url, int connections) {
    return std::make_unique<PgStorage>(url, connections);
}

}  // namespace srv
