// Loads the FFmpeg module on first use, and the interfaces' entry points that go through it.
#include "engine/media/MediaModule.h"

#include <future>
#include <mutex>

#include "engine/Log.h"
#include "engine/Module.h"

namespace eng::media {

namespace {

// Forwards the static entry points of the video interfaces to a function table fetched from a
// shared library. Each forwarder asks MediaModule() for the table; when that is null it fills in
// the error, if the caller passed one, and returns null or an empty clip. The H.264 lookup goes
// the same way, but its answer is kept in one shared future, guarded by a mutex, that early and
// late callers have in common.
constexpr const char* kModuleFile = "ringmerge_media.so";

const MediaModuleApi* Load() {
    std::string why;
    if (const void* t =
            OpenModule(kModuleFile, "ringmerge_media_module", kMediaModuleVersion, &why))
        return static_cast<const MediaModuleApi*>(t);
    Log::Warn("Video: the media module " + std::string(kModuleFile) + " is missing (" + why +
              "); no intro and no recording");
    return nullptr;
}

}  // namespace

const MediaModuleApi* MediaModule() {
    static std::once_flag once;
    static const MediaModuleApi* api = nullptr;
    // Threads arriving during the first load wait here until it ends. A null result is kept as
    // well, so a failed load is neither retried nor logged again.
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
    // An empty clip alone would mean a file without sound; the error text marks the failure.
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
    // No module counts as no encoder.
    return m && m->h264Available();
}
std::mutex gLookUpMutex;
std::shared_future<bool> gLookUp;
}  // namespace

void H264Output::LookUpInBackground() {
    std::lock_guard<std::mutex> lock(gLookUpMutex);
    // A valid future means a lookup was already started or set up, so repeated calls add no
    // thread.
    if (!gLookUp.valid()) gLookUp = std::async(std::launch::async, LookUpEncoder).share();
}

bool H264Output::Available() {
    std::shared_future<bool> answer;
    {
        std::lock_guard<std::mutex> lock(gLookUpMutex);
        // Deferred starts no thread: the lookup runs inside the first get(), on that caller's
        // thread.
        if (!gLookUp.valid()) gLookUp = std::async(std::launch::deferred, LookUpEncoder).share();
        answer = gLookUp;
    }
    // Waits on a copy after the lock is released, so a slow module load does not hold up
    // LookUpInBackground on another thread.
    return answer.get();
}

std::unique_ptr<H264Output> H264Output::Open(const std::string& path, const Settings& s,
                                             std::string* error) {
    if (const MediaModuleApi* m = MediaModule()) return m->openH264(path, s, error);
    if (error) *error = "no video support (media module missing)";
    return nullptr;
}

}  // namespace eng::media
