#pragma once
#include <cstdint>
#include <random>

namespace eng {

// The one seeded random source of the app.
class Random {
  public:
    static void Seed(uint64_t seed) { Gen().seed(seed); }
    // Uniform integer, both ends included.
    static int Range(int lo, int hi) {
        if (hi < lo) return lo;
        std::uniform_int_distribution<int> d(lo, hi);
        return d(Gen());
    }
    static float Range01() { return std::uniform_real_distribution<float>(0.f, 1.f)(Gen()); }

  private:
    static std::mt19937_64& Gen() {
        static std::mt19937_64 g(0x5EED);
        return g;
    }
};

}  // namespace eng
