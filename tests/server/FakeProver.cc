// A proof worker for the server's tests that knows a made-up replay text instead of the game's:
// "fake:MODE:RECORDED:PLAYED:TAG". TAG picks a behaviour (hang, crash, hog, rules, fingerprint)
// or is any word that makes the replay a different one. It answers through the server's own
// worker loop, so the pool, its limits and its restarts are tested as they run.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/Crypto.h"
#include "server/Prover.h"

namespace {

std::string Prove(const std::string& text) {
    nlohmann::json a;
    std::vector<std::string> f;
    size_t at = 0;
    for (size_t c; (c = text.find(':', at)) != std::string::npos; at = c + 1)
        f.push_back(text.substr(at, c - at));
    f.push_back(text.substr(at));
    if (f.size() != 5 || f[0] != "fake" || (f[1] != "Classic" && f[1] != "Infinity")) {
        a["cause"] = "bad-replay";
        a["message"] = "not a replay";
        return a.dump();
    }
    const std::string& tag = f[4];
    if (tag == "hang")
        for (;;) pause();
    if (tag == "crash") std::abort();
    if (tag.rfind("gate=", 0) == 0) {
        // Holds the proof until the test has opened the gate and closed it again.
        int fd = open(tag.c_str() + 5, O_RDONLY);
        char c;
        while (fd >= 0 && read(fd, &c, 1) > 0) {
        }
        if (fd >= 0) close(fd);
    }
    if (tag == "hog") {
        // A sanitizer build runs its workers without a memory limit: die as the limit would.
        rlimit lim{};
        if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) std::abort();
        std::vector<std::vector<char>> grab;
        for (;;) grab.emplace_back(size_t(64) << 20, 'x');
    }
    if (tag == "rules" || tag == "fingerprint") {
        a["cause"] = tag == "rules" ? "rules-version" : "fingerprint";
        a["message"] = "made under other rules";
        return a.dump();
    }
    auto hash = srv::Sha256(text);
    a["id"] = srv::Hex(hash.data(), 16);
    a["mode"] = f[1];
    a["recorded"] = std::atoll(f[2].c_str());
    a["played"] = std::atoll(f[3].c_str());
    a["cause"] = f[2] == f[3] ? "proved" : "differs";
    a["message"] = f[2] == f[3] ? "" : "the score differs";
    return a.dump();
}

}  // namespace

int main(int argc, char** argv) {
    int mb = 256;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--worker-memory-mb") mb = std::atoi(argv[i + 1]);
    return srv::RunProofWorker(mb, Prove);
}
