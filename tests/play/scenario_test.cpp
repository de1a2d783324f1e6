/*
 * Runs scenario files through RunScenario with a fresh engine each time and checks the exit code,
 * the two output streams and the step callback. RunFile is the shared path: the tests give it a
 * file and read back a RunResult. Good scenarios must print JSON whose merges, score, combo and
 * board match a table; bad ones must stop before the first step with nothing on the output stream.
 * The last two tests change TMPDIR for the whole process, so they put it back before they check
 * anything.
 */
#include "app/Scenario.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace {

// The trailing slash is needed, as file names are appended to this directly.
const std::string kScenarios = std::string(RINGMERGE_SOURCE_DATA) + "/../tests/scenarios/";

// rc starts at -1, a value that none of the tests here expects, and lastTime at 0, so the first
// step must report a time above zero.
struct RunResult {
    int rc = -1;
    std::string out, err;
    int steps = 0;
    double lastTime = 0;
};

// The engine lives in the inner block so that it is gone before logging is turned back on and
// before the streams are read. The callback counts steps and demands strictly rising times; a
// breach fails the calling test but does not stop the run.
RunResult RunFile(const std::string& path) {
    eng::Log::SetQuiet(true);
    RunResult r;
    std::ostringstream out, err;
    {
        eng::Engine engine;
        r.rc = RunScenario(engine, path, out, err, [&](double t) {
            EXPECT_GT(t, r.lastTime);
            r.lastTime = t;
            ++r.steps;
        });
    }
    eng::Log::SetQuiet(false);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// What one example must yield. Both value lists hold one entry per merge, in the order of the
// merges.
struct Expected {
    const char* file;
    // In {1, 0, 2, 4} the orb in ring 1, slot 0 goes from 2 to 4.
    std::vector<std::vector<int>> merges;  // ring, idx, before, after
    const char* board;
    // The score is not the plain sum of scoreValues: three_steps.json passes 4, 8 and 16, which
    // add up to 28, and ends at 88. The combo ends at the number of merges.
    int score, combo;
    std::vector<int> scoreValues, comboValues;
    int steps;
};

}  // namespace

TEST(ScenarioRunner, ExamplesReproduceTheirCascades) {
    const Expected cases[] = {
        {"chain_of_three.json",
         {{0, 0, 4, 8}},
         "8 | . . . 4 4 . | . . . . . . . . . . . .",
         8,
         1,
         {4},
         {0},
         128},
        {"centre_drop.json",
         {{0, 0, 4, 8}, {1, 0, 2, 4}},
         "8 | 4 . 1 16 . . | . . . . . . . . . . . .",
         12,
         2,
         {4, 2},
         {0, 1},
         192},
        {"remerge.json",
         {{1, 0, 4, 8}, {0, 0, 8, 16}},
         "16 | . . . . 1 . | . . . . . . . . . . . .",
         24,
         2,
         {4, 8},
         {0, 1},
         192},
        {"three_steps.json",
         {{0, 0, 4, 8}, {0, 0, 8, 16}, {1, 0, 16, 32}},
         "32 | . 2 . . 1 1 | . . . . . . . . . . . .",
         88,
         3,
         {4, 8, 16},
         {0, 1, 1},
         256},
    };
    for (const Expected& c : cases) {
        const RunResult r = RunFile(kScenarios + c.file);
        // An assertion, not an expectation: after a refused run the output is empty and the parse
        // below would throw.
        ASSERT_EQ(r.rc, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.steps, c.steps) << c.file;
        const auto j = nlohmann::json::parse(r.out);
        std::vector<std::vector<int>> merges;
        double last = 0;
        for (const auto& m : j.at("merges")) {
            merges.push_back(
                std::vector<int>{m.at("ring"), m.at("idx"), m.at("before"), m.at("after")});
            // Each merge must come later than the one before it, and the first later than time
            // zero. Two merges in the same step would fail here.
            EXPECT_GT(m.at("time").get<double>(), last) << c.file;
            last = m.at("time").get<double>();
        }
        EXPECT_EQ(merges, c.merges) << c.file;
        EXPECT_EQ(j.at("board"), c.board) << c.file;
        EXPECT_EQ(j.at("score"), c.score) << c.file;
        EXPECT_EQ(j.at("combo"), c.combo) << c.file;
        std::vector<int> scoreValues, comboValues;
        for (const auto& s : j.at("scoreCalls")) scoreValues.push_back(s.at("value"));
        for (const auto& s : j.at("comboCalls")) comboValues.push_back(s.at("value"));
        EXPECT_EQ(scoreValues, c.scoreValues) << c.file;
        EXPECT_EQ(comboValues, c.comboValues) << c.file;
        // Each score call also carries the running score, so the last one must agree with the
        // final total.
        EXPECT_EQ(j.at("scoreCalls").back().at("score"), c.score) << c.file;
        // The first merge happens in the ring where the shot landed. In remerge.json that is ring
        // 1, and only the second merge is at the centre.
        EXPECT_EQ(j.at("shot").at("slot").at("ring"), c.merges[0][0]) << c.file;
    }
}

TEST(ScenarioRunner, MalformedFilesAreRefusedWithTheProblemNamed) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ringmerge-scn-XXXXXX").string();
    // mkdtemp writes the chosen letters over the six X's in place, so the string keeps its length
    // and then holds the real path.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    // A valid board of 1, 6 and 12 free slots. The cases built on it can fail only through the key
    // that follows.
    const std::string empty = ". | . . . . . . | . . . . . . . . . . . .";
    struct Case {
        std::string text;  // file contents; empty: no file at all
        std::string problem;
        bool folder = false;  // the path names a folder
    };
    // Two cases have empty text: the first leaves the path absent, the second makes a folder
    // there, and each must get its own message. The limits are tested just past the edge: ring 3
    // where 2 is the last, idx 6 where ring 1 ends at 5.
    const Case cases[] = {
        {"", "cannot open"},
        {"", "cannot read the file", true},
        {"{\"board\": ", "not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {"{}", "missing key \"board\""},
        {"{\"board\": 5}", "\"board\" must be a string"},
        {"{\"board\": \". | 4 4 | . . . . . . . . . . . .\"}", "ring 1 has 2 slots, expected 6"},
        {"{\"board\": \". | . . . . . .\"}", "needs 3 rings"},
        {"{\"board\": \"3 | . . . . . . | . . . . . . . . . . . .\"}",
         "ring 0 slot 0: 3 is not a power of two"},
        {"{\"board\": \". | . x . . . . | . . . . . . . . . . . .\"}",
         "ring 1 slot 1: \"x\" is neither a number nor '.'"},
        {"{\"board\": \"" + empty + "\", \"speed\": 1}", "unknown key \"speed\""},
        {"{\"board\": \"" + empty + "\", \"fire\": {\"x\": 0, \"y\": 1, \"z\": 0}}",
         "unknown key \"fire.z\""},
        {"{\"board\": \"" + empty + "\", \"fire\": {\"x\": 0}}", "missing key \"fire.y\""},
        {"{\"board\": \"" + empty + "\", \"duration\": \"5\"}", "\"duration\" must be a number"},
        {"{\"board\": \"" + empty + "\", \"combo\": 1.5}", "\"combo\" must be a whole number"},
        {"{\"board\": \"" + empty + "\", \"fire\": {\"x\": 0, \"y\": 1, \"number\": 6}}",
         "\"fire.number\" is 6, not a power of two"},
        {"{\"board\": \"" + empty + "\", \"place\": {\"ring\": 3, \"idx\": 0}}",
         "\"place.ring\" must be between 0 and 2"},
        {"{\"board\": \"" + empty + "\", \"place\": {\"ring\": 1, \"idx\": 6}}",
         "\"place.idx\" must be between 0 and 5"},
        {"{\"board\": \"" + empty +
             "\", \"fire\": {\"x\": 0, \"y\": 1}, \"place\": {\"ring\": 0, \"idx\": 0}}",
         "not both"},
        {"{\"board\": \"2 | . . . . . . | . . . . . . . . . . . .\", \"place\": {\"ring\": 0, "
         "\"idx\": 0}}",
         "ring 0 slot 0 already holds 2"},
        {"{\"board\": \"" + empty + "\", \"maxNumber\": 1}", "\"maxNumber\" must be between 2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A path per case, so that no case finds the file of an earlier one.
        const std::string path = dir + "/case" + std::to_string(n++) + ".json";
        if (!c.text.empty()) std::ofstream(path) << c.text;
        if (c.folder) std::filesystem::create_directory(path);
        const RunResult r = RunFile(path);
        // Bad input gives 2, while a failure to set up the temporary folder gives 1 in the test
        // below.
        EXPECT_EQ(r.rc, 2) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        EXPECT_EQ(r.steps, 0) << c.text;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        // Only a part of the message is compared, so the wording around it may change. The path
        // must be in it too.
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.text << "\n -> " << r.err;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(ScenarioRunner, RefusesToRunWithoutAFolderOfItsOwn) {
    const char* old = getenv("TMPDIR");
    // Copied because setenv may invalidate the text that getenv returned. Afterwards the old
    // pointer is only compared with null, which tells a variable that was unset from one that was
    // empty.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/ringmerge-no-tmp", 1);
    // This file runs to the end in the other tests, so the failure comes from the folder alone.
    const RunResult r = RunFile(kScenarios + "remerge.json");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.steps, 0);
    EXPECT_NE(r.err.find("cannot make a temporary data folder"), std::string::npos) << r.err;
}

// A scenario touches nothing but a temporary folder of its own, which it removes, and it
// removes the ones that runs killed before their end left behind; nobody else's.
TEST(ScenarioRunner, KeepsToItsOwnFolderAndClearsThoseOfKilledRuns) {
    namespace fs = std::filesystem;
    char t[] = "/tmp/ringmerge-tmpdir-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string tmp = t;
    const pid_t child = fork();
    // _exit leaves at once, without running the exit handlers or flushing the stream buffers that
    // the child inherited from the test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);  // a process id that is surely gone
    // The name a run gives its folder: the prefix, its process id, then a random part.
    const std::string stale = tmp + "/ringmerge-scenario-" + std::to_string(child) + "-a1B2c3";
    // Each name misses one condition for removal: process 1 is alive, the second has no process
    // id, and the third has a dead id but another prefix.
    const std::vector<std::string> kept = {
        tmp + "/ringmerge-scenario-1-a1B2c3",  // its process still runs
        tmp + "/ringmerge-scenario-notours",
        tmp + "/other-" + std::to_string(child) + "-a1B2c3",
    };
    // A folder inside makes sure that the removal takes contents along.
    fs::create_directories(stale + "/videos");
    for (const auto& k : kept) fs::create_directories(k);

    const char* old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const RunResult r = RunFile(kScenarios + "remerge.json");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(fs::exists(stale));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    // Equality covers the run's own folder as well: had it stayed, it would show up as an extra
    // entry. Both lists are sorted because directory order is unspecified.
    EXPECT_EQ(left, expected);
    fs::remove_all(tmp);
}
