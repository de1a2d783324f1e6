/*
 * Holds the table definitions once and writes them out for each back end by replacing the {id}
 * mark.
 */
#include "server/Schema.h"

namespace srv {
namespace {

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // Searching goes on after the inserted text, so that text is not replaced again; `from` must
    // not be empty.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

}  // namespace

const std::vector<Migration>& Migrations() {
    // A database skips steps up to its recorded version, so a schema change needs a new,
    // higher-numbered step at the end; editing an old one reaches only new databases.
    static const std::vector<Migration> steps = {
        {1,
         {"CREATE TABLE players (key {id}, id TEXT NOT NULL UNIQUE, secret_hash TEXT NOT NULL "
          "UNIQUE, name TEXT NOT NULL, name_seq BIGINT NOT NULL, created_ms BIGINT NOT NULL)",
          "CREATE INDEX players_name_seq ON players (name_seq)",
          "CREATE TABLE scores (seq {id}, player BIGINT NOT NULL REFERENCES players (key), "
          "mode SMALLINT NOT NULL, score BIGINT NOT NULL, reached_ms BIGINT NOT NULL, "
          "replay_id TEXT NOT NULL UNIQUE, replay TEXT NOT NULL)",
          "CREATE INDEX scores_player ON scores (player)"}},
    };
    return steps;
}

std::string ForSqlite(const std::string& sql) {
    return Replace(sql, "{id}", "INTEGER PRIMARY KEY AUTOINCREMENT");
}

std::string ForPostgres(const std::string& sql) {
    return Replace(sql, "{id}", "BIGSERIAL PRIMARY KEY");
}

}  // namespace srv
