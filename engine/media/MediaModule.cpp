// Loads the FFmpeg module on first use, and the interfaces' entry points that go through it.
#include "engine/media/MediaModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "engine/Log.h"

namespace eng::media {

namespace {

constexpr const char* kModuleFile = "ringmerge_media.so";

// Next to the program (a build), then where an install puts it.
std::vector<std::filesystem::path> ModulePlaces() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::filesystem::path dir =
        std::filesystem::path(std::string(self, size_t(n))).parent_path();
    return {dir / kModuleFile, dir / ".." / "lib" / "ringmerge" / kModuleFile};
}

const MediaModuleApi* Load() {
    std::string why = "not found";
    for (const auto& place : ModulePlaces()) {
        std::error_code ec;
        if (!std::filesystem::exists(place, ec)) continue;
        void* lib = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            why = e ? e : "cannot be loaded";
            continue;
        }
        using Entry = const MediaModuleApi* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(lib, "ringmerge_media_module"));
        const MediaModuleApi* api = entry ? entry() : nullptr;
        if (api && api->version == kMediaModuleVersion) return api;  // kept loaded for the run
        why = Log::Quote(place.string(), PATH_MAX) + " is of another build";
        dlclose(lib);
    }
    Log::Line("Video: the media module " + std::string(kModuleFile) + " is missing (" + why +
              "); no intro and no recording");
    return nullptr;
}

}  // namespace

const MediaModuleApi* MediaModule() {
    static std::once_flag once;
    static const MediaModuleApi* api = nullptr;
    std::call_once(once, [] { api = Load(); });
    return api;
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
    if (const MediaModuleApi* m = MediaModule()) return m->openDecoder(path, error);
    if (error) *error = Log::Quote(path) + ": no video support (media module missing)";
    return nullptr;
}

AudioClip DecodeAudio(const std::string& path, std::string* error, double maxSeconds) {
    if (const MediaModuleApi* m = MediaModule()) return m->decodeAudio(path, error, maxSeconds);
    if (error) *error = Log::Quote(path) + ": no video support (media module missing)";
    return {};
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::string& path, const EncoderOptions& o,
                                                 std::string* error) {
    if (const MediaModuleApi* m = MediaModule()) return m->openEncoder(path, o, error);
    if (error) *error = Log::Quote(path) + ": no video support (media module missing)";
    return nullptr;
}

namespace {
bool LookUpEncoder() {
    const MediaModuleApi* m = MediaModule();
    return m && m->h264Available();
}
std::mutex gLookUpMutex;
std::shared_future<bool> gLookUp;
}  // namespace

void H264Output::LookUpInBackground() {
    std::lock_guard<std::mutex> lock(gLookUpMutex);
    if (!gLookUp.valid()) gLookUp = std::async(std::launch::async, LookUpEncoder).share();
}

bool H264Output::Available() {
    std::shared_future<bool> answer;
    {
        std::lock_guard<std::mutex> lock(gLookUpMutex);
        if (!gLookUp.valid()) gLookUp = std::async(std::launch::deferred, LookUpEncoder).share();
        answer = gLookUp;
    }
    return answer.get();
}

std::unique_ptr<H264Output> H264Output::Open(const std::string& path, const Settings& s,
                                             std::string* error) {
    if (const MediaModuleApi* m = MediaModule()) return m->openH264(path, s, error);
    if (error) *error = "no video support (media module missing)";
    return nullptr;
}

}  // namespace eng::media
