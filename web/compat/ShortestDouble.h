#pragma once
// Included into every file of the browser build: its C++ library (LLVM 14's libc++) has no
// std::to_chars for double, which the game uses for the shortest text of a number. This
// gives the same text the desktop's library does: the fewest digits that read back
// exactly, in plain or exponent form, whichever is shorter (plain on a tie).
#ifdef __cplusplus
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace ringmerge_compat {

inline std::string ShortestText(double v) {
    std::string out;
    if (std::isnan(v)) {
        out = std::signbit(v) ? "-nan" : "nan";
    } else if (std::isinf(v)) {
        out = v < 0 ? "-inf" : "inf";
    } else if (v == 0) {
        out = std::signbit(v) ? "-0" : "0";
    } else {
        char buf[40];
        int digitsWanted = 1;
        for (; digitsWanted <= 17; ++digitsWanted) {
            std::snprintf(buf, sizeof buf, "%.*e", digitsWanted - 1, v);
            if (std::strtod(buf, nullptr) == v) break;
        }
        // buf: [-]d[.ddd]e[+-]XX
        const bool negative = buf[0] == '-';
        const char* p = buf + (negative ? 1 : 0);
        std::string digits;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits += *p;
        const int exp = std::atoi(p + 1);
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::string sci = digits.substr(0, 1);
        if (digits.size() > 1) sci += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        sci += e;
        std::string fixed;
        const int n = int(digits.size());
        if (exp >= 0) {
            if (exp + 1 >= n)
                fixed = digits + std::string(size_t(exp + 1 - n), '0');
            else
                fixed = digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
        } else {
            fixed = "0." + std::string(size_t(-exp - 1), '0') + digits;
        }
        out = (negative ? "-" : "") + (fixed.size() <= sci.size() ? fixed : sci);
    }
    return out;
}

}  // namespace ringmerge_compat

#if defined(__EMSCRIPTEN__) && !defined(RINGMERGE_COMPAT_NO_STD)
namespace std {

inline to_chars_result to_chars(char* first, char* last, double v) {
    const std::string out = ringmerge_compat::ShortestText(v);
    if (size_t(last - first) < out.size()) return {last, errc::value_too_large};
    std::memcpy(first, out.data(), out.size());
    return {first + out.size(), errc{}};
}

}  // namespace std
#endif
#endif
