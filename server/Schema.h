#pragma once

#include <string>
#include <vector>

namespace srv {

// The numbered migrations, in order; step n brings the schema to version n. The two back ends
// differ only in how an auto-numbered key is written, {id} in the text.
struct Migration {
    int version;
    std::vector<std::string> statements;
};
const std::vector<Migration>& Migrations();
std::string ForSqlite(const std::string& sql);
std::string ForPostgres(const std::string& sql);

}  // namespace srv
