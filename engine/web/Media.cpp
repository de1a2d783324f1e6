// The browser build has no video library: the intro is drawn live and clips come from the
// page's own recorder, so the decoder and encoders report themselves unavailable and the
// game goes on without them.
#include "engine/media/Video.h"

namespace eng::media {

namespace {
const char kNone[] = "no video library in the browser build";
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string&, std::string* error) {
    if (error) *error = kNone;
    return nullptr;
}

AudioClip DecodeAudio(const std::string&, std::string* error, double) {
    if (error) *error = kNone;
    return {};
}

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const std::string&, const EncoderOptions&,
                                                 std::string* error) {
    if (error) *error = kNone;
    return nullptr;
}

void H264Output::LookUpInBackground() {}

bool H264Output::Available() {
    return false;
}

std::unique_ptr<H264Output> H264Output::Open(const std::string&, const Settings&,
                                             std::string* error) {
    if (error) *error = kNone;
    return nullptr;
}

}  // namespace eng::media
