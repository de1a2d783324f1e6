// The browser build has no video library: the intro is drawn live (web/IntroClip.cpp) and
// clips come from the page's own recorder, so the encoders report themselves unavailable.
#include "engine/media/Video.h"

namespace eng::media {

namespace {
const char kNone[] = "no video library in the browser build";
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
