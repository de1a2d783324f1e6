#include "engine/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace eng::files {

namespace {

void SetError(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool SyncFolder(const std::string& dir, int* err) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    // Some file systems cannot sync a folder at all; that is not a failed write.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    *err = errno;
    ::close(fd);
    return ok;
}

// Rename that fails with EEXIST instead of replacing.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Racy fallback for file systems without the flag.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
    // The counter keeps two threads saving the same file from sharing a temporary.
    static std::atomic<unsigned> counter{0};
    const std::string tmp =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));

    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        SetError(error, "cannot create " + tmp, errno);
        return false;
    }
    auto abandon = [&](const std::string& what, int err) {
        if (f) std::fclose(f);
        ::unlink(tmp.c_str());
        SetError(error, what, err);
        return false;
    };
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return abandon("cannot write " + tmp, errno);
    if (std::fflush(f) != 0) return abandon("cannot write " + tmp, errno);
    if (::fsync(fileno(f)) != 0) return abandon("cannot sync " + tmp, errno);
    const int closed = std::fclose(f);
    f = nullptr;
    if (closed != 0) return abandon("cannot close " + tmp, errno);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return abandon("cannot rename " + tmp + " to " + path, errno);

    int err = 0;
    if (!SyncFolder(ParentOf(path), &err)) {
        SetError(error, "replaced " + path + " but cannot sync its folder", err);
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error,
                                             size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path, errno);
        return std::nullopt;
    }
    struct stat st;
    int statErr = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!statErr && !S_ISREG(st.st_mode)) statErr = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (statErr) {
        const int err = statErr;
        ::close(fd);
        SetError(error, "cannot read " + path, err);
        return std::nullopt;
    }
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        if (error) {
            *error = path + " is " + std::to_string(st.st_size) + " bytes, over the limit of " +
                     std::to_string(maxBytes);
        }
        return std::nullopt;
    }
    std::vector<uint8_t> out(size_t(st.st_size));
    size_t got = 0;
    // The size can change under us; read until end of file, never past maxBytes.
    for (;;) {
        if (got == out.size()) {
            if (out.size() > maxBytes) break;
            out.resize(out.size() + 4096);
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            SetError(error, "cannot read " + path, err);
            return std::nullopt;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        if (error) *error = path + " grew past the limit of " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    out.resize(got);
    return out;
}

bool Exists(const std::string& path) {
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
    return std::filesystem::is_directory(path, ec);
}

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (b.front() == '/') return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

std::string MoveAside(const std::string& path, const std::string& suffix) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "";
    for (int i = 0; i < 10000; ++i) {
        const std::string to = path + suffix + (i == 0 ? "" : "-" + std::to_string(i));
        if (RenameNoReplace(path, to)) return to;
        if (errno != EEXIST && errno != ENOTEMPTY) return "";
    }
    return "";
}

}  // namespace eng::files
