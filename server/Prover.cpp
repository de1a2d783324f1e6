/*
 * Proves replays by handing each to a child process over a pair of pipes. Prove queues a job and
 * sleeps; a thread in Run takes it, starts its own worker if it has none, exchanges one
 * length-prefixed message each way through Ask, then marks the job done and wakes the callers. A
 * worker is reused until an exchange fails; it is then killed, and the thread's next job starts
 * another.
 */
#include "server/Prover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "server/Log.h"

extern char** environ;

namespace srv {
namespace {

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= size_t(k);
    }
    return true;
}

// Reads exactly n bytes before the deadline; false on time out, end or error.
bool ReadAll(int fd, char* p, size_t n, Clock::time_point deadline, bool& late) {
    while (n > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            late = true;
            return false;
        }
        pollfd pfd{fd, POLLIN, 0};
        // Waits at most a second at a time; the loop then works out the time left again, and only
        // that check sets late.
        int r = poll(&pfd, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) continue;
        ssize_t k = read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= size_t(k);
    }
    return true;
}

}  // namespace

Prover::Prover(ProverOptions opts) : opts_(std::move(opts)) {
    for (int i = 0; i < std::max(1, opts_.workers); ++i)
        threads_.emplace_back([this, i] { Run(i); });
}

Prover::~Prover() {
    {
        std::lock_guard lock(mu_);
        // Set under the lock so that a thread about to sleep in Run cannot miss it. Jobs already
        // queued are still answered before the joins finish.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

size_t Prover::Waiting() {
    std::lock_guard lock(mu_);
    return queue_.size();
}

Proof Prover::Prove(const std::string& text) {
    // The queue holds a pointer to this local, and the job points to the caller's text; both stay
    // valid because the wait below ends only when done is set.
    Job job{&text, {}, false};
    std::unique_lock lock(mu_);
    // Idle threads widen the limit: with queue 64 and two idle, 66 jobs may stand in line; with
    // all busy, 64.
    if (queue_.size() >= opts_.queue + idle_ || stopping_) {
        Proof busy;
        busy.cause = "busy";
        busy.message = "the server is busy proving other scores; try again soon";
        return busy;
    }
    queue_.push_back(&job);
    wake_.notify_one();
    done_.wait(lock, [&] { return job.done; });
    return job.proof;
}

bool Prover::Start(Worker& w) {
    int toWorker[2], fromWorker[2];
    // O_CLOEXEC keeps these ends out of other workers, where an inherited write end would hold
    // this worker's stdin open after Stop closes ours. The dup2 copies on 0 and 1 do not carry the
    // flag.
    if (pipe2(toWorker, O_CLOEXEC) != 0) return false;
    if (pipe2(fromWorker, O_CLOEXEC) != 0) {
        close(toWorker[0]), close(toWorker[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toWorker[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromWorker[1], 1);
    std::vector<std::string> args = opts_.command;
    args.push_back("--worker-memory-mb");
    args.push_back(std::to_string(opts_.memoryMb));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Our copy of the worker's write end must go, or its death would never show as end of file on
    // the read end.
    close(toWorker[0]), close(fromWorker[1]);
    if (rc != 0) {
        close(toWorker[1]), close(fromWorker[0]);
        Log("cannot start the proof worker " + args[0] + ": " + std::strerror(rc));
        return false;
    }
    w.pid = pid, w.in = toWorker[1], w.out = fromWorker[0];
    return true;
}

// Closing w.in ends the worker's input, which is how it exits when kill is false; waitpid then
// reaps it. The reset pid of -1 makes Run start a new one.
void Prover::Stop(Worker& w, bool kill) {
    if (w.in >= 0) close(w.in);
    if (w.out >= 0) close(w.out);
    if (w.pid > 0) {
        if (kill) ::kill(w.pid, SIGKILL);
        int status;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    w = Worker{};
}

Proof Prover::Ask(Worker& w, const std::string& text) {
    Proof p;
    auto start = Clock::now();
    auto deadline = start + std::chrono::milliseconds(int64_t(opts_.seconds * 1000));
    uint32_t n = uint32_t(text.size());
    // The length goes low byte first: 300 becomes 44, 1, 0, 0.
    char head[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    bool late = false;
    char back[4];
    std::string body;
    bool ok = WriteAll(w.in, head, 4) && WriteAll(w.in, text.data(), text.size()) &&
              ReadAll(w.out, back, 4, deadline, late);
    if (ok) {
        uint32_t m = uint8_t(back[0]) | uint32_t(uint8_t(back[1])) << 8 |
                     uint32_t(uint8_t(back[2])) << 16 | uint32_t(uint8_t(back[3])) << 24;
        ok = m <= 65536;
        if (ok) {
            body.resize(m);
            ok = ReadAll(w.out, body.data(), m, deadline, late);
        }
    }
    p.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    nlohmann::json j;
    if (ok) {
        // With exceptions off, malformed JSON gives a discarded value, which is_object rejects.
        j = nlohmann::json::parse(body, nullptr, false);
        ok = j.is_object() && j.value("cause", "") != "";
    }
    if (!ok) {
        // A hostile replay costs one worker; the next proof gets a fresh one.
        Stop(w, true);
        ++restarts_;
        p.cause = late ? "timeout" : "worker-died";
        p.message = late ? "the replay took too long to prove" : "the replay could not be proved";
        return p;
    }
    p.cause = j.value("cause", "");
    p.message = j.value("message", "");
    p.mode = j.value("mode", "");
    p.recorded = j.value("recorded", int64_t(0));
    p.played = j.value("played", int64_t(0));
    p.replayId = j.value("id", "");
    return p;
}

void Prover::Run(int) {
    Worker w;
    for (;;) {
        Job* job;
        {
            std::unique_lock lock(mu_);
            ++idle_;
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) break;  // stopping, and every job taken is answered
            job = queue_.front();
            queue_.pop_front();
        }
        Proof p;
        if (w.pid < 0 && !Start(w)) {
            p.cause = "unavailable";
            p.message = "the server cannot prove replays right now";
        } else {
            p = Ask(w, *job->text);
        }
        {
            std::lock_guard lock(mu_);
            job->proof = std::move(p);
            // Once done is set and the lock released, Prove may return and destroy the job, so
            // nothing may touch it afterwards.
            job->done = true;
        }
        // All callers share done_, so waking just one could pick the wrong one.
        done_.notify_all();
    }
    Stop(w, false);
}

}  // namespace srv
