// The browser build has no video encoder of its own: its clips would come from the page's
// recorder, so the writers report themselves unavailable and the game goes on without clips.
#include "engine/media/ClipProbe.h"
#include "engine/media/Mp4Writer.h"
#include "engine/media/Video.h"

namespace eng::media {

namespace {
const char kNone[] = "no video encoder in the browser build";
}

struct Mp4Writer::Ffmpeg {};

bool Mp4Writer::EncoderAvailable() {
    return false;
}

Mp4Writer::Mp4Writer() = default;
Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::Open(const std::string&, const Settings&, std::string* error) {
    if (error) *error = kNone;
    return false;
}

bool Mp4Writer::Add(const FramePixels&, int64_t index, std::string* error) {
    lastPts_ = index;
    if (error) *error = kNone;
    return false;
}

bool Mp4Writer::Finish(std::string* error) {
    if (error) *error = kNone;
    return false;
}

bool ProbeClip(const std::string&, ProbeDepth, ClipFacts&, std::string* error) {
    if (error) *error = kNone;
    return false;
}

struct VideoEncoder::State {};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::string&, const EncoderOptions&,
                                                 std::string* error) {
    if (error) *error = kNone;
    return nullptr;
}

bool VideoEncoder::AddFrame(const Bitmap&, std::string* error) {
    if (error) *error = kNone;
    return false;
}

bool VideoEncoder::Finish(std::string* error) {
    if (error) *error = kNone;
    return false;
}

}  // namespace eng::media
