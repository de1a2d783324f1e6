/*
 * Replaces files so that a path holds either its old bytes or its new ones, and reads, probes,
 * joins, renames and removes paths. Both public writers share one routine that fills a temporary
 * beside the target, syncs it, renames it over the target and then syncs the folder. The
 * temporary's name carries the process id, which the stale file sweep parses back to tell
 * leftovers from saves in progress. Reads and existence checks first wait on the save queue for
 * their path.
 */
#include "engine/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/Log.h"
#include "engine/SaveQueue.h"

namespace eng::files {

namespace {

// Takes the error number as an argument, so a caller can keep it from before close or unlink,
// which may overwrite errno.
void SetError(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
}

// Paths may hold anything but a NUL; error texts end up in log lines.
std::string Q(const std::string& path) {
    return Log::Quote(path, PATH_MAX);
}

// "s.dat" gives ".", "/s.dat" gives "/" and "a/s.dat" gives "a".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "PID-N" of a temporary's name, as WriteFileAtomic makes it; 0 when it is not one.
pid_t TemporaryPid(std::string_view rest) {
    // "812-3" has its dash at 3 and yields 812; "-3", "812-" and "812" yield 0.
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return 0;
    auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    pid_t pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    // Digits too large for pid_t make from_chars fail, which also counts as no temporary.
    return r.ec == std::errc() ? pid : 0;
}

// Rename that fails with EEXIST instead of replacing.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two mean the flag or the call is unsupported, so the fallback gets its turn. Any other
    // error is final, and errno stays set for MoveAside to judge.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Racy fallback for file systems without the flag.
    struct stat st;
    // lstat does not follow links, so a dangling symlink counts as a taken name too.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

void SyncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

namespace {

bool WriteAtomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                 mode_t mode) {
    // The counter keeps two threads saving the same file from sharing a temporary.
    static std::atomic<unsigned> counter{0};
    // The third call in process 812 for "a/s.dat" gives "a/s.dat.tmp-812-2". It sits in the
    // target's folder because rename cannot cross file systems.
    const std::string tmp =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));

    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // A temporary left by an earlier process of the same id keeps its own mode otherwise.
    if (fd >= 0 && mode != 0666) ::fchmod(fd, mode);
    // Once fdopen succeeds the stream owns fd and fclose closes it; only when it fails must fd be
    // closed by hand.
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
        }
        SetError(error, "cannot create " + Q(tmp), err);
        return false;
    }
    // The failure exit once the stream exists: closes it if still open, deletes the temporary and
    // returns false, so path keeps its old contents.
    auto abandon = [&](const std::string& what, int err) {
        if (f) std::fclose(f);
        ::unlink(tmp.c_str());
        SetError(error, what, err);
        return false;
    };
    // An empty vector may have a null data pointer, so nothing is written and the file ends up
    // empty.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return abandon("cannot write " + Q(tmp), errno);
    // fflush hands the stream's buffer to the kernel and fsync then pushes it to disk, so the
    // order matters. Both come before the rename, or a power cut could leave the new name on
    // incomplete contents.
    if (std::fflush(f) != 0) return abandon("cannot write " + Q(tmp), errno);
    if (::fsync(fileno(f)) != 0) return abandon("cannot sync " + Q(tmp), errno);
    const int closed = std::fclose(f);
    // fclose ends the stream even when it reports an error, so abandon must not close it again.
    f = nullptr;
    if (closed != 0) return abandon("cannot close " + Q(tmp), errno);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return abandon("cannot rename " + Q(tmp) + " to " + Q(path), errno);
    SyncFolder(ParentOf(path));
    return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
    // The umask still narrows 0666, which is why WriteAtomic skips fchmod for this mode.
    return WriteAtomic(path, bytes, error, 0666);
}

bool WritePrivateFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string* error) {
    return WriteAtomic(path, bytes, error, 0600);
}

size_t RemoveStaleTemporaries(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = ParentOf(path);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    // With an error code, a folder that cannot be opened ends the loop at once and returns 0
    // instead of throwing.
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    size_t removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t pid = TemporaryPid(std::string_view(name).substr(prefix.size()));
        if (pid <= 0) continue;
        // A live process of that id may be another copy of the game in the middle of a save.
        const bool gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        // Only ESRCH shows that the process is gone. EPERM, for example, means it exists under
        // another user, so its file stays.
        if (!gone && pid != ::getpid()) continue;
        struct stat st;
        const std::string full = Join(dir, name);
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error,
                                             size_t maxBytes) {
    SaveQueue::Instance().Wait(path);  // read what was last saved, not what it replaces
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + Q(path), errno);
        return std::nullopt;
    }
    struct stat st;
    int statErr = ::fstat(fd, &st) != 0 ? errno : 0;
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (!statErr && !S_ISREG(st.st_mode)) statErr = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (statErr) {
        const int err = statErr;
        ::close(fd);
        SetError(error, "cannot read " + Q(path), err);
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        if (error) {
            *error = Q(path) + " is " + std::to_string(st.st_size) + " bytes, over the limit of " +
                     std::to_string(maxBytes);
        }
        return std::nullopt;
    }
    std::vector<uint8_t> out(size_t(st.st_size));
    size_t got = 0;
    // The size can change under us; read until end of file, never past maxBytes.
    for (;;) {
        // A 100-byte file fills the buffer in one read, the buffer grows to 4196, and the next
        // read returns 0 and ends the loop with got at 100.
        if (got == out.size()) {
            // A full buffer larger than maxBytes already proves the limit is passed; the check
            // after the loop rejects it.
            if (out.size() > maxBytes) break;
            out.resize(out.size() + 4096);
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            SetError(error, "cannot read " + Q(path), err);
            return std::nullopt;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        if (error)
            *error = Q(path) + " grew past the limit of " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    out.resize(got);
    return out;
}

bool Exists(const std::string& path) {
    SaveQueue::Instance().Wait(path);  // a save still on its way counts
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool Remove(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

bool MakeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Asks again because create_directories returns false when the folder was already there.
    return std::filesystem::is_directory(path, ec);
}

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (b.front() == '/') return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

std::string MoveAside(const std::string& path, const std::string& suffix, std::string* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        SetError(error, "cannot find " + Q(path), errno);
        return "";
    }
    for (int i = 0; i < 10000; ++i) {
        // For "s.dat" and ".bad" this tries "s.dat.bad", "s.dat.bad-1" and so on up to
        // "s.dat.bad-9999".
        const std::string to = path + suffix + (i == 0 ? "" : "-" + std::to_string(i));
        if (RenameNoReplace(path, to)) return to;
        // Only a taken name is worth another try; other errors end the search.
        if (errno != EEXIST && errno != ENOTEMPTY) {
            SetError(error, "cannot rename it to " + Q(to), errno);
            return "";
        }
    }
    SetError(error, "every name from " + Q(path + suffix) + " on is taken", EEXIST);
    return "";
}

}  // namespace eng::files
