#pragma once
#include <memory>
#include <string>

namespace eng {

// One copy of the game owns a data folder at a time: two would each write what they last
// read, and half of the progress would go. The lock is the system's, on a file in the folder,
// so it goes with the process however that ends and a killed copy never blocks the next.
class FolderLock {
  public:
    enum class Outcome {
        Owned,        // this process holds the folder until the lock is destroyed
        HeldByOther,  // another process holds it
        Unavailable,  // the folder cannot be locked (read-only, no locks there): play on
    };
    struct Result {
        Outcome outcome = Outcome::Unavailable;
        std::unique_ptr<FolderLock> lock;  // set when Owned
        long holder = 0;                   // the other copy's process id, 0 when not known
        std::string error;                 // why it is Unavailable
    };

    // The folder must exist. Never waits for the other copy.
    static Result Take(const std::string& dir);
    static std::string FileName() { return "ringmerge.lock"; }

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    explicit FolderLock(int fd) : fd_(fd) {}
    [[maybe_unused]] int fd_ = -1;  // none in the browser
};

}  // namespace eng
