/*
 * Tests that a round in play survives being written as JSON and read back, and that damaged or
 * impossible files are turned away. The first tests work in memory: Sample() fills a KeptRound,
 * ToJson() writes it and Parse() must return an equal one. The KeptRoundFile tests go through
 * RoundFile, whose switch, remembered answer and pending write are static and so outlive a test
 * unless the fixture resets them. Keep() leaves the writing to a worker, so a test calls Flush()
 * before it looks at the disk, and calls Forget() after placing a file by hand so that Kept()
 * reads again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "app/MenuScene.h"
#include "engine/Random.h"
#include "progress/KeptRound.h"
#include "progress/RoundFile.h"
#include "progress/SettingsFixture.h"
#include "screens/Menu.h"

namespace {

using nlohmann::json;

// A round with no field at its default, so a field that is not written cannot pass.
KeptRound Sample() {
    // The fields must agree with each other, or Parse() refuses the round: the angle follows from
    // the laps, lapsShown stays at or below them, and maxNumber is not below the board's highest
    // power of two. Here the highest slot is 1 << 10 = 1024 at i = 10, and maxNumber 11 covers it.
    KeptRound k;
    k.infinity = true;
    k.level = 7;
    // Every third slot is empty, so the board mixes free and taken slots and is never full, which
    // Parse() would refuse.
    for (size_t i = 0; i < k.slots.size(); ++i) k.slots[i] = i % 3 == 0 ? 0 : 1 << (i % 11);
    k.laps = 99998.123456789012;
    // Only the fraction of a lap counts: 0.1234567... of 360 degrees is about 44.44.
    k.angle = float(360.0 * (k.laps - std::trunc(k.laps)));
    k.lapsShown = 99995;
    k.orb = 64;
    k.preview = 2;
    k.score = 123456;
    k.combo = 4;
    k.comboFill = 0.3671875f;
    k.maxNumber = 11;
    k.previousNumber = 2;
    // This reseeds the one global random source, so each call gives the same state and undoes
    // whatever a test had seeded or restored before it.
    eng::Random::Seed(99);
    eng::Random::Range(0, 9);
    k.random = eng::Random::State();
    return k;
}

// Copies by iterators, not up to a terminator, so the case with a NUL after the JSON keeps its
// last byte.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(KeptRound, EveryFieldRoundTripsExactly) {
    const KeptRound base = Sample();
    // Each row changes one field; the file must carry it, bit for bit.
    const std::vector<std::pair<const char*, std::function<void(KeptRound&)>>> rows = {
        {"as is", [](KeptRound&) {}},
        {"mode", [](KeptRound& k) { k.infinity = false; }},
        {"level", [](KeptRound& k) { k.level = 2147483647; }},
        {"a slot",
         [](KeptRound& k) {
             // 2^30 is the largest power of two an int32_t holds. maxNumber has to rise to 30 with
             // it, as 11 would lie below the board.
             k.slots[18] = 1 << 30;
             k.maxNumber = 30;
         }},
        {"an empty slot", [](KeptRound& k) { k.slots[1] = 0; }},
        {"laps, last bit",
         [](KeptRound& k) {
             // Moves the laps by the smallest step a double can make, which is lost if too few
             // digits are written. The angle is worked out again because one that does not fit its
             // laps is refused.
             k.laps = std::nextafter(k.laps, 1e9);
             k.angle = float(360.0 * (k.laps - std::trunc(k.laps)));
         }},
        {"laps below one",
         [](KeptRound& k) {
             // The sum is 0.30000000000000004 as a double, so it needs 17 significant digits. With
             // less than one lap left, lapsShown must be 0 to stay within the laps.
             k.laps = 0.1 + 0.2;  // not 0.3
             k.angle = float(360.0 * k.laps);
             k.lapsShown = 0;
         }},
        {"shown laps", [](KeptRound& k) { k.lapsShown = 3; }},
        {"orb", [](KeptRound& k) { k.orb = 1; }},
        {"preview", [](KeptRound& k) { k.preview = 1024; }},
        {"score", [](KeptRound& k) { k.score = 0; }},
        {"combo", [](KeptRound& k) { k.combo = 1; }},
        {"combo fill", [](KeptRound& k) { k.comboFill = std::nextafter(0.5f, 1.f); }},
        {"maxNumber", [](KeptRound& k) { k.maxNumber = 20; }},
        {"previous number", [](KeptRound& k) { k.previousNumber = 0; }},
        {"random state",
         [](KeptRound& k) {
             // Draws once more from the source Sample() left behind, so the state differs from the
             // one in base.
             eng::Random::Range(0, 9);
             k.random = eng::Random::State();
         }},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        KeptRound k = base;
        change(k);
        // A row that happened to set the value base already has would test nothing, so each change
        // must first show up as a difference.
        if (std::string(name) != "as is") {
            EXPECT_NE(k, base);
        }
        std::string error;
        const auto back = KeptRound::Parse(Bytes(k.ToJson()), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, k);
    }
}

TEST(KeptRound, TheRandomStateDrawsOnAsTheSourceWouldHave) {
    eng::Random::Seed(5);
    for (int i = 0; i < 1000; ++i) eng::Random::Range(0, 30);  // well into the state
    const std::string kept = eng::Random::State();
    std::vector<int> ahead;
    // A 64-bit Mersenne Twister holds 312 words. At one word or more per draw, 400 draws run past
    // the end of the kept words and into newly generated ones.
    for (int i = 0; i < 400; ++i) ahead.push_back(eng::Random::Range(0, 30));
    // Another seed moves the source away, so the draws below can match only if Restore() really
    // brings the state back.
    eng::Random::Seed(77);
    ASSERT_TRUE(eng::Random::Restore(kept));
    for (int i = 0; i < 400; ++i) ASSERT_EQ(eng::Random::Range(0, 30), ahead[size_t(i)]) << i;
}

// Whatever a single flipped bit does to the file, it never continues another round.
TEST(KeptRound, NoSingleFlippedBitReadsAsAnotherRound) {
    const KeptRound k = Sample();
    const std::string text = k.ToJson();
    int refused = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string t = text;
        // The flipped bit moves along with the byte: bit 0 in byte 0, bit 1 in byte 9, bit 7 in
        // byte 15. Going through all eight bits of every byte would take eight times as many
        // parses.
        t[i] = char(t[i] ^ (1 << (i % 8)));
        const auto back = KeptRound::Parse(Bytes(t), nullptr);
        if (!back)
            ++refused;
        else
            ASSERT_EQ(*back, k) << "byte " << i;
    }
    // The loop also accepts a flip that still reads as the same round. This bound keeps that the
    // exception: of 1000 bytes, more than 900 must be refused.
    EXPECT_GT(refused, int(text.size()) * 9 / 10);
}

// Rounds kept before the check was written: the desktop's, and the page's with its random
// state as the page's library wrote it (see the engine's fixture).
TEST(KeptRound, FilesOfTheFirstVersionStillRead) {
    // The fixture's first line is the state as text; the number after it is what the generator
    // must give next from that state.
    std::ifstream in(std::string(RINGMERGE_SOURCE_DATA) +
                     "/../tests/engine/data/llvm_mt19937_64_state.txt");
    std::string pageState;
    ASSERT_TRUE(std::getline(in, pageState));
    uint64_t pageNext = 0;
    ASSERT_TRUE(in >> pageNext);
    for (const std::string& state : {Sample().random, pageState}) {
        SCOPED_TRACE(state.size());
        KeptRound k = Sample();
        k.random = state;
        json j = json::parse(k.ToJson());
        // Both steps are needed to make a first-version file: one that says it is current but has
        // no check is refused.
        j.erase("check");
        j["version"] = 1;
        std::string error;
        const auto back = KeptRound::Parse(Bytes(j.dump(2)), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, k);
    }
    // Sample() reseeded the source inside the loop, so the page's state is restored only now. Its
    // next output shows that the text was understood, not merely carried along.
    ASSERT_TRUE(eng::Random::Restore(pageState));
    EXPECT_EQ(eng::Twister64::FromState(eng::Random::State()).value()(), pageNext);
}

// Gives each test a data folder, the round file switched on and nothing remembered from the test
// before.
class KeptRoundFile : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        RoundFile::Forget();
        RoundFile::Enable(true);
        std::filesystem::create_directories(dataDir);
    }
    void TearDown() override {
        // A hold left on would carry over into the next test, whose writes would then wait for a
        // Flush().
        RoundFile::HoldWritesUntilFlush(false);
        RoundFile::Forget();
        RoundFile::Enable(false);
        SettingsFixture::TearDown();
    }
    std::string RoundPath() const { return eng::files::Join(dataDir, "round.json"); }
};

// The field checks of both versions, on files of the first (no "check" to stop them first).
TEST_F(KeptRoundFile, DamagedForeignOrImpossibleFilesAreKeptAsideAndNotOffered) {
    json good = json::parse(Sample().ToJson());
    good.erase("check");
    good["version"] = 1;
    // A file of the current version with one bit of its random state flipped.
    std::string flipped = Sample().ToJson();
    // The quoted key takes 8 characters, so offset 20 falls inside the long state text. Flipping
    // the lowest bit turns a digit into its neighbour, such as 4 into 5, which can still look like
    // a state; the check has to catch it.
    flipped[flipped.find("\"random\"") + 20] ^= 0x01;
    json unchecked = json::parse(Sample().ToJson());
    unchecked.erase("check");
    auto with = [&](const char* key, json v) {
        json j = good;
        j[key] = std::move(v);
        return j.dump();
    };
    auto without = [&](const char* key) {
        json j = good;
        j.erase(key);
        return j.dump();
    };
    json fullBoard = good;
    for (auto& ring : fullBoard["slots"])
        for (auto& n : ring) n = 2;
    json shortRing = good;
    // Leaves five numbers in the inner ring of six.
    shortRing["slots"][1].erase(0);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "{\"format\": \"ringmerge-round\","},
        {"garbage after it", good.dump() + " x"},
        {"a byte-order mark before it", "\xEF\xBB\xBF" + Sample().ToJson()},
        {"a NUL after it", good.dump() + std::string(1, '\0')},
        // 1e400 cannot be a double: the reader's own range error must be caught too.
        {"a number past double",
         [&] {
             std::string t = good.dump();
             // The search text is 7 characters long and its closing quote keeps it from matching
             // "lapsShown". The insertion gives "laps":1e400, "x":99998.12..., so the old value
             // moves to an unused key and the text stays well-formed. dump() without an indent
             // puts no space after the colon, which the offset relies on.
             t.replace(t.find("\"laps\":") + 7, 0, "1e400, \"x\":");
             return t;
         }()},
        {"foreign JSON", R"({"leaderboards": {}})"},
        {"an array", "[1, 2, 3]"},
        {"a later version", with("version", 3)},
        {"version 0", with("version", 0)},
        {"a flipped bit", flipped},
        {"no check", unchecked.dump()},
        {"the check of another round",
         [&] {
             json j = json::parse(Sample().ToJson());
             KeptRound other = Sample();
             other.score += 1;
             // The check is a genuine one, but for a score of 123457 while the file says 123456.
             j["check"] = json::parse(other.ToJson())["check"];
             return j.dump();
         }()},
        {"no mode", without("mode")},
        {"an unknown mode", with("mode", "Endless")},
        {"a short ring", shortRing.dump()},
        {"a slot of 3",
         [&] {
             json j = good;
             j["slots"][2][5] = 3;
             return j.dump();
         }()},
        {"a slot of 2^31",
         [&] {
             // A power of two, but one past the int32_t range; the unsigned literal keeps it
             // positive in the JSON.
             json j = good;
             j["slots"][2][5] = 2147483648u;
             return j.dump();
         }()},
        {"a full board", fullBoard.dump()},
        {"negative laps", with("laps", -1.5)},
        {"no laps left", with("laps", 0)},
        {"laps as text", with("laps", "12")},
        {"an angle off its laps", with("angle", 10)},
        {"shown laps above laps", with("lapsShown", 100000)},
        {"an orb of 0", with("orb", 0)},
        {"a score as a fraction", with("score", 1.5)},
        {"a negative combo", with("combo", -2)},
        {"a fill above 1", with("comboFill", 1.5)},
        {"maxNumber below the board", with("maxNumber", 2)},
        {"a random state of zeros", with("random", "0")},
        {"a random state as a number", with("random", 5)},
    };
    // Files set aside pile up in the folder over the cases, and each takes the next number, so the
    // third bad file must end in ".corrupt-3".
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& text = c.text;
        RoundFile::Forget();
        testutil::WriteBytes(RoundPath(), Bytes(text));
        logs.clear();
        EXPECT_FALSE(RoundFile::Kept());
        ++n;
        const std::string aside = RoundPath() + ".corrupt-" + std::to_string(n);
        EXPECT_TRUE(std::filesystem::exists(aside));
        EXPECT_EQ(testutil::ReadBytes(aside), Bytes(text));
        EXPECT_FALSE(std::filesystem::exists(RoundPath()));
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("cannot be read"), std::string::npos) << logs[0];
        // The reason for the refusal must stay on one log line, even when it comes from the JSON
        // reader.
        EXPECT_EQ(logs[0].find('\n'), std::string::npos);
        // Asked again, it is not read again nor logged again.
        EXPECT_FALSE(RoundFile::Kept());
        EXPECT_EQ(logs.size(), 1u);
    }
    // The settings file was never touched on the way.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(KeptRoundFile, TheMenuOffersContinueOnlyForAReadableRound) {
    RegisterScenes(*engine);
    BuildAppObjects(*engine, MakeOrbSprites(), DefaultConstantsPath());
    auto menuHasContinue = [&] {
        const MenuScene s = BuildMenuScene(*engine);
        // Taken before the menu is destroyed, as the pointers in s lead to its objects.
        const bool has = s.continueButton != nullptr;
        if (has) {
            // Above the two modes, which share the row below it.
            const float y = s.continueButton->gameObject().position().y;
            EXPECT_GT(y, s.classic->gameObject().position().y);
            EXPECT_EQ(s.classic->gameObject().position().y, s.infinity->gameObject().position().y);
        }
        engine->Destroy(&s.menu->gameObject());
        engine->Step(1.0 / 64);
        return has;
    };
    EXPECT_FALSE(menuHasContinue());
    testutil::WriteBytes(RoundPath(), Bytes(Sample().ToJson()));
    RoundFile::Forget();
    EXPECT_TRUE(menuHasContinue());
    // Valid JSON without a single field of a round: the file is there, yet the button must not be.
    testutil::WriteBytes(RoundPath(), Bytes("{}"));
    RoundFile::Forget();
    EXPECT_FALSE(menuHasContinue());
}

TEST_F(KeptRoundFile, KeepWritesAtomicallyAndDropRemovesAndOffSwitchTouchesNothing) {
    const KeptRound k = Sample();
    RoundFile::Keep(k);
    RoundFile::Flush();
    std::string error;
    const auto read = RoundFile::Read(RoundPath(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, k);
    RoundFile::Drop();
    RoundFile::Flush();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
    EXPECT_FALSE(RoundFile::Kept());

    // Switched off before the file is laid down, so nothing below may read, rewrite or remove it,
    // though it holds a perfectly readable round.
    RoundFile::Enable(false);
    testutil::WriteBytes(RoundPath(), Bytes(k.ToJson()));
    RoundFile::Forget();
    EXPECT_FALSE(RoundFile::Kept());  // not even read
    RoundFile::Keep(k);
    RoundFile::Drop();
    RoundFile::Flush();
    EXPECT_EQ(testutil::ReadBytes(RoundPath()), Bytes(k.ToJson()));
    // Nor may there be a file set aside or a half-written one next to it.
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"round.json"});
}

// Checked on the file itself the moment Drop returns, with the worker as slow as it can be:
// a round just recorded must not come back should the game die now.
TEST_F(KeptRoundFile, ADroppedRoundIsGoneFromTheDiskWhenDropReturns) {
    KeptRound k = Sample();
    RoundFile::Keep(k);
    RoundFile::Flush();
    ASSERT_TRUE(std::filesystem::exists(RoundPath()));
    RoundFile::HoldWritesUntilFlush(true);
    // The score changes so that this Keep() has something new to write; the same round again would
    // leave the worker idle and the test without a waiting write.
    k.score += 10;
    RoundFile::Keep(k);  // still waiting for the worker
    RoundFile::Drop();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
    RoundFile::HoldWritesUntilFlush(false);
    // If Drop() had removed the file but left the waiting write in place, this Flush() would bring
    // the round back.
    RoundFile::Flush();
    EXPECT_FALSE(std::filesystem::exists(RoundPath()));
}

// A folder that cannot be written (a full disk, a file where the folder should be): one line
// until a write works again, and the very round that failed is written once it can be.
TEST_F(KeptRoundFile, AFailedKeepSaysSoOnceAndIsWrittenOnceTheFolderWorksAgain) {
    const std::string blocker = eng::files::Join(root, "blocker");
    auto block = [&] {
        // By the second call the blocker is a folder with a written round in it, so a plain remove
        // would fail.
        std::filesystem::remove_all(blocker);
        testutil::WriteBytes(blocker, Bytes("x"));
    };
    block();
    // The data folder now lies beneath a regular file, so it cannot be created and each write
    // fails.
    eng::Paths::SetDataDir(eng::files::Join(blocker, "data"));
    RoundFile::Forget();
    const std::string path = RoundFile::Path();
    auto says = [&](const std::string& what) {
        return std::count_if(logs.begin(), logs.end(), [&](const std::string& l) {
            return l.find(what) != std::string::npos;
        });
    };
    logs.clear();
    KeptRound k = Sample();
    for (int shot = 0; shot < 3; ++shot) {
        k.score += 10;
        RoundFile::Keep(k);
        // Flushing after every shot makes each round a failed write of its own, with scores
        // 123466, 123476 and 123486, and still only one line may be logged.
        RoundFile::Flush();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(says("Could not keep the round"), 1);

    // Writable again: the same round, handed again (a pause with no shot since), is written.
    std::filesystem::remove(blocker);
    // k is still the round of the last failed write. Were a failed round remembered as written,
    // this Keep() would skip it. The write also has to create the folders, since removing the
    // blocker left none.
    RoundFile::Keep(k);
    RoundFile::Flush();
    std::string error;
    const auto read = RoundFile::Read(path, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, k);
    EXPECT_EQ(says("The round is kept again"), 1);
    // Nothing more to write, and the next failure is said again.
    RoundFile::Keep(k);
    RoundFile::Flush();
    EXPECT_EQ(says("The round is kept again"), 1);
    block();
    k.score += 10;
    RoundFile::Keep(k);
    RoundFile::Flush();
    // The log is not cleared in between, so 2 means one line for the first run of failures and one
    // for this failure.
    EXPECT_EQ(says("Could not keep the round"), 2);
}

}  // namespace
