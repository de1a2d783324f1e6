/*
 * Exercises the helpers in eng::files against real folders and files on disk. The fixture gives
 * each test an empty folder of its own; tests build paths inside it, plant obstacles with plain
 * streams or POSIX calls, run a helper, then compare contents, error text and folder listings.
 * Exact listings matter as much as contents here, because a temporary file left behind by a write
 * shows up only as an extra name.
 */
#include "engine/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace eng::files;
using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs at the same time apart, and the test name keeps tests
        // within one run apart.
        dir_ = (fs::path(::testing::TempDir()) /
                ("files_test_" + std::to_string(::getpid()) + "_" + info->name()))
                   .string();
        // A folder left by a killed run could carry the same process id, and its old files would
        // break the exact listings.
        fs::remove_all(dir_);
        ASSERT_TRUE(MakeDirs(dir_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string P(const std::string& name) const { return Join(dir_, name); }
    // Sorted because directory_iterator gives entries in no set order. It also returns dot files,
    // so a hidden temporary would be seen.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesAndReplaces) {
    std::string err;
    ASSERT_TRUE(WriteFileAtomic(P("save.dat"), B("first version"), &err)) << err;
    EXPECT_EQ(ReadFile(P("save.dat"), &err), B("first version"));
    ASSERT_TRUE(WriteFileAtomic(P("save.dat"), B("2nd"), &err)) << err;
    EXPECT_EQ(ReadFile(P("save.dat"), &err), B("2nd"));
    // An empty file is a valid result: ReadFile must give back zero bytes, not the nullopt it uses
    // for failure.
    ASSERT_TRUE(WriteFileAtomic(P("save.dat"), {}, &err)) << err;
    EXPECT_EQ(ReadFile(P("save.dat"), &err), Bytes{});
    EXPECT_EQ(Listing(), std::vector<std::string>{"save.dat"});
}

TEST_F(FilesTest, AtomicWriteIntoMissingOrFileParentFails) {
    std::ofstream(P("plain")) << "x";
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {P("nope/save.dat"), "No such file or directory"},
        {P("plain/save.dat"), "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(WriteFileAtomic(c.path, B("data"), &err)) << c.path;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"plain"});
}

// The player may write the folder but not list it, so it cannot be opened for a sync;
// the new file is in place all the same and the write says so.
TEST_F(FilesTest, AtomicWriteIntoAFolderThatCannotBeListed) {
    const std::string dir = P("drop");
    ASSERT_TRUE(MakeDirs(dir));
    // Root may list any folder: the write runs with a plain user's rights.
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    }
    // Mode 0300 lets the owner create and rename entries but not read the folder, so opening it
    // read-only fails with EACCES.
    ASSERT_EQ(::chmod(dir.c_str(), 0300), 0);
    if (root) {
        // Only the effective id changes, so the process can still return to root below.
        ASSERT_EQ(::seteuid(kNobody), 0) << std::strerror(errno);
    }
    // Proves the folder really refuses to be opened under the same rights as the write. errno is
    // copied at once, before another call can change it.
    const int probe = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    const int probeErr = errno;
    std::string err;
    const bool ok = WriteFileAtomic(Join(dir, "save.dat"), B("new"), &err);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    if (probe >= 0) ::close(probe);
    ::chmod(dir.c_str(), 0700);

    // These checks wait until rights and mode are restored: a failed ASSERT leaves the test at
    // once, and would otherwise leave the folder unreadable for the cleanup.
    ASSERT_EQ(probe, -1);
    ASSERT_EQ(probeErr, EACCES);
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(ReadFile(Join(dir, "save.dat"), &err), B("new"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedRenameKeepsTargetAndRemovesTemporary) {
    // A non-empty folder cannot be renamed over, so the write fails at the last step.
    ASSERT_TRUE(MakeDirs(P("save.dat")));
    std::ofstream(P("save.dat/inside")) << "keep me";
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(P("save.dat"), B("new"), &err));
    EXPECT_NE(err.find("rename"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(P("save.dat/inside"), &err), B("keep me"));
    EXPECT_EQ(Listing(), std::vector<std::string>{"save.dat"});
}

TEST_F(FilesTest, ReadFileRefusals) {
    std::string err;
    ASSERT_TRUE(WriteFileAtomic(P("ten"), B("0123456789"), &err));
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
    EXPECT_EQ(ReadFile(P("ten"), &err, 10), B("0123456789"));

    for (const auto& [path, limit, reason] : {std::tuple{P("ten"), size_t{9}, "over the limit"},
                                              std::tuple{P("missing"), size_t{100}, "No such file"},
                                              std::tuple{dir_, size_t{100}, "Is a directory"}}) {
        err.clear();
        EXPECT_EQ(ReadFile(path, &err, limit), std::nullopt) << path;
        EXPECT_NE(err.find(reason), std::string::npos) << err;
    }
}

TEST_F(FilesTest, MoveAsidePicksAFreeName) {
    std::string err;
    for (const char* expected : {"save.dat.bad", "save.dat.bad-1", "save.dat.bad-2"}) {
        // Each file holds the name it is expected to end up under, so the reads below can tell
        // which copy landed where.
        ASSERT_TRUE(WriteFileAtomic(P("save.dat"), B(expected), &err)) << err;
        EXPECT_EQ(MoveAside(P("save.dat"), ".bad"), P(expected));
        EXPECT_FALSE(Exists(P("save.dat")));
    }
    // Earlier copies were not overwritten.
    EXPECT_EQ(ReadFile(P("save.dat.bad"), &err), B("save.dat.bad"));
    EXPECT_EQ(ReadFile(P("save.dat.bad-1"), &err), B("save.dat.bad-1"));
    // The last round moved the file away, so there is nothing to move and the result is an empty
    // string.
    EXPECT_EQ(MoveAside(P("save.dat"), ".bad"), "");
}

TEST_F(FilesTest, DirsExistsRemove) {
    const std::string deep = P("a/b/c");
    EXPECT_TRUE(MakeDirs(deep));
    EXPECT_TRUE(MakeDirs(deep));  // already there
    EXPECT_TRUE(Exists(deep));
    std::ofstream(P("a/file")) << "x";
    // The path exists but is a plain file, so it must not count as a folder already there.
    EXPECT_FALSE(MakeDirs(P("a/file")));
    EXPECT_TRUE(Remove(P("a/file")));
    EXPECT_FALSE(Remove(P("a/file")));
    EXPECT_FALSE(Exists(P("a/file")));
}

TEST(Files, Join) {
    // The joined path has one slash whether or not the left side ends in one, an empty side adds
    // none, and an absolute right side replaces the left.
    const struct {
        const char *a, *b, *joined;
    } cases[] = {
        {"saves", "game.dat", "saves/game.dat"},
        {"saves/", "game.dat", "saves/game.dat"},
        {"", "game.dat", "game.dat"},
        {"saves", "", "saves"},
        {"saves", "/abs/x", "/abs/x"},
        {"/", "x", "/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

}  // namespace
