#pragma once

// A real ringmerge-server on a free loopback port, with its own data folder, for the tests.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <vector>

namespace servertest {

inline std::string MakeTempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "rmsrv-XXXXXX").string();
    if (!mkdtemp(t.data())) return {};
    return t;
}

// A fresh database for one test: a folder for SQLite, or a new database on the cluster that
// RINGMERGE_TEST_POSTGRES names (tools/server-check.sh starts one); empty URL: SQLite.
class Database {
  public:
    explicit Database(bool postgres) {
        if (!postgres) return;
        const char* base = std::getenv("RINGMERGE_TEST_POSTGRES");
        if (!base || !*base) return;
        std::random_device rd;
        name_ = "rmtest_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000);
        pqxx::connection c(base);
        pqxx::nontransaction t(c);
        t.exec("CREATE DATABASE " + name_);  // a name of our own making, never outside input
        std::string b = base;
        auto q = b.find('?');
        auto slash = b.rfind('/', q == std::string::npos ? b.size() : q);
        url_ = b.substr(0, slash + 1) + name_ + (q == std::string::npos ? "" : b.substr(q));
        base_ = base;
    }
    ~Database() {
        if (name_.empty()) return;
        try {
            pqxx::connection c(base_);
            pqxx::nontransaction t(c);
            t.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    static bool PostgresAvailable() {
        const char* base = std::getenv("RINGMERGE_TEST_POSTGRES");
        return base && *base;
    }
    const std::string& url() const { return url_; }

  private:
    std::string name_, url_, base_;
};

class ServerProcess {
  public:
    // Starts the server; `extra` are more options. Returns false when it did not come up.
    // With `gameProofs` the server proves with the game's own rules (its worker mode);
    // else with the test worker and its made-up replays.
    bool Start(const std::string& data, const std::string& db, std::vector<std::string> extra,
               bool gameProofs = false) {
        data_ = data;
        std::vector<std::string> args = {RINGMERGE_SERVER_BIN, "--port", "0", "--data", data,
                                         "--workers",          "2"};
        if (!gameProofs) args.insert(args.end(), {"--worker-command", RINGMERGE_FAKE_PROVER});
        if (!db.empty()) args.insert(args.end(), {"--db", db});
        if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            int log = open((data + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) dup2(log, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The server prints "port N" once it listens; it has a minute to get there.
        std::string got;
        char buf[256];
        pollfd pfd{out[0], POLLIN, 0};
        while (got.find('\n') == std::string::npos && poll(&pfd, 1, 60000) == 1) {
            ssize_t k = read(out[0], buf, sizeof buf);
            if (k <= 0) break;
            got.append(buf, size_t(k));
        }
        close(out[0]);
        if (got.rfind("port ", 0) != 0) return false;
        port_ = std::atoi(got.c_str() + 5);
        return port_ > 0;
    }
    // SIGTERM, and the exit status (0 for a clean stop).
    int Stop() { return Signal(SIGTERM); }
    int Kill() { return Signal(SIGKILL); }
    ~ServerProcess() {
        if (pid_ > 0) Signal(SIGKILL);
    }
    int port() const { return port_; }
    // Everything the server wrote to its log (stderr) so far.
    std::string LogText() const {
        std::ifstream in(data_ + ".log");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    pid_t pid() const { return pid_; }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(30, 0);
        return c;
    }

  private:
    int Signal(int sig) {
        if (pid_ <= 0) return -1;
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string data_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace servertest
