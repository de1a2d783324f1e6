// Damaged outside JSON against every reader: each ends in its value or in one clean line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Scenario.h"
#include "engine/Engine.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "sdk/GameServices.h"
#include "sdk/HouseAdsConfig.h"
#include "services/Constants.h"
#include "services/ModelTest.h"

namespace {

namespace fs = std::filesystem;

// Serves as the good document to damage and as the file `TearDown` loads again.
const std::string kShipped = std::string(RINGMERGE_SOURCE_DATA) + "/constants.json";

// One line a terminal shows as it is: no line break inside, no control byte at all.
::testing::AssertionResult OneCleanLine(const std::string& text) {
    std::string s = text;
    // One line break at the end is allowed: "bad\n" passes, while "bad\n\n" keeps a break and
    // fails. Both "" and "\n" count as empty.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.empty()) return ::testing::AssertionFailure() << "empty";
    // The bytes are read as unsigned because a UTF-8 byte such as 0xC3 could be -61 in a signed
    // `char` and would pass for a control byte.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return ::testing::AssertionFailure() << "control byte in: " << s;
    return ::testing::AssertionSuccess();
}

// Reads in binary so that every byte arrives unchanged. A file that cannot be opened gives an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A damage applied to a good document: inside its top-level object, before or after it.
struct Damage {
    // More than a label for the trace: tests look for "key" in it to pick the damage that some
    // readers must accept, so a new name containing that word changes what is expected.
    const char* name;
    std::string inside;  // put right after the opening brace
    std::string after;   // appended to the whole text
    std::string before = {};
};

// Puts `inside` and a comma after the first brace: {"seed": 4} becomes {"zz": 1e400,"seed": 4}.
// The document therefore needs at least one member of its own, or the comma would be left dangling
// and be a second fault.
std::string Apply(const Damage& d, std::string doc) {
    if (!d.inside.empty()) doc.insert(doc.find('{') + 1, d.inside + ",");
    return d.before + doc + d.after;
}

// Far past the 64 levels that `ParseJson` accepts, and balanced, so the depth is its only fault.
const std::string kDeep = std::string(5000, '[') + std::string(5000, ']');

// The NUL entry gives its length, 8, because a string built from the bare literal would stop at
// the NUL and be empty, leaving the document undamaged.
const Damage kDamages[] = {
    {"a number past a double's range", R"("zz": 1e400)", ""},
    {"a negative one", R"("zz": -1e400)", ""},
    {"NUL and garbage after the document", "", std::string("\0garbage", 8)},
    {"a key with a line break and an escape code", "\"a\\nsecond line\\u001b[2J\": 1", ""},
    {"nesting far too deep", "\"zz\": " + kDeep, ""},
    {"a byte-order mark before the document", "", "", "\xEF\xBB\xBF"},
};

// Gives each test its own temporary folder and diverts the log, then puts back the log sink and
// the constants that the tests replace.
class DamagedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // `mkdtemp` writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char t[] = "/tmp/ringmerge-damaged-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        eng::Log::SetQuiet(true);
        previous = eng::Log::SetSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // The sink in place captures this fixture, so it has to be replaced before the fixture is
        // gone.
        eng::Log::SetSink(previous);
        eng::Log::SetQuiet(false);
        std::string error;
        // The constants are loaded through the class and not into an object of the test, so the
        // shipped ones are read again for whatever test runs next.
        EXPECT_TRUE(Constants::Load(kShipped, &error)) << error;
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out. Writing the same name again replaces the earlier
        // content.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string dir;
    std::vector<std::string> logs;
    eng::Log::Sink previous;
};

}  // namespace

TEST_F(DamagedFiles, ConstantsStopTheStartWithOneLineNamingTheFile) {
    const std::string good = ReadText(kShipped);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        const std::string path = Write("constants.json", Apply(d, good));
        std::string error;
        const bool loaded = Constants::Load(path, &error);
        // An unknown key is no fault of the constants: the ids it needs are all there.
        if (std::string(d.name).find("key") != std::string::npos) {
            EXPECT_TRUE(loaded) << error;
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(OneCleanLine(error));
    }
}

TEST_F(DamagedFiles, AdSettingsFallBackWithOneCleanReason) {
    const std::string good = R"({"default": {"latency": 1, "fill": 0.5}, "seed": 4})";
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        sdk::HouseAdsConfig config;
        // Differs from the 0.5 in the good document, so a refused document that still changed the
        // settings would show.
        config.defaults.fill = 0.125;
        std::string error;
        // Unlike the constants, these settings refuse an unknown key too, so there is no exception
        // for that damage.
        EXPECT_FALSE(sdk::ParseHouseAdsConfig(Apply(d, good), nullptr, config, &error));
        EXPECT_TRUE(OneCleanLine(error));
        EXPECT_EQ(config.defaults.fill, 0.125);  // the defaults stay
    }
    std::string error;
    sdk::HouseAdsConfig config;
    // Here the number out of range sits in a field the reader knows, and the reason must be the
    // same as for a stray one.
    EXPECT_FALSE(
        sdk::ParseHouseAdsConfig(R"({"default": {"latency": 1e400}})", nullptr, config, &error));
    EXPECT_EQ(error, "not valid JSON: a number is out of range");
}

TEST_F(DamagedFiles, ScenariosOfBothKindsExitWithOneCleanLine) {
    const std::string goods[] = {
        R"({"round": {"mode": "Classic"}})",
        R"({"board": ". | . . . . . . | . . . . . . . . . . . ."})",
    };
    for (const std::string& good : goods)
        for (const Damage& d : kDamages) {
            SCOPED_TRACE(good + " / " + d.name);
            const std::string path = Write("scenario.json", Apply(d, good));
            std::ostringstream out, err;
            int rc = 0;
            {
                // The engine lives in its own block and ends before the streams are read, so
                // anything written to them during its teardown is checked as well.
                eng::Engine engine;
                rc = RunScenario(engine, path, out, err);
            }
            EXPECT_EQ(rc, 2);
            EXPECT_EQ(out.str(), "");
            EXPECT_TRUE(OneCleanLine(err.str()));
            // Stricter than `OneCleanLine`, which also accepts text with no line break: the first
            // break must be there and be the last character.
            EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
        }
    // A board token is outside text too.
    const std::string path =
        Write("token.json", "{\"board\": \". | . \\u001b[2J . . . . | . . . . . . . . . . . .\"}");
    std::ostringstream out, err;
    {
        eng::Engine engine;
        EXPECT_EQ(RunScenario(engine, path, out, err), 2);
    }
    EXPECT_TRUE(OneCleanLine(err.str()));
    // The JSON escape becomes a real escape byte in the token, and the message must show it as the
    // visible characters \x1b, so that it cannot act on a terminal.
    EXPECT_NE(err.str().find("'\\x1b[2J'"), std::string::npos) << err.str();
}

TEST_F(DamagedFiles, LeaderboardAndConversionDataRefuseWhatIsNotWholeJson) {
    const std::string board = R"({"leaderboards": {"best": []}})";
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // An unknown key leaves the JSON whole, so both readers below accept that damage and
        // refuse all the others.
        const bool onlyAKey = std::string(d.name).find("key") != std::string::npos;
        const std::string path = Write("leaderboard.json", Apply(d, board));
        sdk::LocalGameServices services(path);
        services.Activate({{"best", "Best"}});
        std::vector<sdk::Leaderboard> boards;
        std::string error;
        EXPECT_EQ(services.Read(&boards, &error), onlyAKey) << error;
        if (!onlyAKey) {
            EXPECT_TRUE(OneCleanLine(error));
        }

        const std::string data = Apply(d, R"({"af_status": "Organic"})");
        EXPECT_EQ(ModelTest::FromJson(data).has_value(), onlyAKey);
    }
}

TEST(ParseJson, WholeDocumentsOnlyAndNoExceptionEver) {
    // `error` is compared in full, and a document that parses must leave it empty.
    struct Case {
        std::string text;
        bool ok;
        std::string error;
    };
    // Byte positions count from 1. In 65 opening brackets the last one is the first too deep,
    // hence byte 65, while 64 levels still pass. In "{} {}" the second document starts at byte 4.
    const Case cases[] = {
        {R"({"a": [1, 2.5, "x"]})", true, ""},
        {"  {}\n\t ", true, ""},
        {"[" + std::string(64, '[') + std::string(64, ']') + "]", false,
         "not valid JSON: nested more than 64 levels deep (at byte 65)"},
        {std::string(64, '[') + std::string(64, ']'), true, ""},
        {R"(["[[[[ inside a string does not nest"])", true, ""},
        {std::string("{}\0", 3), false, "not valid JSON (at byte 3)"},
        {"{} {}", false, "not valid JSON (at byte 4)"},
        {"", false, "not valid JSON (at byte 1)"},
        {"[1e400]", false, "not valid JSON: a number is out of range"},
        {"[-1e400]", false, "not valid JSON: a number is out of range"},
        {"[1e308]", true, ""},
        {"[18446744073709551616]", true, ""},  // past 64 bits: read as a double
        {"[\"\xff\"]", false, "not valid JSON (at byte 3)"},
        {"\xEF\xBB\xBF{}", false, "not valid JSON: it starts with a byte-order mark (at byte 1)"},
        {"[\"\xEF\xBB\xBF\"]", true, ""},  // inside a string it is just a character
    };
    for (const Case& c : cases) {
        // Cut to 40 characters so that the deep nests do not flood the trace.
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        const auto j = eng::ParseJson(c.text, &error);
        EXPECT_EQ(j.has_value(), c.ok) << error;
        EXPECT_EQ(error, c.error);
    }
}
