#include "engine/Random.h"

#include <cctype>
#include <sstream>

namespace eng {

std::string Random::State() {
    std::ostringstream out;
    out << Gen();
    return out.str();
}

namespace {

std::optional<std::mt19937_64> ParseState(const std::string& state) {
    // The text comes from a file: digits and single spaces only, so the stream's own
    // leniency (signs, leading blanks, locales) never decides what is read.
    if (state.empty() || state.size() > 16384 || state.front() == ' ' || state.back() == ' ')
        return std::nullopt;
    size_t words = 1;
    for (size_t i = 0; i < state.size(); ++i) {
        const char c = state[i];
        if (c == ' ') {
            if (state[i - 1] == ' ') return std::nullopt;
            ++words;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    // The library writes the state words and then its position in them.
    constexpr size_t kWords = std::mt19937_64::state_size;
    if (words != kWords + 1) return std::nullopt;
    std::istringstream in(state);
    std::mt19937_64 g;
    in >> g;
    if (in.fail() || !(in >> std::ws).eof()) return std::nullopt;
    // An all-zero state never leaves zero: every draw would be the same.
    std::istringstream check(state);
    bool anyBits = false;
    for (size_t i = 0; i < kWords; ++i) {
        uint64_t w = 0;
        check >> w;
        if (check.fail()) return std::nullopt;
        if (w != 0) anyBits = true;
    }
    uint64_t position = 0;
    check >> position;
    if (check.fail() || position > kWords || !anyBits) return std::nullopt;
    return g;
}

}  // namespace

bool Random::IsState(const std::string& state) {
    return ParseState(state).has_value();
}

bool Random::Restore(const std::string& state) {
    auto g = ParseState(state);
    if (!g) return false;
    Gen() = *g;
    return true;
}

}  // namespace eng
