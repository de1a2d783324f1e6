/*
 * Drives the one shared SaveQueue in both its modes: running, where Write returns true before the
 * outcome is known, and stopped, where it writes before it returns. Each test works in an empty
 * folder of its own. Contents are read through ReadFile, which waits for a queued save of that
 * file, while stat and the directory listing look at the disk directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/SaveQueue.h"

namespace {

namespace fs = std::filesystem;
using namespace eng::files;
using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::string Text(const std::string& path) {
    auto b = ReadFile(path, nullptr);
    // The marker tells a file that could not be read from one that is empty.
    return b ? std::string(b->begin(), b->end()) : "<none>";
}

class SaveQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs side by side apart, and the counter does the same for tests
        // within one process.
        dir_ = (fs::path(::testing::TempDir()) /
                ("save_queue_" + std::to_string(::getpid()) + "_" + std::to_string(++runs_)))
                   .string();
        fs::remove_all(dir_);
        ASSERT_TRUE(MakeDirs(dir_));
    }
    void TearDown() override {
        // Stopping comes first, so that no queued save is still being written while the folder is
        // deleted, and the next test finds the queue stopped.
        SaveQueue::Instance().Stop();
        fs::remove_all(dir_);
    }
    std::string P(const std::string& name) const { return Join(dir_, name); }

    std::string dir_;
    static inline int runs_ = 0;
};

TEST_F(SaveQueueTest, QueuedSavesAreReadBackAtOnceAndTheLastOfAFileWins) {
    SaveQueue& q = SaveQueue::Instance();
    q.Start();
    ASSERT_TRUE(q.running());
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(q.Write(P("settings.dat"), B("v" + std::to_string(i)), nullptr));
        EXPECT_TRUE(q.Write(P("board.json"), B("b" + std::to_string(i)), nullptr));
        // A read waits for the save before it: never the old bytes, never half a file.
        EXPECT_EQ(Text(P("settings.dat")), "v" + std::to_string(i));
    }
    EXPECT_TRUE(Exists(P("board.json")));
    EXPECT_EQ(Text(P("board.json")), "b49");
    // The listing does not wait for the queue as a read does, so the saves have to be finished
    // before the names are collected.
    q.Flush();
    // Atomic as ever: only the files themselves are left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"board.json", "settings.dat"}));
}

TEST_F(SaveQueueTest, StoppingWritesEverythingStillQueued) {
    SaveQueue& q = SaveQueue::Instance();
    q.Start();
    for (int i = 0; i < 20; ++i) q.Write(P("f" + std::to_string(i)), B(std::to_string(i)), nullptr);
    q.Stop();  // as the game quits
    EXPECT_FALSE(q.running());
    for (int i = 0; i < 20; ++i) {
        // Asks the file system itself, so a save still waiting in the queue would show up as a
        // missing file.
        struct stat st {};
        ASSERT_EQ(::stat(P("f" + std::to_string(i)).c_str(), &st), 0) << i;
    }
    EXPECT_EQ(Text(P("f19")), "19");
    // Stopped, a save is written before the call returns.
    EXPECT_TRUE(q.Write(P("after"), B("now"), nullptr));
    struct stat st {};
    EXPECT_EQ(::stat(P("after").c_str(), &st), 0);
}

TEST_F(SaveQueueTest, AFailedSaveIsReportedOnTheWorkerOrAtOnce) {
    SaveQueue& q = SaveQueue::Instance();
    const std::string bad = P("missing/folder/settings.dat");
    std::string error;
    std::vector<std::string> reasons;
    auto failed = [&](const std::string& why) { reasons.push_back(why); };
    // The queue is not running yet, so the failure is known at once and arrives three ways: the
    // result, the error text and the callback.
    EXPECT_FALSE(q.Write(bad, B("x"), &error, failed));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(reasons.size(), 1u);

    q.Start();
    error.clear();
    EXPECT_TRUE(q.Write(bad, B("x"), &error, failed));  // queued: no answer yet
    q.Flush();
    // Flush must return only after the callback has run: reasons[0] came from the direct write,
    // reasons[1] from the queued one.
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_NE(reasons[1].find("missing/folder"), std::string::npos) << reasons[1];
    // The next save of a good file goes through all the same.
    EXPECT_TRUE(q.Write(P("ok"), B("fine"), nullptr, failed));
    EXPECT_EQ(Text(P("ok")), "fine");
    EXPECT_EQ(reasons.size(), 2u);
}

}  // namespace
