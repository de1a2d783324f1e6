#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>

#include "server/Crypto.h"
#include "server/Prover.h"

#if __has_include("replay/Verify.h")
#include "replay/Replay.h"
#include "replay/Verify.h"
#define RINGMERGE_HAVE_REPLAYS 1
#endif

namespace srv {
namespace {

bool ReadExactly(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t k = read(fd, p, n);
        if (k <= 0) return false;
        p += k, n -= size_t(k);
    }
    return true;
}

}  // namespace

std::string ProveWithGame(const std::string& text) {
    nlohmann::json a;
#ifdef RINGMERGE_HAVE_REPLAYS
    Replay replay;
    std::string error;
    if (!DecodeReplayText(text, replay, error)) {
        a["cause"] = "bad-replay";
        a["message"] = error;
        return a.dump();
    }
    // Refused by name: a replay made under other rules is never played under these.
    if (replay.rulesVersion != CurrentRulesVersion()) {
        a["cause"] = "rules-version";
        a["message"] = "the replay was made under rules version " +
                       std::to_string(replay.rulesVersion) + "; this server proves version " +
                       std::to_string(CurrentRulesVersion());
        return a.dump();
    }
    if (replay.fingerprint != CurrentConstantsFingerprint()) {
        a["cause"] = "fingerprint";
        a["message"] = "the replay was made with other rule constants than this server's";
        return a.dump();
    }
    ReplayVerdict v = VerifyReplay(text);
    auto hash = Sha256(EncodeReplayText(v.code == 2 ? replay : v.replay));
    a["id"] = Hex(hash.data(), 16);
    a["mode"] = replay.mode;
    a["recorded"] = replay.result.score;
    if (v.code == 2) {
        a["cause"] = "bad-replay";
        a["message"] = v.message;
        return a.dump();
    }
    a["played"] = v.played.score;
    a["cause"] = v.code == 0 ? "proved" : "differs";
    a["message"] = v.message;
#else
    (void)text;
    a["cause"] = "bad-replay";
    a["message"] = "this server was built without the game's replay player";
#endif
    return a.dump();
}

int RunProofWorker(int memoryMb, const std::function<std::string(const std::string&)>& prove) {
    // Dies with the server; a worker left behind would hold no one's work.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;
#if defined(__SANITIZE_ADDRESS__)
#define RINGMERGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RINGMERGE_ASAN 1
#endif
#endif
#ifndef RINGMERGE_ASAN
    // The sanitizers reserve far more address space than they use, so only plain builds cap it.
    if (memoryMb > 0) {
        rlimit lim{rlim_t(memoryMb) << 20, rlim_t(memoryMb) << 20};
        setrlimit(RLIMIT_AS, &lim);
    }
#else
    (void)memoryMb;
#endif
    // The answers get a descriptor of their own. What the game prints as it plays (a dozen
    // lines a round) would flood the server's log, so it goes nowhere.
    int answers = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    for (;;) {
        char head[4];
        if (!ReadExactly(0, head, 4)) return 0;
        uint32_t n = uint8_t(head[0]) | uint32_t(uint8_t(head[1])) << 8 |
                     uint32_t(uint8_t(head[2])) << 16 | uint32_t(uint8_t(head[3])) << 24;
        if (n > (16u << 20)) return 1;
        std::string text(n, '\0');
        if (!ReadExactly(0, text.data(), n)) return 0;
        std::string out = prove(text);
        uint32_t m = uint32_t(out.size());
        char back[4] = {char(m), char(m >> 8), char(m >> 16), char(m >> 24)};
        out.insert(0, back, 4);
        for (size_t done = 0; done < out.size();) {
            ssize_t k = write(answers, out.data() + done, out.size() - done);
            if (k <= 0) return 1;
            done += size_t(k);
        }
    }
}

}  // namespace srv
