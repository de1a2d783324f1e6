/*
 * Implements a 64-bit Mersenne Twister whose whole state can be written as decimal text and read
 * back. seed fills the words and leaves the position at the end, which marks them as used up;
 * Twist renews them in place and sets the position back to the start. State writes the words, then
 * the position, and FromState takes such text only after Words has parsed it strictly. Random runs
 * its one shared generator through these.
 */
#include "engine/Random.h"

#include <algorithm>
#include <vector>

namespace eng {

namespace {

constexpr size_t kShift = 156;
constexpr uint64_t kUpper = ~uint64_t(0) << 31;
constexpr uint64_t kLower = ~kUpper;

uint64_t Mix(uint64_t hi, uint64_t lo, uint64_t far) {
    const uint64_t y = (hi & kUpper) | (lo & kLower);
    return far ^ (y >> 1) ^ ((y & 1) ? 0xB5026F5AA96619E9ull : 0);
}

// Decimal words separated by single spaces, each within 64 bits; nothing else, so that the
// text from a file never meets a stream's leniency (signs, blanks, locales).
std::optional<std::vector<uint64_t>> Words(const std::string& text, size_t most) {
    std::vector<uint64_t> words;
    if (text.empty() || text.size() > 16384) return std::nullopt;
    size_t i = 0;
    for (;;) {
        if (words.size() == most || i >= text.size() || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        uint64_t w = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const uint64_t d = uint64_t(text[i] - '0');
            // Tested before multiplying, so that w * 10 + d cannot wrap: with w at
            // 1844674407370955161 a digit 5 still fits, a 6 is refused.
            if (w > (~uint64_t(0) - d) / 10) return std::nullopt;
            w = w * 10 + d;
        }
        words.push_back(w);
        if (i == text.size()) return words;
        // The space is consumed here, so a trailing or doubled one fails the digit test at the top
        // of the loop.
        if (text[i++] != ' ') return std::nullopt;
    }
}

}  // namespace

void Twister64::seed(uint64_t s) {
    x_[0] = s;
    for (size_t i = 1; i < kWords; ++i)
        x_[i] = 6364136223846793005ull * (x_[i - 1] ^ (x_[i - 1] >> 62)) + i;
    pos_ = kWords;
}

void Twister64::Twist() {
    // The rising order is part of the result: later words mix in words this same pass has already
    // renewed.
    for (size_t k = 0; k < kWords; ++k)
        x_[k] = Mix(x_[k], x_[(k + 1) % kWords], x_[(k + kShift) % kWords]);
    pos_ = 0;
}

std::string Twister64::State() const {
    std::string out;
    out.reserve(kWords * 21 + 4);
    for (uint64_t w : x_) {
        out += std::to_string(w);
        out += ' ';
    }
    out += std::to_string(pos_);
    return out;
}

std::optional<Twister64> Twister64::FromState(const std::string& text) {
    const auto words = Words(text, kWords + 1);
    if (!words || words->size() < kWords) return std::nullopt;
    const uint64_t pos = words->size() == kWords ? kWords : words->back();
    if (pos > kWords) return std::nullopt;
    Twister64 g;
    std::copy(words->begin(), words->begin() + kWords, g.x_.begin());
    g.pos_ = size_t(pos);
    // An all-zero state never leaves zero: every draw would be the same.
    bool anyBits = false;
    for (uint64_t w : g.x_) anyBits = anyBits || w != 0;
    if (!anyBits) return std::nullopt;
    return g;
}

std::string Random::State() {
    return Gen().State();
}

bool Random::IsState(const std::string& state) {
    return Twister64::FromState(state).has_value();
}

bool Random::Restore(const std::string& state) {
    auto g = Twister64::FromState(state);
    if (!g) return false;
    Gen() = *g;
    return true;
}

}  // namespace eng
