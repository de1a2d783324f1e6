/*
 * Starts a program and times how long it takes until a marker line arrives on its stderr. A pipe
 * carries that stderr to a poll loop that puts lines together; the clock starts just before the
 * spawn and stops when the read that completes the marker's line returns. Once the process has
 * been started, every path goes through Reap.
 */
#include "bench/FirstFrame.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMarkerTimeoutMs = 30000;
constexpr int kQuitTimeoutMs = 5000;

void Reap(pid_t pid) {
    kill(pid, SIGTERM);  // SDL turns it into a quit event
    const auto deadline = Clock::now() + std::chrono::milliseconds(kQuitTimeoutMs);
    int status = 0;
    // waitpid returns 0 while the child still runs; its pid or an error ends the loop. SIGKILL
    // cannot be caught, so the blocking wait after it has an end.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(1000);
    }
}

// VmHWM of /proc/PID/status, in MiB; 0 when it cannot be read.
double PeakMb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}

}  // namespace

std::optional<double> MsToFirstFrame(const std::vector<std::string>& argv, double* peakMb) {
    if (argv.empty()) return std::nullopt;
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that dup2
    // puts on stderr does not carry the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end left open, read would not report end of file when the child
    // exits early, and the loop would sit out the full timeout.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(err));
        return std::nullopt;
    }

    // Read lines as they come; the time is taken as soon as the marker's line is complete.
    std::string out;
    std::optional<double> ms;
    size_t lineStart = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kMarkerTimeoutMs);
    while (!ms) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd p{fds[0], POLLIN, 0};
        // Only the time left is waited for, so a child that keeps printing cannot extend the
        // deadline.
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // it exited without presenting
        const auto now = Clock::now();
        out.append(buf, size_t(n));
        // lineStart stays at the beginning of an unfinished line, so a marker split over two reads
        // is found once its newline arrives.
        for (size_t nl; (nl = out.find('\n', lineStart)) != std::string::npos; lineStart = nl + 1)
            if (out.compare(lineStart, nl - lineStart, kFirstFrameMarker) == 0)
                ms = std::chrono::duration<double, std::milli>(now - t0).count();
    }
    close(fds[0]);
    // Read before Reap, because the process's memory figures are gone once it has ended.
    if (ms && peakMb) *peakMb = PeakMb(pid);
    Reap(pid);
    if (!ms) std::fprintf(stderr, "%s: no first frame; its output:\n%s", args[0], out.c_str());
    return ms;
}
