/*
 * Works out the data, log and install folders from environment variables and the running program's
 * own path. It only builds and checks paths, creating nothing. The data folder is kept in one
 * shared string, which SetDataDir replaces and DataDir fills on first use.
 */
#include "engine/Paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace eng {

namespace {
std::string& Dir() {
    static std::string d;
    return d;
}
}  // namespace

void Paths::SetDataDir(const std::string& dir) {
    Dir() = dir;
}

const std::string& Paths::DataDir() {
    // Empty means not set, so setting an empty folder brings the default back at the next call.
    if (Dir().empty()) Dir() = DefaultDataDir();
    return Dir();
}

std::string Paths::DefaultDataDir() {
    // A variable that is set but empty counts as missing.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/ringmerge";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/ringmerge";
    return ".ringmerge";
}

std::string Paths::DefaultLogFile() {
#ifdef __EMSCRIPTEN__
    return "";
#else
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x)
        return std::string(x) + "/ringmerge/game.log";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/state/ringmerge/game.log";
    return "";
#endif
}

std::string Paths::ProgramDir() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string();
}

std::string Paths::InstalledDataDir(const std::string& marker) {
    const std::string program = ProgramDir();
    if (program.empty()) return "";
    std::error_code ec;
    const std::filesystem::path dir =
        std::filesystem::path(program).parent_path() / "share" / "ringmerge";
    // With ec, a failed look-up gives false instead of throwing. A program in /usr/bin is matched
    // with /usr/share/ringmerge, accepted only if marker is a file there.
    if (!std::filesystem::is_regular_file(dir / marker, ec)) return "";
    return dir.lexically_normal().string();
}

}  // namespace eng
