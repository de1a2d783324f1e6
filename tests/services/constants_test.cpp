/*
 * Checks how the constants table is filled from a JSON file: the form of the shipped values, the
 * refusal of bad files, the replacement of values, and the choice of path. The table is static and
 * outlives a test, so the fixture loads the shipped file before each one. Tests then alter a
 * parsed copy of that file, write it to a temporary directory and load it from there. Comparing
 * the table with the parsed copy shows whether a load took effect or left things alone.
 */
#include "services/Constants.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

namespace fs = std::filesystem;

const std::string kShipped = std::string(RINGMERGE_SOURCE_DATA) + "/constants.json";

class ConstantsFile : public ::testing::Test {
  protected:
    // The process id in the directory name keeps test programs running at the same time apart. If
    // the shipped file fails to load, the fatal assertion stops here and GoogleTest skips the test
    // body.
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("rm_constants_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(Constants::Load(kShipped, &error)) << error;
        std::ifstream in(kShipped);
        shipped = nlohmann::json::parse(in);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file, so the returned path can be loaded at once.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = (dir / name).string();
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir;
    // Parsed apart from Constants, so it can serve as the expected value.
    nlohmann::json shipped;
};

TEST_F(ConstantsFile, ShippedValuesHaveTheirDocumentedForms) {
    // An ad unit has a slash between its two numbers, while the app ID checked below has a tilde.
    const std::string adUnit = "ca-app-pub-[0-9]{16}/[0-9]{10}";
    // Patterns check the shape without repeating the value. A lookahead such as (?=.{29}$) fixes
    // the total length while the rest checks the structure; (?=[A-Z_]*_) asks for at least one
    // underscore among the nine characters before the hyphen.
    const std::pair<const std::string&, std::string> forms[] = {
        {Constants::FACEBOOK_LINK(), "https://.{17}"},
        {Constants::TWITTER_LINK(), "https://.{12}"},
        {Constants::APP_LINK_ANDROID(), "https://play\\.google\\.com/store/apps/details\\?id=" +
                                            Constants::AppsFlyer_Android_Package_Name()},
        {Constants::MORE_APP_LINS(), "https://.{26}"},
        {Constants::COSTUMER_SUPPORT_EMAIL(), "(?=.{29}$)[^@\\s]+@[^@\\s]+\\.[a-z]+"},
        {Constants::AdMob_Android_ID(), "ca-app-pub-[0-9]{16}~[0-9]{10}"},
        {Constants::AdMob_Android_Only_Video_ID(), adUnit},
        {Constants::AdMob_Android_Interstitial_ID(), adUnit},
        {Constants::AdMob_Android_ReActive_ID(), adUnit},
        {Constants::AdMob_Android_Banner_ID(), adUnit},
        {Constants::AdMob_Android_Reward_ID(), adUnit},
        {Constants::Vungle_APP_ID(), "[0-9a-f]{24}"},
        {Constants::Vungle_Interstitial_ID(), "[A-Z]{7}-[0-9]{7}"},
        {Constants::Vungle_Reward_ID(), "(?=[A-Z_]*_)[A-Z_]{9}-[0-9]{7}"},
        {Constants::Vungle_ReActivity_Id(), "[A-Z_]{11}-[0-9]{7}"},
        {Constants::AppsFlyer_Dev_Key(), "[A-Za-z0-9]{22}"},
        {Constants::AppsFlyer_Android_Package_Name(), "(?=.{28}$)[a-z]+(\\.[a-z]+)+"},
        {Constants::GPGS_LEADERBOARD_HIGH_SCORE(), "[A-Za-z0-9]{18}"},
        {Constants::WEB_URL(), "http://localhost:8000/"},
    };
    for (const auto& [value, form] : forms) {
        SCOPED_TRACE(form);
        EXPECT_TRUE(std::regex_match(value, std::regex(form)));
    }
    EXPECT_TRUE(Constants::EVERYPLAY_ENABLED());
}

TEST_F(ConstantsFile, LoadErrorsNameTheFileAndTheFaultButNoValue) {
    // Each copy differs from the shipped file in one entry, so a refusal can only come from that
    // entry.
    auto without = shipped;
    without.erase("Vungle_Reward_ID");
    auto wrongText = shipped;
    wrongText["FACEBOOK_LINK"] = 5;
    auto wrongSwitch = shipped;
    wrongSwitch["EVERYPLAY_ENABLED"] = "yes";
    auto notWeb = shipped;
    // A valid JSON string, so a check of the type alone would let it through; the scheme has to be
    // looked at.
    notWeb["WEB_URL"] = "javascript:alert(1)";
    struct Case {
        std::string path, mustName;
    };
    const Case cases[] = {
        {(dir / "absent.json").string(), "absent.json"},
        {Write("broken.json", "{\"AppsFlyer_Dev_Key\": \"SECRETKEY0123456789ABC\" oops}"),
         "not valid JSON"},
        {Write("list.json", "[1, 2]"), "one JSON object"},
        {Write("missing.json", without.dump()), "\"Vungle_Reward_ID\""},
        {Write("text.json", wrongText.dump()), "\"FACEBOOK_LINK\" must be a string"},
        {Write("switch.json", wrongSwitch.dump()), "\"EVERYPLAY_ENABLED\" must be true or false"},
        {Write("web.json", notWeb.dump()), "\"WEB_URL\" must be an http:// or https:// address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(Constants::Load(c.path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.mustName), std::string::npos) << error;
        // The key text in broken.json stands just before the syntax error, where a parser message
        // quoting its input would repeat it.
        EXPECT_EQ(error.find("SECRETKEY"), std::string::npos) << error;
        // The files made from the shipped copy carry the real key, so it must stay out of the
        // messages too.
        EXPECT_EQ(error.find(Constants::AppsFlyer_Dev_Key()), std::string::npos) << error;
        // A failed load leaves the table as it was.
        EXPECT_EQ(Constants::FACEBOOK_LINK(), shipped["FACEBOOK_LINK"].get<std::string>());
        // The shipped value is true, so the file with "yes" must not have switched it off.
        EXPECT_TRUE(Constants::EVERYPLAY_ENABLED());
    }
}

TEST_F(ConstantsFile, EveryValueComesFromTheFile) {
    auto changed = shipped;
    changed["TWITTER_LINK"] = "https://x.example/zz";
    changed["EVERYPLAY_ENABLED"] = false;
    changed["WEB_URL"] = "https://play.example/ringmerge/";
    std::string error;
    ASSERT_TRUE(Constants::Load(Write("changed.json", changed.dump()), &error)) << error;
    EXPECT_EQ(Constants::TWITTER_LINK(), "https://x.example/zz");
    EXPECT_FALSE(Constants::EVERYPLAY_ENABLED());
    EXPECT_EQ(Constants::WEB_URL(), "https://play.example/ringmerge/");
    // An older file without it keeps the default.
    changed.erase("WEB_URL");
    // The load before this one set another WEB_URL. Getting the default now shows that a missing
    // entry is reset, not carried over from the earlier table.
    ASSERT_TRUE(Constants::Load(Write("older.json", changed.dump()), &error)) << error;
    EXPECT_EQ(Constants::WEB_URL(), "http://localhost:8000/");
    // Puts the shipped values back, as the static table would otherwise keep these.
    ASSERT_TRUE(Constants::Load(kShipped, &error)) << error;
}

TEST_F(ConstantsFile, DefaultPathTakesTheEnvironmentOverride) {
    const char* old = std::getenv("RINGMERGE_DATA");
    // Copied because changing the environment may invalidate the pointer from getenv. After this,
    // old only tells whether the variable was set, so one set to an empty text is restored as set
    // and not removed.
    const std::string saved = old ? old : "";
    // The run itself may have the variable set, which would hide the fallback to the argument.
    unsetenv("RINGMERGE_DATA");
    EXPECT_EQ(Constants::DefaultPath("/opt/rm/data"), "/opt/rm/data/constants.json");
    setenv("RINGMERGE_DATA", "/elsewhere", 1);
    // The override replaces the directory only; the file name is still appended. The new value
    // counts at once, so the environment is read at each call.
    EXPECT_EQ(Constants::DefaultPath("/opt/rm/data"), "/elsewhere/constants.json");
    if (old)
        setenv("RINGMERGE_DATA", saved.c_str(), 1);
    else
        unsetenv("RINGMERGE_DATA");
}

}  // namespace
