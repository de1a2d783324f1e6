/*
 * Checks how eng::OpenURL hands a link on: to an opener set with SetUrlOpener, or else to the
 * xdg-open found on PATH. The fixture gathers log lines in logs, so a test can tell a quiet
 * success from a refusal that writes one line. The opener, the log sink, the quiet flag and PATH
 * belong to the whole process, so TearDown resets them after each test. The last test runs a real
 * child process and reads its report through a named pipe.
 */
#include "engine/Url.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace {

class Url : public ::testing::Test {
  protected:
    void SetUp() override {
        eng::Log::SetQuiet(true);
        // The lambda holds this, so TearDown must put the old sink back before the fixture dies,
        // or later log lines would be pushed into a dead object.
        previousSink = eng::Log::SetSink([this](const std::string& l) { logs.push_back(l); });
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        eng::SetUrlOpener(nullptr);
        eng::Log::SetSink(previousSink);
        eng::Log::SetQuiet(false);
    }
    std::vector<std::string> logs;
    eng::Log::Sink previousSink;
    std::string savedPath;
};

TEST_F(Url, ReplacedOpenerGetsTheLinkUnchangedAndCanBeRestored) {
    std::vector<std::string> opened;
    eng::SetUrlOpener([&](const std::string& u) { opened.push_back(u); });
    eng::OpenURL("mailto:a@b.c?subject=Hi&body=");
    eng::OpenURL("https://example.com/a b;rm -rf x");
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:a@b.c?subject=Hi&body=",
                                                "https://example.com/a b;rm -rf x"}));
    // The result tells whether an opener was set until now: true for the lambda above, then false.
    EXPECT_TRUE(eng::SetUrlOpener(nullptr));
    EXPECT_FALSE(eng::SetUrlOpener(nullptr));  // back to xdg-open
    EXPECT_TRUE(logs.empty());
}

TEST_F(Url, WithoutAnOpenerOrWithAnOptionLikeLinkOneLineAndNothingElse) {
    ::setenv("PATH", ::testing::TempDir().c_str(), 1);  // no xdg-open there
    struct Case {
        const char* url;
        const char* line;
    };
    for (Case c : {Case{"https://example.com",
                        "Cannot open link: xdg-open did not start (No "
                        "such file or directory)"},
                   Case{"--help", "Cannot open link: not a link"},
                   Case{"", "Cannot open link: not a link"}}) {
        SCOPED_TRACE(c.url);
        logs.clear();
        eng::OpenURL(c.url);
        EXPECT_EQ(logs, std::vector<std::string>{c.line});
    }
}

// A stand-in xdg-open reports what it received through a pipe, so the test waits on the
// pipe and not on a clock; the poll's limit only keeps a broken run from hanging.
TEST_F(Url, OpenerGetsTheLinkAsItsOneArgumentWithNoShellBetween) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("url_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << fifo << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);

    // The read end opens first and without blocking: a plain open would wait here for a writer,
    // and that one only starts with OpenURL below.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::string url = "https://example.com/a b;touch \"$HOME/x\"&q=`id`";
    eng::OpenURL(url);
    EXPECT_TRUE(logs.empty());

    std::string got;
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        // Before the script has written, a read may give 0 or -1; only a 0 after some bytes ends
        // the loop.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
        if (n == 0 && !got.empty()) break;  // the writer is done
    }
    ::close(fd);
    fs::remove_all(dir);
    EXPECT_EQ(got, "1|" + url);
}

}  // namespace
