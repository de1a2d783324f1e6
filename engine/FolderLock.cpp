#include "engine/FolderLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Files.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace eng {

#ifdef __EMSCRIPTEN__

// A page's folder lives in its origin's storage, which no lock of the system's reaches: the
// page takes none.
FolderLock::Result FolderLock::Take(const std::string&) {
    Result r;
    r.outcome = Outcome::Owned;
    r.lock.reset(new FolderLock(-1));
    return r;
}

FolderLock::~FolderLock() = default;

#else

namespace {

long ReadHolder(int fd) {
    char buf[32] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    return pid > 0 && end != buf ? pid : 0;
}

}  // namespace

FolderLock::Result FolderLock::Take(const std::string& dir) {
    Result r;
    const std::string path = files::Join(dir, FileName());
    // Close-on-exec: a link opener started by the game must not keep the folder locked after it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        r.error = std::strerror(errno);
        return r;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            r.outcome = Outcome::HeldByOther;
            r.holder = ReadHolder(fd);
        } else {
            r.error = std::strerror(err);
        }
        close(fd);
        return r;
    }
    // Only to name the holder in the other copy's message; the lock alone decides.
    const std::string pid = std::to_string(long(getpid())) + "\n";
    if (ftruncate(fd, 0) == 0) {
        const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;
    }
    r.outcome = Outcome::Owned;
    r.lock.reset(new FolderLock(fd));
    return r;
}

FolderLock::~FolderLock() {
    // The file stays: removing it would let a third copy lock a new file beside a waiting one.
    if (fd_ >= 0) close(fd_);
}

#endif

}  // namespace eng
