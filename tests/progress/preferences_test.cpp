/*
 * Checks that the player's preferences survive the way to disk and back, and what happens when the
 * file is damaged or holds values out of range. Text goes through Serialize and Parse directly, or
 * through the shared Preferences object, where Load reads a path and later changes write to it.
 * Since that object outlives a test, Reset is what stands in for a restart: it drops the values in
 * memory, so a following Load can take them only from the file. Damage to the palette or reduced
 * motion rejects the whole file, while damage to the window costs just the window.
 */
#include "progress/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "progress/SettingsFixture.h"

namespace {

class PreferencesFile : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Tests put files here directly, before Preferences has written anything, so the folder
        // must exist.
        std::filesystem::create_directories(dataDir);
        path = eng::files::Join(dataDir, Preferences::FileName());
    }
    void TearDown() override {
        // The object is shared by the whole process; without this, one test's choices and path
        // could reach the next.
        Preferences::Get().Reset();
        SettingsFixture::TearDown();
    }
    // Copies the bytes unchanged, so text that is not valid UTF-8 reaches the file as given.
    void Write(const std::string& text) { testutil::WriteBytes(path, {text.begin(), text.end()}); }
    std::string Read() const {
        const auto b = testutil::ReadBytes(path);
        return {b.begin(), b.end()};
    }
    std::string path;
};

TEST_F(PreferencesFile, EveryValueSurvivesTheFile) {
    using P = Preferences::Values;
    // The window positions are optional: one case leaves them unset, which must come back as unset
    // and not as 0.
    const P cases[] = {
        {},
        {true, false, {}},
        {false, true, {800, 1200, std::nullopt, std::nullopt, false}},
        {true, true, {540, 960, -1200, 40, true}},  // a display left of the main one
    };
    for (const P& v : cases) {
        std::string error;
        const auto back = Preferences::Parse(Preferences::Serialize(v), &error);
        ASSERT_TRUE(back) << error << "\n" << Preferences::Serialize(v);
        EXPECT_EQ(*back, v) << Preferences::Serialize(v);
    }
    // Keys a later version may add are no harm.
    EXPECT_TRUE(Preferences::Parse(R"({"palette": "standard", "sparkles": 3})", nullptr));
}

TEST_F(PreferencesFile, AChangeIsWrittenAtOnceAndReadAtTheNextStart) {
    Preferences& p = Preferences::Get();
    p.Load(path);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{}) << "a first start writes nothing";
    int changes = 0;
    const auto token = p.changed.Subscribe([&] { ++changes; });
    p.colourBlind(true);
    p.colourBlind(true);  // no change, no write
    p.reducedMotion(true);
    p.window({700, 1000, 10, 20, true});
    p.changed.Unsubscribe(token);  // the counter goes out of scope; the settings stay
    // Four setter calls give three notifications, because the repeated colourBlind(true) changes
    // nothing.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"preferences.json"});  // no temporary left

    // Forgets the values in memory, so the checks below depend on the file alone.
    p.Reset();
    p.Load(path);
    EXPECT_TRUE(p.colourBlind());
    EXPECT_TRUE(p.reducedMotion());
    EXPECT_EQ(p.window(), (Preferences::Window{700, 1000, 10, 20, true}));
    EXPECT_TRUE(logs.empty());
}

TEST_F(PreferencesFile, ADamagedFileIsKeptAsideAndTheDefaultsPlayOn) {
    struct Case {
        const char* text;
        const char* says;  // in the log line
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"palette\": \"colour-blind\"} {}", "not valid JSON"},  // bytes after the value
        {"[true]", "not a JSON object"},
        {"{\"palette\": \"pink\"}", "palette"},
        {"{\"palette\": 1}", "palette"},
        {"{\"reducedMotion\": 1}", "reducedMotion"},
        {"{\"window\": {\"width\": 1e400, \"height\": 960}}", "number"},  // not JSON's
        {"{\"palette\": \"\xff\"}", "not valid JSON"},                    // not UTF-8
    };
    // Damaged files pile up over the loop, and each must get the next free number, from .corrupt-1
    // to .corrupt-8, without replacing an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        logs.clear();
        Preferences& p = Preferences::Get();
        p.Load(path);
        // Also holds for the case whose first object chooses colour-blind: the bytes after it
        // reject the file as a whole.
        EXPECT_FALSE(p.colourBlind());
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(c.says), std::string::npos) << logs[0];
        ++n;
        const std::string aside = path + ".corrupt-" + std::to_string(n);
        EXPECT_NE(logs[0].find(aside), std::string::npos) << logs[0];
        const auto kept = testutil::ReadBytes(aside);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), c.text) << "kept as it was";
        EXPECT_FALSE(eng::files::Exists(path));
        // The next change starts a good file again.
        p.reducedMotion(true);
        EXPECT_TRUE(Preferences::Parse(Read(), nullptr));
        eng::files::Remove(path);
    }
}

// A window the screen cannot show costs nothing else: out of range is clamped, a window entry
// that is not one is left out, and the palette and reduced motion stay.
TEST_F(PreferencesFile, AWindowOutOfRangeIsClampedAndADamagedOneLeftOutKeepingTheOtherChoices) {
    using W = Preferences::Window;
    struct Case {
        const char* window;
        W read;
        const char* says;  // in the one log line, "" for none
    };
    // Whole numbers of any size are clamped: a height of 15 or -960 becomes 100, a width of 2^64 -
    // 1 becomes 16384, and positions stop at 100000 either way. A fraction, a missing height or a
    // text is not clamped but drops the entire window, including its valid members. Clamping is
    // silent; dropping logs one line.
    const Case cases[] = {
        {R"({"width": 16384, "height": 15, "x": 10, "y": 20})", {16384, 100, 10, 20, false}, ""},
        {R"({"width": 18446744073709551615, "height": -960})", {16384, 100, {}, {}, false}, ""},
        {R"({"width": 540, "height": 960, "x": -200000, "y": 200000, "fullscreen": true})",
         {540, 960, -100000, 100000, true},
         ""},
        {R"({"width": 540.5, "height": 960})", {}, "width"},
        {R"({"width": 540})", {}, "height"},
        {R"({"width": 540, "height": 960, "x": "left"})", {}, "\"x\""},
        {R"([540, 960])", {}, "window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Both other choices are set away from their defaults, so that losing them would be
        // noticed.
        const std::string text =
            std::string(R"({"palette": "colour-blind", "reducedMotion": true, "window": )") +
            c.window + "}";
        Write(text);
        logs.clear();
        Preferences& p = Preferences::Get();
        p.Load(path);
        EXPECT_TRUE(p.colourBlind());
        EXPECT_TRUE(p.reducedMotion());
        EXPECT_EQ(p.window(), c.read);
        if (*c.says) {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(logs[0].find(c.says), std::string::npos) << logs[0];
        } else {
            EXPECT_TRUE(logs.empty());
        }
        EXPECT_EQ(Read(), text) << "left as it is until the next change";
        EXPECT_EQ(DataFiles(), std::vector<std::string>{"preferences.json"});
    }
}

// What the window ends as (a window manager may leave it 15 pixels high) is written so that
// the next start reads it back exactly.
TEST_F(PreferencesFile, TheWindowIsWrittenOnlyAsTheFileAcceptsIt) {
    using W = Preferences::Window;
    // First what the window is left as, then what must be kept. Unset positions stay unset.
    const std::pair<W, W> cases[] = {
        {{1280, 15, 0, 0, false}, {1280, 100, 0, 0, false}},
        {{40000, 960, -300000, 5, true}, {16384, 960, -100000, 5, true}},
        {{800, 1200, {}, {}, false}, {800, 1200, {}, {}, false}},
    };
    Preferences& p = Preferences::Get();
    for (const auto& [left, kept] : cases) {
        // The file is removed at the end of each round, so this load finds none and starts from
        // the defaults.
        p.Load(path);
        p.colourBlind(true);
        p.window(left);
        // The setter itself clamps, so memory and file agree before any reload.
        EXPECT_EQ(p.window(), kept);
        p.Reset();
        logs.clear();
        p.Load(path);
        EXPECT_EQ(p.window(), kept);
        EXPECT_TRUE(p.colourBlind());
        // The message is evaluated only when the check fails, so logs.front() is reached only with
        // an entry present.
        EXPECT_TRUE(logs.empty()) << logs.front();
        eng::files::Remove(path);
    }
}

}  // namespace
