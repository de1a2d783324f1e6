/*
 * Saves are handed over as a path with bytes, and one worker takes them in order and writes each
 * with the mutex released. The mutex guards the queue, the path being written and the stop flag;
 * wake_ tells the worker of work or of stopping, and done_ tells waiters that a write has ended.
 * While no worker runs, Write does the job on the caller's own thread.
 */
#include "engine/SaveQueue.h"

#include <algorithm>

#include "engine/Files.h"

namespace eng::files {

SaveQueue& SaveQueue::Instance() {
    static SaveQueue queue;
    return queue;
}

SaveQueue::~SaveQueue() {
    Stop();
}

void SaveQueue::Start() {
    std::lock_guard<std::mutex> lock(m_);
    if (worker_.joinable()) return;
    stop_ = false;
    worker_ = std::thread([this] { Run(); });
}

void SaveQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!worker_.joinable()) return;
        stop_ = true;
    }
    // Notified and joined with the lock released, since the worker needs it to drain the queue.
    wake_.notify_all();
    worker_.join();  // the worker empties the queue before it ends
    std::lock_guard<std::mutex> lock(m_);
    worker_ = std::thread();
}

bool SaveQueue::running() const {
    std::lock_guard<std::mutex> lock(m_);
    return worker_.joinable() && !stop_;
}

bool SaveQueue::Write(const std::string& path, std::vector<uint8_t> bytes, std::string* error,
                      Failed failed) {
    {
        std::unique_lock<std::mutex> lock(m_);
        if (worker_.joinable() && !stop_) {
            auto same = std::find_if(jobs_.begin(), jobs_.end(),
                                     [&](const Job& j) { return j.path == path; });
            // A replaced save keeps its place in the queue. A job the worker has already taken is
            // no longer in jobs_, so a newer save of that path is queued behind it.
            if (same != jobs_.end()) {
                same->bytes = std::move(bytes);
                same->failed = std::move(failed);
            } else {
                jobs_.push_back({path, std::move(bytes), std::move(failed)});
            }
            lock.unlock();
            wake_.notify_one();
            return true;
        }
        // Written at once, but never before an older save of the same file still queued.
        done_.wait(lock, [&] { return !BusyWith(path); });
    }
    std::string why;
    const bool ok = WriteFileAtomic(path, bytes, &why);
    if (!ok) {
        if (error) *error = why;
        if (failed) failed(why);
    }
    return ok;
}

bool SaveQueue::BusyWith(const std::string& path) const {
    return writing_ == path ||
           std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.path == path; });
}

void SaveQueue::Wait(const std::string& path) {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return !BusyWith(path); });
}

void SaveQueue::Flush() {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return jobs_.empty() && writing_.empty(); });
}

void SaveQueue::Run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // stopping, and nothing left to write
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock that pops the job, so BusyWith never sees a gap between queued
        // and being written.
        writing_ = job.path;
        lock.unlock();
        std::string why;
        if (!WriteFileAtomic(job.path, job.bytes, &why) && job.failed) job.failed(why);
        lock.lock();
        // Cleared after failed has run, so whoever waits for this path wakes once the failure is
        // reported.
        writing_.clear();
        done_.notify_all();
    }
    done_.notify_all();
}

}  // namespace eng::files
