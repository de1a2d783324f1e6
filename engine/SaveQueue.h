#pragma once
// Atomic, synced saves written by a worker thread, so that a slow disk never holds up a frame.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::files {

class SaveQueue {
  public:
    using Failed = std::function<void(const std::string& error)>;

    static SaveQueue& Instance();
    ~SaveQueue();  // writes what is still queued
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    // From now on writes go to the worker; until then (and after Stop) they happen at once.
    void Start();
    // Writes everything queued, then writes at once again.
    void Stop();
    bool running() const;

    // WriteFileAtomic, now or on the worker. Queued, a newer save of the same file replaces
    // one not yet begun (the file only ever needs the last); failed is called with the reason,
    // on the worker. The result is false only for a write done at once that failed.
    bool Write(const std::string& path, std::vector<uint8_t> bytes, std::string* error,
               Failed failed = nullptr);
    // Waits until no save of path is queued or being written (before the file is read).
    void Wait(const std::string& path);
    // Waits until every queued save is written.
    void Flush();

  private:
    SaveQueue() = default;
    void Run();
    struct Job {
        std::string path;
        std::vector<uint8_t> bytes;
        Failed failed;
    };
    bool BusyWith(const std::string& path) const;

    mutable std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    std::string writing_;  // the path being written, or empty
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace eng::files
