/*
 * Keeps players, scores and replays in one SQLite file over a single connection. The constructor
 * sets up the connection, migrates the schema and prepares the statements, which the methods then
 * reuse by Reset, Bind and Step. One mutex is held through each public call, because a statement
 * carries its bindings and position from step to step and the last row id belongs to the
 * connection. OpenStorage chooses between this store and PostgreSQL by the prefix of the address.
 */
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "server/Schema.h"
#include "server/Storage.h"

namespace srv {
namespace {

// Owns one prepared statement and must be destroyed before its connection closes. Copying is off,
// as two owners would finalize the same handle. Parameters count from 1, columns from 0.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each use
    // starts here. Clearing keeps values of the last call from staying bound.
    Statement& Reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the one BulkFill
        // binds may be gone by the time of Step.
        sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True when a row is ready to read, false when the statement has finished; any other result
    // throws.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    int64_t Int(int c) { return sqlite3_column_int64(st_, c); }
    std::string Text(int c) {
        // The pointer holds only until the next step or reset, so the bytes are copied out. It is
        // null for NULL and for empty text, and both become an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, c));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, c))) : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

class SqliteStorage : public Storage {
  public:
    explicit SqliteStorage(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. A failed open
            // can still give a handle, which has to be closed.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database " + path + ": " + why);
        }
        // Waits up to five seconds for another connection's lock before a call fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // Every commit reaches the disk before the server answers.
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode the NORMAL level could lose the latest commits in a power cut; FULL syncs
        // the log at each one.
        Exec("PRAGMA synchronous=FULL");
        // SQLite normally leaves this off for a new connection, and the reference from scores to
        // players would then go unchecked.
        Exec("PRAGMA foreign_keys=ON");
        // Has to come before the statements below, since preparing one fails when its table does
        // not exist.
        Migrate();
        insertPlayer_ = std::make_unique<Statement>(
            db_,
            "INSERT INTO players (id, secret_hash, name, name_seq, created_ms) VALUES (?1, ?2, ?3, "
            "(SELECT coalesce(max(name_seq), 0) + 1 FROM players), ?4)");
        bySecret_ = std::make_unique<Statement>(
            db_, "SELECT key, id, name, secret_hash FROM players WHERE secret_hash = ?1");
        // A rename takes the next number above all others: with 41 the highest it gets 42, so
        // NamesAfter(41) reports it. New players are numbered the same way.
        setName_ = std::make_unique<Statement>(
            db_,
            "UPDATE players SET name = ?2, name_seq = (SELECT coalesce(max(name_seq), 0) + 1 "
            "FROM players) WHERE key = ?1 RETURNING id, name_seq");
        insertScore_ = std::make_unique<Statement>(
            db_,
            "INSERT INTO scores (player, mode, score, reached_ms, replay_id, replay) VALUES (?1, "
            "?2, ?3, ?4, ?5, ?6) ON CONFLICT (replay_id) DO NOTHING RETURNING seq");
        scoreByReplay_ = std::make_unique<Statement>(
            db_, "SELECT seq, player, mode, score, reached_ms FROM scores WHERE replay_id = ?1");
        replay_ =
            std::make_unique<Statement>(db_, "SELECT replay FROM scores WHERE replay_id = ?1");
        scoresAfter_ = std::make_unique<Statement>(
            db_,
            "SELECT seq, player, mode, score, reached_ms, replay_id FROM scores WHERE seq > ?1 "
            "ORDER BY seq");
        namesAfter_ = std::make_unique<Statement>(
            db_,
            "SELECT key, id, name, name_seq FROM players WHERE name_seq > ?1 ORDER BY name_seq");
        health_ = std::make_unique<Statement>(db_, "SELECT 1");
        version_ = std::make_unique<Statement>(db_, "SELECT version FROM schema_version");
    }
    ~SqliteStorage() override {
        // sqlite3_close refuses to close while statements are open, and the members would
        // otherwise be destroyed only after this body.
        insertPlayer_.reset(), bySecret_.reset(), setName_.reset(), insertScore_.reset();
        scoreByReplay_.reset(), replay_.reset(), scoresAfter_.reset(), namesAfter_.reset();
        health_.reset(), version_.reset();
        sqlite3_close(db_);
    }

    int SchemaVersion() override {
        std::lock_guard lock(mu_);
        return version_->Reset().Step() ? int(version_->Int(0)) : 0;
    }

    bool Healthy() override {
        std::lock_guard lock(mu_);
        try {
            return health_->Reset().Step();
        } catch (const std::exception&) {
            return false;
        }
    }

    int64_t CreatePlayer(const std::string& id, const std::string& hash, const std::string& name,
                         int64_t nowMs) override {
        std::lock_guard lock(mu_);
        insertPlayer_->Reset().Bind(1, id).Bind(2, hash).Bind(3, name).Bind(4, nowMs).Step();
        // The key column is an INTEGER PRIMARY KEY and so the row id itself. The lock is still
        // held, so no other insert can have changed it.
        return sqlite3_last_insert_rowid(db_);
    }

    std::optional<PlayerRecord> PlayerBySecretHash(const std::string& hash) override {
        std::lock_guard lock(mu_);
        auto& st = bySecret_->Reset().Bind(1, hash);
        if (!st.Step()) return std::nullopt;
        return PlayerRecord{st.Int(0), st.Text(1), st.Text(2), st.Text(3)};
    }

    NameRecord SetName(int64_t player, const std::string& name) override {
        std::lock_guard lock(mu_);
        auto& st = setName_->Reset().Bind(1, player).Bind(2, name);
        if (!st.Step()) throw std::runtime_error("no such player");
        NameRecord r{player, st.Text(0), name, st.Int(1)};
        // Runs the statement to its end, because the update commits only when it has finished. The
        // columns were read before, as they are gone after the next step.
        while (st.Step()) {
        }
        return r;
    }

    bool InsertScore(ScoreRecord& rec, const std::string& text) override {
        std::lock_guard lock(mu_);
        auto& st = insertScore_->Reset()
                       .Bind(1, rec.player)
                       .Bind(2, int64_t(rec.mode))
                       .Bind(3, rec.score)
                       .Bind(4, rec.reachedMs)
                       .Bind(5, rec.replayId)
                       .Bind(6, text);
        if (st.Step()) {
            rec.seq = st.Int(0);
            while (st.Step()) {
            }
            return true;
        }
        // On a known replay id the insert does nothing and returns no row. The stored row then
        // replaces the caller's values, player included, which is how the caller learns whose
        // replay it is.
        auto& old = scoreByReplay_->Reset().Bind(1, rec.replayId);
        if (!old.Step()) throw std::runtime_error("the replay vanished while being stored");
        rec.seq = old.Int(0), rec.player = old.Int(1), rec.mode = Mode(old.Int(2));
        rec.score = old.Int(3), rec.reachedMs = old.Int(4);
        return false;
    }

    std::optional<ScoreRecord> ScoreByReplay(const std::string& id) override {
        std::lock_guard lock(mu_);
        auto& st = scoreByReplay_->Reset().Bind(1, id);
        if (!st.Step()) return std::nullopt;
        return ScoreRecord{st.Int(0), st.Int(1), Mode(st.Int(2)), st.Int(3), st.Int(4), id};
    }

    std::optional<std::string> ReplayText(const std::string& id) override {
        std::lock_guard lock(mu_);
        auto& st = replay_->Reset().Bind(1, id);
        if (!st.Step()) return std::nullopt;
        return st.Text(0);
    }

    // The callback runs with mu_ held, so it must not call this store again: the mutex is not
    // recursive and the call would hang.
    void ScoresAfter(int64_t after, const std::function<void(const ScoreRecord&)>& f) override {
        std::lock_guard lock(mu_);
        auto& st = scoresAfter_->Reset().Bind(1, after);
        while (st.Step())
            f(ScoreRecord{st.Int(0), st.Int(1), Mode(st.Int(2)), st.Int(3), st.Int(4), st.Text(5)});
    }

    void NamesAfter(int64_t after, const std::function<void(const NameRecord&)>& f) override {
        std::lock_guard lock(mu_);
        auto& st = namesAfter_->Reset().Bind(1, after);
        while (st.Step()) f(NameRecord{st.Int(0), st.Text(1), st.Text(2), st.Int(3)});
    }

    // One transaction for all rows saves a disk sync for each and keeps either all or none. The
    // keys and seq in the input are ignored, the score's time also serves as the player's creation
    // time, and "-" stands in for the replay text.
    void BulkFill(const std::vector<std::pair<PlayerRecord, ScoreRecord>>& rows) override {
        std::lock_guard lock(mu_);
        Exec("BEGIN");
        try {
            for (auto& [p, s] : rows) {
                insertPlayer_->Reset().Bind(1, p.id).Bind(2, p.secretHash).Bind(3, p.name);
                insertPlayer_->Bind(4, s.reachedMs).Step();
                int64_t key = sqlite3_last_insert_rowid(db_);
                insertScore_->Reset().Bind(1, key).Bind(2, int64_t(s.mode)).Bind(3, s.score);
                insertScore_->Bind(4, s.reachedMs).Bind(5, s.replayId).Bind(6, std::string("-"));
                // A replay id that is already stored gives no row and no error, so its score is
                // skipped while the new player stays.
                while (insertScore_->Step()) {
                }
            }
            Exec("COMMIT");
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

  private:
    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown error";
            // SQLite allocated the message, so it is copied and then freed before the throw.
            sqlite3_free(err);
            throw std::runtime_error("SQLite: " + why);
        }
    }

    void Migrate() {
        // IMMEDIATE takes the write lock at the start, so two servers opening the same file
        // migrate in turn and the second reads the version the first one left.
        Exec("BEGIN IMMEDIATE");
        try {
            Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            int have = 0;
            {
                // A new database has no row yet; version 0 is inserted so that the UPDATE below
                // has one to change.
                Statement st(db_, "SELECT version FROM schema_version");
                if (st.Step())
                    have = int(st.Int(0));
                else
                    Exec("INSERT INTO schema_version (version) VALUES (0)");
            }
            if (have > Migrations().back().version)
                throw std::runtime_error("the database was made by a newer server (schema " +
                                         std::to_string(have) + ")");
            for (const auto& m : Migrations()) {
                if (m.version <= have) continue;
                for (const auto& sql : m.statements) Exec(ForSqlite(sql));
                // Part of the same transaction as the step, so a failure undoes both and the
                // recorded version matches the tables.
                Exec("UPDATE schema_version SET version = " + std::to_string(m.version));
            }
            Exec("COMMIT");
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

    std::mutex mu_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> insertPlayer_, bySecret_, setName_, insertScore_, scoreByReplay_,
        replay_, scoresAfter_, namesAfter_, health_, version_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqlite(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

const char* ModeName(Mode m) {
    return m == Mode::Infinity ? "Infinity" : "Classic";
}

std::unique_ptr<Storage> OpenStorage(const std::string& where, int connections) {
    // rfind with position 0 matches only at the start of the text.
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return OpenPostgres(where, connections);
    // Drops the seven characters of the prefix: "sqlite:a.db" opens a.db. Text with none of these
    // prefixes is taken as a file path, and `connections` matters only for PostgreSQL.
    if (where.rfind("sqlite:", 0) == 0) return OpenSqlite(where.substr(7));
    return OpenSqlite(where);
}

}  // namespace srv
