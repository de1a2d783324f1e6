/*
 * Turns the command line into Settings through a table from option name to a setter that checks
 * and stores the value. The setters write straight into the caller's Settings, so a command line
 * refused midway leaves the earlier options applied. Checks across options and the burst sizes
 * come after the loop, once the values they depend on are final.
 */
#include "server/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace srv {
namespace {

bool Number(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "80x" leaves end at the x and is
    // refused. errno catches overflow, and the negated range test also refuses NaN, which fails
    // every comparison.
    if (errno || *end || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

}  // namespace

// The option names and defaults are typed here by hand, so a change to the table in ParseSettings
// or to the defaults in Settings must be made here too.
std::string Usage() {
    return R"(Usage: ringmerge-server [options]
The RingMerge leaderboard: accounts, scores proved by their replays, boards.
  --port N               port to listen on (8080)
  --host ADDR            address to listen on (127.0.0.1; 0.0.0.0 for every address)
  --data DIR             data folder; the SQLite database is DIR/leaderboard.db
                         (default $XDG_DATA_HOME/ringmerge-server)
  --db URL               postgresql://... to keep the data in PostgreSQL instead
  --web DIR              also serve the browser page from DIR at /
  --tls-cert FILE --tls-key FILE   serve HTTPS with this certificate
  --user NAME            the unprivileged user to run as when started as root
  --cors-origin ORIGIN   allow this page origin to call the API (repeatable)
  --trust-proxy          take the client's address from X-Forwarded-For
  --threads N            connections served at once (64)
  --db-connections N     PostgreSQL connections (8)
  --workers N            proof worker processes (the cores less one)
  --verify-queue N       proofs that may wait for a worker before 503 (64)
  --verify-seconds S     time limit of one proof (10)
  --worker-memory-mb N   memory limit of a proof worker (512)
  --worker-command PATH  the proof worker program (this program with --worker)
  --max-body BYTES       largest request body (98304)
  --max-replay BYTES     largest replay text (65536)
  --read-timeout S --write-timeout S --keep-alive-timeout S   slow clients (5 each)
  --rate-address N       requests a minute from one address (600; 0: no limit)
  --rate-player N        scores and name changes a minute from one player (20)
  --rate-signup N        new players a minute from one address (10)
  --refresh-ms N         how stale a board may be with several servers on one database (200)
  --help, --version
)";
}

bool ParseSettings(int argc, char** argv, Settings& s, std::string& error, bool& help,
                   bool& version) {
    help = version = false;
    using Setter = std::function<bool(const std::string&)>;
    // The setter refers to the field in s itself, not to this lambda's parameter, so it can run
    // after the lambda has returned.
    auto text = [](std::string& field) {
        return Setter([&field](const std::string& v) {
            field = v;
            return !v.empty();
        });
    };
    auto num = [](auto& field, double lo, double hi) {
        return Setter([&field, lo, hi](const std::string& v) {
            double d;
            if (!Number(v, lo, hi, d)) return false;
            // Converts to the field's own type, so the range given in the table must fit that
            // type; a double too large for an int has no defined result.
            field = static_cast<std::remove_reference_t<decltype(field)>>(d);
            return true;
        });
    };
    // --workers starts at 1, so its default of 0, the cores less one, comes only from leaving the
    // option out.
    std::map<std::string, Setter> opts = {
        {"--port", num(s.port, 0, 65535)},
        {"--host", text(s.host)},
        {"--data", text(s.data)},
        {"--db", text(s.db)},
        {"--web", text(s.web)},
        {"--tls-cert", text(s.tlsCert)},
        {"--tls-key", text(s.tlsKey)},
        {"--user", text(s.user)},
        {"--cors-origin",
         [&](const std::string& v) {
             // Appends where the other setters overwrite: this option may be repeated, while for
             // the others the last value wins.
             s.corsOrigins.push_back(v);
             return !v.empty();
         }},
        {"--threads", num(s.threads, 1, 4096)},
        {"--db-connections", num(s.dbConnections, 1, 1024)},
        {"--workers", num(s.workers, 1, 1024)},
        {"--verify-queue", num(s.verifyQueue, 0, 1e6)},
        {"--verify-seconds", num(s.verifySeconds, 0.01, 3600)},
        {"--worker-memory-mb", num(s.workerMemoryMb, 0, 1 << 20)},
        {"--worker-command", text(s.workerCommand)},
        {"--max-body", num(s.maxBody, 64, 1 << 30)},
        {"--max-replay", num(s.maxReplay, 16, 1 << 30)},
        {"--read-timeout", num(s.readTimeout, 1, 3600)},
        {"--write-timeout", num(s.writeTimeout, 1, 3600)},
        {"--keep-alive-timeout", num(s.keepAliveTimeout, 1, 3600)},
        {"--rate-address", num(s.ratePerAddress, 0, 1e9)},
        {"--rate-player", num(s.postsPerPlayer, 0, 1e9)},
        {"--rate-signup", num(s.signupsPerAddress, 0, 1e9)},
        {"--refresh-ms", num(s.refreshMs, 0, 3.6e6)},
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns at once, before later arguments, the TLS check and the burst sizes, so the
        // caller must look at help and version before using the settings.
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        }
        if (a == "--version") {
            version = true;
            return true;
        }
        // Takes no value, so it is handled before the table, whose options each use up the next
        // argument.
        if (a == "--trust-proxy") {
            s.trustProxy = true;
            continue;
        }
        // The whole argument is the name: "--port 80" works, while "--port=80" is an unknown
        // option.
        auto it = opts.find(a);
        if (it == opts.end()) {
            error = "unknown option " + a;
            return false;
        }
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        if (!it->second(argv[++i])) {
            error = "bad value for " + a + ": " + argv[i];
            return false;
        }
    }
    // True when exactly one of the two is given; both or neither pass.
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    // A burst of a fifth of the minute's allowance, at least a few calls.
    s.burstPerAddress = std::max(5.0, s.ratePerAddress / 5);
    // The floor matters at low rates: 20 / 4 gives 5, while 8 / 4 = 2 is raised to 3.
    s.burstPerPlayer = std::max(3.0, s.postsPerPlayer / 4);
    s.burstSignups = std::max(3.0, s.signupsPerAddress / 2);
    return true;
}

}  // namespace srv
