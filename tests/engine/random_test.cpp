#include "engine/Random.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// Every library's std::mt19937_64 draws the same numbers; ours must too, across twists.
TEST(Twister64, DrawsAsTheStandardEngineAndItsStateIsTheDesktopsText) {
    for (uint64_t seed : {uint64_t(0), uint64_t(0x5EED), ~uint64_t(0)}) {
        eng::Twister64 ours(seed);
        std::mt19937_64 theirs(seed);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(ours(), theirs()) << seed << " #" << i;
#if defined(__GLIBCXX__)
            // The desktop's kept rounds were written by GCC's library: same text, so they
            // read on as they were.
            if (i == 0 || i == 310 || i == 311 || i == 999) {
                std::ostringstream text;
                text << theirs;
                ASSERT_EQ(ours.State(), text.str()) << seed << " #" << i;
            }
#endif
        }
    }
}

TEST(Twister64, ItsStateReadsBackToTheSameDraws) {
    for (int draws : {0, 1, 311, 312, 313}) {
        SCOPED_TRACE(draws);
        eng::Twister64 a(9);
        for (int i = 0; i < draws; ++i) a();
        const auto b = eng::Twister64::FromState(a.State());
        ASSERT_TRUE(b);
        EXPECT_EQ(*b, a);
        eng::Twister64 c = *b;
        for (int i = 0; i < 700; ++i) ASSERT_EQ(c(), a()) << i;
    }
}

// Written by the page's library (LLVM's, under Emscripten): seeded 20270102, 1000 draws, then
// its state (312 words, no position) and the next four draws.
TEST(Twister64, ThePagesStateTextDrawsOnAsThePageWould) {
    std::ifstream in(std::string(RINGMERGE_SOURCE_DATA) +
                     "/../tests/engine/data/llvm_mt19937_64_state.txt");
    std::string state;
    ASSERT_TRUE(std::getline(in, state));
    std::vector<uint64_t> next;
    for (uint64_t n; in >> n;) next.push_back(n);
    ASSERT_EQ(next.size(), 4u);

    auto g = eng::Twister64::FromState(state);
    ASSERT_TRUE(g);
    for (uint64_t n : next) EXPECT_EQ((*g)(), n);
    // The same draws once written back in our own form.
    ASSERT_TRUE(eng::Random::Restore(state));
    const std::string ours = eng::Random::State();
    EXPECT_NE(ours, state);
    auto h = eng::Twister64::FromState(ours);
    ASSERT_TRUE(h);
    for (uint64_t n : next) EXPECT_EQ((*h)(), n);
}

TEST(Twister64, RefusesAnyOtherText) {
    const std::string good = eng::Twister64(4).State();  // ends in " 312"
    const std::string words = good.substr(0, good.rfind(' '));
    const std::string zeros = [] {
        std::string z = "0";
        for (int i = 1; i < 312; ++i) z += " 0";
        return z;
    }();
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a word short", words.substr(0, words.rfind(' '))},
        {"a word too many", good + " 7"},
        {"a position past the words", words + " 313"},
        {"a word past 64 bits", "18446744073709551616" + good.substr(good.find(' '))},
        {"a sign", "+" + good},
        {"a leading blank", " " + good},
        {"a trailing blank", good + " "},
        {"two blanks", words + "  312"},
        {"a tab", words + "\t312"},
        {"a letter", words + " 31x"},
        {"all zeros", zeros},
        {"all zeros with a position", zeros + " 5"},
    };
    EXPECT_TRUE(eng::Twister64::FromState(good));
    EXPECT_TRUE(eng::Twister64::FromState(words));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(eng::Twister64::FromState(c.text));
        EXPECT_FALSE(eng::Random::IsState(c.text));
    }
}

}  // namespace
