// ringmerge-server: the online leaderboard. See --help.
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/Clock.h"
#include "server/Http.h"
#include "server/Log.h"
#include "server/Prover.h"
#include "server/Service.h"
#include "server/Settings.h"
#include "server/Storage.h"

#ifndef RINGMERGE_VERSION
#define RINGMERGE_VERSION "0"
#endif

namespace {

// An unset and an empty variable count the same, so XDG_DATA_HOME="" falls through to HOME. With
// HOME=/srv/app the answer is /srv/app/.local/share/ringmerge-server; with neither set it is a
// folder relative to the working directory.
std::string DefaultData() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/ringmerge-server";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/ringmerge-server";
    return "ringmerge-server-data";
}

// Returns true at once when the process isn't root, so a given user is then ignored. On false,
// `error` holds the text for the caller to print. The data folder must exist already, because
// chown fails on a missing path.
bool DropRoot(const std::string& user, const std::string& data, std::string& error) {
    if (geteuid() != 0) return true;
    if (user.empty()) {
        error = "refusing to run as root: name an unprivileged user with --user";
        return false;
    }
    // getpwnam gives null for an unknown name. The uid test also turns down root itself and any
    // other account name mapped to uid 0.
    passwd* pw = getpwnam(user.c_str());
    if (!pw || pw->pw_uid == 0) {
        error = "no unprivileged user " + user;
        return false;
    }
    // Has to happen while still root. It changes the owner of the folder itself, not of files
    // already inside it.
    if (chown(data.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        error = "cannot give the data folder to " + user;
        return false;
    }
    // setuid comes last: once the uid is given up, the process may no longer change its groups.
    // The || chain stops at the first failure.
    if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) {
        error = "cannot become " + user;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Worker mode is settled before ParseSettings, so a worker's arguments are never read as
    // server settings and it opens no store or port.
    if (argc >= 2 && std::string(argv[1]) == "--worker") {
        int mb = 512;
        // The bound i + 1 < argc keeps argv[i + 1] a real argument: a flag in last place has no
        // value and leaves 512. If the flag is repeated, the last one wins.
        for (int i = 2; i + 1 < argc; ++i)
            if (std::string(argv[i]) == "--worker-memory-mb") mb = std::atoi(argv[i + 1]);
        return srv::RunProofWorker(mb, srv::ProveWithGame);
    }
    srv::Settings settings;
    std::string error;
    bool help, version;
    // Bad arguments exit with 2; failures later in startup exit with 1, so a script can tell them
    // apart.
    if (!srv::ParseSettings(argc, argv, settings, error, help, version)) {
        std::fprintf(stderr, "ringmerge-server: %s\n%s", error.c_str(), srv::Usage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(srv::Usage().c_str(), stdout);
        return 0;
    }
    if (version) {
        std::printf("ringmerge-server %s\n", RINGMERGE_VERSION);
        return 0;
    }
    if (settings.data.empty()) settings.data = DefaultData();
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters here because the try
    // block starts further down. A folder that exists already is no error.
    std::filesystem::create_directories(settings.data, ec);
    if (ec) {
        std::fprintf(stderr, "ringmerge-server: cannot make the data folder %s: %s\n",
                     settings.data.c_str(), ec.message().c_str());
        return 1;
    }

    // Signals are taken by one thread of ours; every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);  // ours, to end the signal thread
    // A new thread inherits the mask of the thread that creates it, so this must precede the
    // prover, the service, the listener and the stopper. sigwait also needs its signals blocked
    // beforehand.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed socket or pipe then fails with EPIPE instead of ending the whole
    // process.
    signal(SIGPIPE, SIG_IGN);

    try {
        srv::Http* front = nullptr;
        srv::ProverOptions po;
        if (settings.workerCommand.empty()) {
            // The link names the running binary whatever argv[0] or the working directory is. If
            // it can't be read, this throws and the catch below exits with 1.
            po.command = {std::filesystem::read_symlink("/proc/self/exe").string(), "--worker"};
        } else {
            po.command = {settings.workerCommand};
        }
        // hardware_concurrency may answer 0 when it doesn't know. 8 threads give 7 workers,
        // leaving one for the server; 1 or 0 gives 1.
        po.workers = settings.workers > 0
                         ? settings.workers
                         : std::max(1, int(std::thread::hardware_concurrency()) - 1);
        po.queue = size_t(settings.verifyQueue);
        po.seconds = settings.verifySeconds;
        po.memoryMb = settings.workerMemoryMb;

        // Down to the unprivileged user before any file is opened (a port below 1024 comes
        // from a proxy or the service manager's capability, never from running as root).
        if (geteuid() == 0 && !DropRoot(settings.user, settings.data, error)) {
            std::fprintf(stderr, "ringmerge-server: %s\n", error.c_str());
            return 1;
        }
        std::string where = settings.db.empty() ? settings.data + "/leaderboard.db" : settings.db;
        // rfind from position 0 is a prefix test. The result only picks the words of the log line,
        // which leaves out the database URL and any password in it; OpenStorage gets `where`
        // itself.
        bool postgres = where.rfind("postgres", 0) == 0;
        // Declared in order of dependence, so an early return or an exception destroys http first
        // and the store last.
        std::unique_ptr<srv::Storage> store;
        std::unique_ptr<srv::Prover> prover;
        std::unique_ptr<srv::Service> service;
        std::unique_ptr<srv::Http> http;
        store = srv::OpenStorage(where, settings.dbConnections);
        prover = std::make_unique<srv::Prover>(po);
        service = std::make_unique<srv::Service>(*store, *prover, srv::WallMs, settings.refreshMs);
        http = std::make_unique<srv::Http>(*service, settings);
        // Done before the stopper thread exists: returning past a joinable std::thread would
        // terminate the process.
        if (!http->Bind(error)) {
            std::fprintf(stderr, "ringmerge-server: %s\n", error.c_str());
            return 1;
        }
        front = http.get();
        std::atomic<bool> served{false};
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (sig == SIGUSR1) return;
            srv::Log("stopping: finishing the requests taken");
            // A signal in the moment before the listener runs would find nothing to stop yet.
            while (!served) {
                front->Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        srv::Log(std::string("listening on ") + (settings.tlsCert.empty() ? "http" : "https") +
                 "://" + settings.host + ":" + std::to_string(http->port()) + " with " +
                 (postgres ? "PostgreSQL" : "SQLite at " + where) + ", " +
                 std::to_string(po.workers) + " proof workers");
        // The port is printed for scripts and tests that asked for any free one.
        std::printf("port %d\n", http->port());
        // stdout is buffered in full when it is a pipe, so without the flush a waiting script
        // wouldn't see the port.
        std::fflush(stdout);
        http->Serve();
        // Set before the SIGUSR1, so a stopper still in its Stop loop leaves it. If Serve ended
        // without a stop signal, the SIGUSR1 is what wakes sigwait, and join can return either
        // way.
        served = true;
        pthread_kill(stopper.native_handle(), SIGUSR1);
        stopper.join();
        // The same order as the declarations in reverse, done by hand so that "stopped" is logged
        // after everything is gone.
        http.reset();
        service.reset();
        prover.reset();
        store.reset();
        srv::Log("stopped");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ringmerge-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
