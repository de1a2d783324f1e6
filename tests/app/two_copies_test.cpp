// Two real copies of the program on one data folder: the second must refuse, and a copy that
// was killed must not block the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends, -1 where not captured
};

// Starts the built program with args; its streams go to pipes (or nowhere).
Child Start(const std::vector<std::string>& args, const std::string& stateDir, bool captureOut,
            bool captureErr) {
    std::vector<std::string> all = {RINGMERGE_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program's own state (a log by default) stays in the test's folder.
    std::vector<std::string> env = {"XDG_STATE_HOME=" + stateDir};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    Child c;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    for (auto [capture, fds, target, into] :
         {std::tuple{captureOut, outPipe, 1, &c.out}, std::tuple{captureErr, errPipe, 2, &c.err}}) {
        if (capture && pipe2(fds, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&fa, fds[1], target);
            *into = fds[0];
        } else {
            posix_spawn_file_actions_addopen(&fa, target, "/dev/null", O_WRONLY, 0);
        }
    }
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    for (int fd : {outPipe[1], errPipe[1]})
        if (fd >= 0) close(fd);
    return c;
}

// Reads up to the first newline (or the end); blocks until the child writes it.
std::string ReadLine(int fd) {
    std::string s;
    char ch;
    while (read(fd, &ch, 1) == 1 && ch != '\n') s += ch;
    return s;
}

std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    return s;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Ended {
    int status;
    std::string out, err;
};
Ended RunToEnd(const std::vector<std::string>& args, const std::string& stateDir) {
    Child c = Start(args, stateDir, true, true);
    if (c.pid < 0) return {-1, {}, {}};
    // Small outputs: reading one stream to its end cannot block the other.
    Ended r;
    r.out = ReadAll(c.out);
    r.err = ReadAll(c.err);
    close(c.out);
    close(c.err);
    r.status = Wait(c.pid);
    return r;
}

class TwoCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        root = (std::filesystem::path(::testing::TempDir()) /
                ("rm_copies_" + std::to_string(getpid())))
                   .string();
        std::filesystem::remove_all(root);
        data = root + "/data";
        std::filesystem::create_directories(data);
    }
    void TearDown() override {
        if (holder.pid > 0) {
            kill(holder.pid, SIGKILL);
            Wait(holder.pid);
        }
        if (holder.out >= 0) close(holder.out);
        std::filesystem::remove_all(root);
    }
    // A copy playing round after round, once it has finished its first (so it holds the folder).
    void StartHolder() {
        holder = Start(
            {"--headless", "--autoplay", "100000", "--seed", "1", "--no-intro", "--data-dir", data},
            root, true, false);
        ASSERT_GT(holder.pid, 0);
        ASSERT_NE(ReadLine(holder.out).find("\"round\":1"), std::string::npos);
    }

    std::string root, data;
    Child holder;
};

TEST_F(TwoCopies, ASecondCopyOnTheFolderSaysSoInOneLineAndExitsOneWritingNothing) {
    StartHolder();
    const std::string log = root + "/second.log";
    const Ended second =
        RunToEnd({"--headless", "--frames", "5", "--data-dir", data, "--log", log}, root);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    EXPECT_NE(second.err.find("'" + data + "' is in use by another copy"), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("(process " + std::to_string(holder.pid) + ")"), std::string::npos)
        << second.err;
    EXPECT_FALSE(std::filesystem::exists(log));  // refused before its log was opened
    EXPECT_EQ(second.out, "");

    // Looking only reads, so it works while the game plays.
    const Ended look = RunToEnd({"--print-settings", "--data-dir", data}, root);
    EXPECT_EQ(look.status, 0) << look.err;
    EXPECT_NE(look.out.find("\"playcount\""), std::string::npos);
}

TEST_F(TwoCopies, AKilledCopyLeavesTheFolderFreeForTheNext) {
    StartHolder();
    kill(holder.pid, SIGKILL);
    EXPECT_EQ(Wait(holder.pid), 128 + SIGKILL);
    holder.pid = -1;
    const Ended next = RunToEnd({"--headless", "--frames", "5", "--data-dir", data}, root);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("in use"), std::string::npos) << next.err;
}

}  // namespace
