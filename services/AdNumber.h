#pragma once
#include <charconv>
#include <string>

// A number from an ad network as its own text gives it: the shortest form that reads back
// the same ("1", "5.5", "5.015625").
inline std::string AdNumber(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
