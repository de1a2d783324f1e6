#include "engine/Log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex gMutex;
FILE* gFile = nullptr;
bool gQuiet = false;
Log::Sink gSink;
}  // namespace

void Log::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gQuiet) std::fprintf(stderr, "%s\n", text.c_str());
    if (gFile) {
        std::fprintf(gFile, "%s\n", text.c_str());
        std::fflush(gFile);
    }
    if (gSink) gSink(text);
}

bool Log::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) std::fclose(gFile);
    gFile = std::fopen(path.c_str(), "a");
    return gFile != nullptr;
}

void Log::CloseFile() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
}

void Log::SetQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(gMutex);
    gQuiet = quiet;
}

Log::Sink Log::SetSink(Sink s) {
    std::lock_guard<std::mutex> lock(gMutex);
    Sink old = std::move(gSink);
    gSink = std::move(s);
    return old;
}

}  // namespace eng
