#pragma once

#include <cstdint>
#include <string>

namespace srv {

// One line to stderr with the UTC time. Never given a secret.
void Log(const std::string& line);
std::string IsoTime(int64_t ms);  // 2027-01-02T07:48:01.123Z

}  // namespace srv
