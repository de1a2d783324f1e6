/*
 * Finds a shared library near the running program, loads it and hands out the table its entry
 * function returns. Candidate paths are tried in order until one yields a table of the wanted
 * version; a failure only replaces the reason, so the caller hears about the last file that
 * existed.
 */
#include "engine/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/Log.h"

namespace eng {

namespace {

std::vector<std::filesystem::path> ModulePlaces(const char* file) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator, so the string below is built from the length n.
    if (n <= 0) return {};
    const std::filesystem::path dir =
        std::filesystem::path(std::string(self, size_t(n))).parent_path();
    return {dir / file, dir / ".." / "lib" / "ringmerge" / file};
}

}  // namespace

const void* OpenModule(const char* file, const char* entry, int version, std::string* why) {
    std::string reason = "not found";
    for (const auto& place : ModulePlaces(file)) {
        std::error_code ec;
        if (!std::filesystem::exists(place, ec)) continue;
        // Local: what the module links stays out of the program's own symbol look-ups.
        void* lib = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            reason = e ? e : "cannot be loaded";
            continue;
        }
        using Entry = const void* (*)();
        auto fn = reinterpret_cast<Entry>(dlsym(lib, entry));
        const void* table = fn ? fn() : nullptr;
        // The table may point into the library, so lib is closed only when the table is refused.
        if (table && *static_cast<const int*>(table) == version) return table;
        reason = Log::Quote(place.string(), PATH_MAX) + " is of another build";
        dlclose(lib);
    }
    if (why) *why = reason;
    return nullptr;
}

}  // namespace eng
