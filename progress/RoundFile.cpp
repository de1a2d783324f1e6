#include "progress/RoundFile.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Platform.h"

namespace {

std::string Quoted(const std::string& path) {
    return eng::Log::Quote(path, PATH_MAX);
}

// Writes and removals in the order they were asked for, on a thread of their own so that a
// sync to the disk never holds up a frame. Only the latest one waiting matters.
class Writer {
  public:
    struct Remove {};
    using Job = std::variant<std::string, Remove>;

    // A job still waiting is carried out before the thread ends, since Run() looks at pending_
    // before it gives up; the join waits for that.
    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Post(const std::string& path, Job job) {
        if (!eng::kThreads) {  // no worker on this platform: written at once
            Do(path, job);
            return;
        }
        std::lock_guard<std::mutex> lock(m_);
        // Overwrites a job that has not started: a Keep() followed quickly by a Drop() may leave
        // just the removal to do.
        pending_ = {path, std::move(job)};
        // Started by the first job, so a run that posts nothing has no thread. The new thread
        // waits for m_ until this call lets go of it.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        cv_.notify_all();
    }

    // The last write or removal failed: the file is not what memory says.
    bool failed() const { return failed_; }

    void Flush() {
        std::unique_lock<std::mutex> lock(m_);
        ++waiting_;
        cv_.notify_all();
        idle_.wait(lock, [this] { return !pending_ && !busy_; });
        --waiting_;
    }

    void Hold(bool on) {
        {
            std::lock_guard<std::mutex> lock(m_);
            hold_ = on;
        }
        cv_.notify_all();
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || (pending_ && (!hold_ || waiting_ > 0)); });
            if (!pending_) return;  // stopping with nothing left to do
            auto [path, job] = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            lock.unlock();
            Do(path, job);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    void Do(const std::string& path, const Job& job) {
        if (std::holds_alternative<Remove>(job)) {
            const bool ok = !eng::files::Exists(path) || eng::files::Remove(path);
            if (!ok) eng::Log::Warn("Could not remove the kept round " + Quoted(path));
            failed_ = !ok;
            return;
        }
        const std::string& text = std::get<std::string>(job);
        std::string error;
        const std::string folder = std::filesystem::path(path).parent_path().string();
        bool ok = folder.empty() || eng::files::MakeDirs(folder);
        if (!ok) error = "cannot create the folder " + Quoted(folder);
        if (ok) ok = eng::files::WriteFileAtomic(path, {text.begin(), text.end()}, &error);
        // Once until a write works again: a full disk would say it at every shot.
        if (!ok && !complained_)
            eng::Log::Warn("Could not keep the round in " + Quoted(path) + " (" + error +
                           "); trying again after every shot");
        else if (ok && complained_)
            eng::Log::Warn("The round is kept again in " + Quoted(path));
        complained_ = !ok;
        failed_ = !ok;
    }

    std::mutex m_;
    std::condition_variable cv_, idle_;
    std::optional<std::pair<std::string, Job>> pending_;
    bool busy_ = false;
    bool stop_ = false;
    bool hold_ = false;
    int waiting_ = 0;          // callers of Flush
    bool complained_ = false;  // the last write failed and said so
    // Set by the worker outside m_ and read by Keep() on the caller's thread, hence atomic.
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

struct State {
    bool enabled = false;
    bool loaded = false;
    bool continueNext = false;
    std::optional<KeptRound> kept;
};

State& S() {
    static State s;
    return s;
}

Writer& W() {
    static Writer w;
    return w;
}

// The first free "round.json.corrupt-N".
std::string AsideSuffix(const std::string& path) {
    for (int n = 1;; ++n) {
        const std::string suffix = ".corrupt-" + std::to_string(n);
        // The search ends at 100000 and returns that suffix even if it is taken.
        if (!eng::files::Exists(path + suffix) || n >= 100000) return suffix;
    }
}

}  // namespace

void RoundFile::Enable(bool on) {
    S().enabled = on;
}

bool RoundFile::enabled() {
    return S().enabled;
}

std::string RoundFile::Path() {
    return eng::files::Join(eng::Paths::DataDir(), "round.json");
}

std::optional<KeptRound> RoundFile::Read(const std::string& path, std::string* error) {
    const auto bytes = eng::files::ReadFile(path, error, 1u << 20);
    if (!bytes) return std::nullopt;
    return KeptRound::Parse(*bytes, error);
}

const std::optional<KeptRound>& RoundFile::Kept() {
    State& s = S();
    if (s.loaded || !s.enabled) return s.kept;
    s.loaded = true;
    const std::string path = Path();
    eng::files::RemoveStaleTemporaries(path);
    if (!eng::files::Exists(path)) return s.kept;
    std::string error;
    s.kept = Read(path, &error);
    if (s.kept) return s.kept;
    std::string asideError;
    const std::string aside = eng::files::MoveAside(path, AsideSuffix(path), &asideError);
    if (aside.empty())
        eng::Log::Warn("Kept round " + Quoted(path) + " cannot be read (" + error +
                       ") nor moved aside (" + asideError + "); it is not offered");
    else
        eng::Log::Warn("Kept round " + Quoted(path) + " cannot be read (" + error +
                       "); kept it as " + Quoted(aside) + " and offered no CONTINUE");
    return s.kept;
}

void RoundFile::Keep(const KeptRound& round) {
    State& s = S();
    if (!s.enabled) return;
    // Kept already, as on a second pause without a shot in between: no write.
    if (s.loaded && s.kept == round && !W().failed()) return;
    s.loaded = true;
    s.kept = round;
    W().Post(Path(), round.ToJson());
}

void RoundFile::Drop() {
    State& s = S();
    if (!s.enabled) return;
    s.loaded = true;
    s.kept.reset();
    s.continueNext = false;
    W().Post(Path(), Writer::Remove{});
    // Gone before anything else happens: a round just recorded must not be there to continue
    // should the game die a moment later.
    W().Flush();
}

void RoundFile::Flush() {
    W().Flush();
}

void RoundFile::HoldWritesUntilFlush(bool on) {
    W().Hold(on);
}

void RoundFile::ContinueNext(bool on) {
    S().continueNext = on;
}

// Uses up the request even when no round is held, so it cannot affect a later screen. Looks at
// memory alone: Kept() or Keep() must have run before for a round to be found.
bool RoundFile::TakeContinue() {
    State& s = S();
    const bool go = s.continueNext && s.kept.has_value();
    s.continueNext = false;
    return go;
}

void RoundFile::Forget() {
    // A waiting write must land before memory is cleared, or the next Kept() could read an older
    // file.
    Flush();
    State& s = S();
    s.loaded = false;
    s.kept.reset();
    s.continueNext = false;
}
