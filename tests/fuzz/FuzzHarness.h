// What every fuzz target of an outside-input reader shares: a scratch folder for readers that
// take a path, log lines checked as they are written, and a loud stop on a broken promise.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"

namespace fuzz {

[[noreturn]] inline void Broken(const std::string& what) {
    std::fprintf(stderr, "broken promise: %s\n", what.c_str());
    std::abort();
}

// One line a terminal shows as it is: no line break, no control byte.
inline bool CleanLine(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

inline void ExpectCleanLine(const std::string& s, const char* what) {
    if (!CleanLine(s)) Broken(std::string(what) + " is not one clean line: " + eng::Log::Quote(s));
}

// A folder of this process's own, removed at exit.
inline const std::string& Scratch() {
    // Never freed: the exit handler that removes it runs after static destructors.
    static const std::string* dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "ringmerge-fuzz-XXXXXX").string();
        if (!mkdtemp(t.data())) Broken("no scratch folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return new std::string(t);
    }();
    return *dir;
}

// Writes the input to name in the scratch folder; returns its path.
inline std::string Put(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Scratch() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

// Every log line a reader writes must be one clean line.
inline void CheckLogLines() {
    eng::Log::SetQuiet(true);
    eng::Log::SetSink([](const std::string& l) { ExpectCleanLine(l, "log line"); });
}

}  // namespace fuzz
