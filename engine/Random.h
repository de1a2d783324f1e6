#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace eng {

// The 64-bit Mersenne Twister, drawing exactly as std::mt19937_64 does, with a state text
// of its own: each C++ library writes that engine's state in its own form (GCC's adds its
// position, LLVM's rotates the words and leaves it out), and a kept round must read back on
// every platform.
class Twister64 {
  public:
    using result_type = uint64_t;
    static constexpr size_t kWords = 312;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~uint64_t(0); }

    explicit Twister64(uint64_t s = 5489u) { seed(s); }
    void seed(uint64_t s);
    result_type operator()() {
        if (pos_ >= kWords) Twist();
        uint64_t z = x_[pos_++];
        z ^= (z >> 29) & 0x5555555555555555ull;
        z ^= (z << 17) & 0x71D67FFFEDA60000ull;
        z ^= (z << 37) & 0xFFF7EEE000000000ull;
        return z ^ (z >> 43);
    }

    // The 312 words and then the position in them, as GCC's library writes the engine.
    std::string State() const;
    // That text, or the 312 words alone (LLVM's library, oldest first: where the next twist
    // starts, so as at position 312); nullopt for anything else.
    static std::optional<Twister64> FromState(const std::string& text);

    friend bool operator==(const Twister64&, const Twister64&) = default;

  private:
    void Twist();

    std::array<uint64_t, kWords> x_{};
    size_t pos_ = kWords;
};

// Draws from a generator that give the same numbers with every C++ library: the standard
// distributions are each library's own, and a seeded run must play alike on every
// platform. They draw as GCC's library does, so the desktop's seeded runs stay as they were.

// Uniform in [0, range), range > 0: Lemire's nearly divisionless method.
template <class G>
uint64_t UniformBelow(G& g, uint64_t range) {
    unsigned __int128 product = (unsigned __int128)g() * range;
    uint64_t low = uint64_t(product);
    if (low < range) {
        const uint64_t threshold = -range % range;
        while (low < threshold) {
            product = (unsigned __int128)g() * range;
            low = uint64_t(product);
        }
    }
    return uint64_t(product >> 64);
}

// Uniform integer, both ends included (hi >= lo).
template <class G>
int UniformInt(G& g, int lo, int hi) {
    const uint64_t span = uint64_t(int64_t(hi)) - uint64_t(int64_t(lo));
    return int(uint64_t(int64_t(lo)) + UniformBelow(g, span + 1));
}

// Uniform in [0, 1) from one draw.
template <class Real, class G>
Real UniformCanonical(G& g) {
    const Real r = Real(g()) / Real(18446744073709551616.0);  // 2^64
    return r >= Real(1) ? std::nextafter(Real(1), Real(0)) : r;
}

template <class Real, class G>
Real UniformReal(G& g, Real lo, Real hi) {
    return UniformCanonical<Real>(g) * (hi - lo) + lo;
}

// The one seeded random source of the app.
class Random {
  public:
    static void Seed(uint64_t seed) { Gen().seed(seed); }
    // Uniform integer, both ends included.
    static int Range(int lo, int hi) {
        if (hi < lo) return lo;
        return UniformInt(Gen(), lo, hi);
    }
    static float Range01() { return UniformReal(Gen(), 0.f, 1.f); }
    // One whole draw: a round reseeds the source with it, so a replay keeps 8 bytes, not the
    // source's 2.5 KB state.
    static uint64_t Next64() { return Gen()(); }

    // The source's whole state as text, so a kept round can draw on exactly as it would have.
    static std::string State();
    // Takes a state that State() wrote; false, and the source untouched, for anything else.
    static bool Restore(const std::string& state);
    static bool IsState(const std::string& state);

  private:
    static Twister64& Gen() {
        static Twister64 g(0x5EED);
        return g;
    }
};

}  // namespace eng
