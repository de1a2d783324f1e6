#include "engine/Random.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The desktop's seeded runs must not change: our draws are GCC's library's, number for number.
#if defined(__GLIBCXX__)
TEST(RandomDraws, MatchTheDesktopLibraryForEveryRange) {
    const std::pair<int, int> ranges[] = {{0, 0}, {0, 1}, {1, 6}, {-3, 3}, {0, 18}, {-100000, 7}};
    for (auto [lo, hi] : ranges) {
        std::mt19937_64 ours(42), theirs(42);
        std::uniform_int_distribution<int> d(lo, hi);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(eng::UniformInt(ours, lo, hi), d(theirs)) << lo << ".." << hi << " #" << i;
    }
    std::mt19937_64 ours(7), theirs(7);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(eng::UniformReal(ours, 0.3, 1.8),
                  std::uniform_real_distribution<double>(0.3, 1.8)(theirs));
        ASSERT_EQ(eng::UniformReal(ours, 0.f, 1.f),
                  std::uniform_real_distribution<float>(0.f, 1.f)(theirs));
    }
}
#endif

// Ranges far below the generator's, where a plain modulo would favour the low values.
TEST(RandomDraws, StayInRangeAndReachBothEnds) {
    std::mt19937_64 g(3);
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        const int v = eng::UniformInt(g, -3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[v + 3];
    }
    for (int n : seen) EXPECT_GT(n, 800);
    for (int i = 0; i < 10000; ++i) {
        const float f = eng::UniformReal(g, 0.f, 1.f);
        ASSERT_GE(f, 0.f);
        ASSERT_LT(f, 1.f);
    }
}

}  // namespace
