/*
 * Points the process-wide hooks of the store, the paths and the log at members of the fixture, and
 * puts them back afterwards. SetUp does not create a store: a test calls CreateStore when the
 * folder holds what it needs, and DropStore followed by CreateStore acts as a restart. Tests steer
 * the store through now and failWrites, and see its effects in writes, logs and the files in
 * dataDir.
 */
#pragma once
// A fresh engine, a temporary data folder, a fixed local clock, counted writes and
// captured log lines: what every test of the store and its users needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/audio/Audio.h"
#include "engine/nrbf/Nrbf.h"
#include "progress/GameSettings.h"
#include "progress/Preferences.h"

namespace testutil {

// Noon unless told otherwise. The arguments must form a real date, as the converted ticks are
// dereferenced without a check.
inline eng::nrbf::DateTimeValue Local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return eng::nrbf::DateTimeValue::Make(*eng::nrbf::CivilToTicks({y, mo, d, h, mi, s, 0}),
                                          eng::nrbf::DateKind::Local);
}

// A missing file gives an empty result, just like an empty one.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file and goes around the store's writer, so writes does not change.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The whole program run with these options (no program name), its streams captured.
struct RunResult {
    int status;
    std::string out, err;
};
// The arguments are taken by value because argv needs writable text that lives through the call.
// Pointers are collected only after the name is inserted, since inserting may move the strings.
// argv ends with a null that the count leaves out, as for main.
inline RunResult RunProgram(std::vector<std::string> args) {
    args.insert(args.begin(), "ringmerge");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int status = RunApp(int(args.size()), argv.data());
    // The streams get their own buffers back before the local ones are destroyed.
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {status, out.str(), err.str()};
}

class SettingsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep tests that run side by side apart. The folder is
        // cleared first in case an earlier run with the same id left one.
        root = (std::filesystem::path(::testing::TempDir()) /
                ("rm_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                 info->name()))
                   .string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // Not there yet: the store makes it.
        dataDir = eng::files::Join(root, "data");
        previousDir = eng::Paths::DataDir();
        eng::Paths::SetDataDir(dataDir);

        GameSettings::clock = [this] { return now; };
        // Counts attempts, failed ones included. With failWrites set nothing reaches the disk, and
        // the message is filled in only if the caller asked for one.
        GameSettings::writer = [this](const std::string& path, const std::vector<uint8_t>& bytes,
                                      std::string* error) {
            ++writes;
            if (failWrites) {
                if (error) *error = "no space left on device";
                return false;
            }
            return eng::files::WriteFileAtomic(path, bytes, error);
        };
        eng::Log::SetQuiet(true);
        previousSink = eng::Log::SetSink([this](const std::string& l) { logs.push_back(l); });
    }

    void TearDown() override {
        // The engine goes first, while the clock, writer and log sink are still in place for
        // anything the store does as it ends. The hooks capture this fixture, so they must be
        // cleared before it is gone.
        engine.reset();
        Preferences::Get().Reset();  // a run of the app may have loaded the folder's
        GameSettings::clock = nullptr;
        GameSettings::writer = nullptr;
        eng::Log::SetSink(previousSink);
        eng::Log::SetQuiet(false);
        eng::Paths::SetDataDir(previousDir);
        std::filesystem::remove_all(root);
    }

    GameSettings* CreateStore() {
        return engine->CreateObject("GameSettings")->AddComponent<GameSettings>();
    }
    // Ends the store as the app's end would, so that a new one reads the file again.
    void DropStore() {
        if (GameSettings::settings) engine->Destroy(&GameSettings::settings->gameObject());
        engine->Step(1.0 / 64);
        // A failed assertion here leaves only this helper; the test itself goes on.
        ASSERT_EQ(GameSettings::settings, nullptr);
    }
    std::string FilePath() const { return eng::files::Join(dataDir, "settings.dat"); }
    // Sorted names of everything in the folder, so a stray file beside the settings shows up too.
    // A folder not yet made gives an empty list.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(dataDir)) return names;
        for (const auto& e : std::filesystem::directory_iterator(dataDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Made with the fixture, thus before SetUp changes the data folder.
    std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>();
    std::string root, dataDir, previousDir;
    // The clock reads this at each call, so a test moves time by assigning to it.
    eng::nrbf::DateTimeValue now = Local(2024, 5, 1, 12, 0, 0);
    int writes = 0;
    bool failWrites = false;
    std::vector<std::string> logs;
    eng::Log::Sink previousSink;
};

}  // namespace testutil
