#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace srv {

// What proving one replay gave.
struct Proof {
    // "proved"; else why not: "bad-replay", "rules-version", "fingerprint", "differs",
    // "timeout", "worker-died", "busy"
    std::string cause;
    std::string message;   // one line for the player, empty when proved
    std::string mode;      // "Classic" or "Infinity"
    int64_t recorded = 0;  // the score the replay says it made
    int64_t played = 0;    // the score playing it made
    std::string replayId;  // of the replay's own bytes, so two spellings of one replay are one
    double seconds = 0;    // wall time of the proof
};

struct ProverOptions {
    std::vector<std::string> command;  // the worker program and its arguments
    int workers = 1;
    size_t queue = 64;    // proofs waiting beyond the busy workers
    double seconds = 10;  // per proof
    int memoryMb = 512;   // per worker, given to it as an argument
};

// A bounded pool of worker processes, each proving one replay at a time: the game's rules
// keep process-wide state, so proofs never run side by side in one process. A worker that
// dies or overruns its time is killed and replaced; the server never is.
class Prover {
  public:
    explicit Prover(ProverOptions opts);
    ~Prover();
    Prover(const Prover&) = delete;
    Prover& operator=(const Prover&) = delete;

    // Blocks until proved; cause "busy" at once when the queue is full.
    Proof Prove(const std::string& text);
    size_t Waiting();
    int Restarts() const { return restarts_; }

  private:
    struct Job {
        const std::string* text;
        Proof proof;
        bool done = false;
    };
    struct Worker {
        int pid = -1;
        int in = -1, out = -1;  // our ends: we write `in`, read `out`
    };
    void Run(int index);
    bool Start(Worker& w);
    void Stop(Worker& w, bool kill);
    Proof Ask(Worker& w, const std::string& text);

    ProverOptions opts_;
    std::mutex mu_;
    std::condition_variable wake_, done_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    size_t idle_ = 0;  // workers waiting for a job
    std::atomic<int> restarts_{0};
    std::vector<std::thread> threads_;
};

// The worker's side: reads replays from stdin and answers each on stdout until stdin closes.
// `prove` gives the answer's fields (cause, message, mode, recorded, played, id).
int RunProofWorker(int memoryMb, const std::function<std::string(const std::string&)>& prove);
// The game's own proof, as the answer's JSON text.
std::string ProveWithGame(const std::string& text);

}  // namespace srv
