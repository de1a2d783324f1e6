#include "engine/Paths.h"

#include <cstdlib>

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
    if (Dir().empty()) Dir() = DefaultDataDir();
    return Dir();
}

std::string Paths::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/ringmerge";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/ringmerge";
    return ".ringmerge";
}

}  // namespace eng
