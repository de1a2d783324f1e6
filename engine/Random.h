#pragma once
#include <cstdint>
#include <optional>
#include <random>
#include <string>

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
