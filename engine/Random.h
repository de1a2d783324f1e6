#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace eng {

// Draws from a generator that give the same numbers with every C++ library: the standard
// distributions are each library's own, and a seeded run must play alike on every
// platform. They draw as GCC's library does, so the desktop's seeded runs stay as they were.

// Uniform in [0, range), range > 0: Lemire's nearly divisionless method.
inline uint64_t UniformBelow(std::mt19937_64& g, uint64_t range) {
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
inline int UniformInt(std::mt19937_64& g, int lo, int hi) {
    const uint64_t span = uint64_t(int64_t(hi)) - uint64_t(int64_t(lo));
    return int(uint64_t(int64_t(lo)) + UniformBelow(g, span + 1));
}

// Uniform in [0, 1) from one draw.
template <class Real>
Real UniformCanonical(std::mt19937_64& g) {
    const Real r = Real(g()) / Real(18446744073709551616.0);  // 2^64
    return r >= Real(1) ? std::nextafter(Real(1), Real(0)) : r;
}

template <class Real>
Real UniformReal(std::mt19937_64& g, Real lo, Real hi) {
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
    static std::mt19937_64& Gen() {
        static std::mt19937_64 g(0x5EED);
        return g;
    }
};

}  // namespace eng
