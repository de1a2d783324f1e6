/*
 * Checks sizes, buffers and frame order, then hands the pictures to an H264Output, which does the
 * encoding. Open comes first, then Add for each frame, then Finish; the output stays in place
 * after Finish, and its finished() flag makes further calls fail until the next Open.
 */
#include "engine/media/Mp4Writer.h"

#include "engine/media/Video.h"

namespace eng::media {

bool Mp4Writer::EncoderAvailable() {
    return H264Output::Available();
}

Mp4Writer::Mp4Writer() = default;
Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::Open(const std::string& path, const Settings& s, std::string* error) {
    // Dropped before the checks, so a failed Open leaves no clip and Add refuses frames.
    ff_.reset();
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.frameRate <= 0) {
        if (error) *error = "bad clip size or frame rate";
        return false;
    }
    settings_ = s;
    written_ = 0;
    lastPts_ = -1;
    H264Output::Settings o;
    o.width = s.width;
    o.height = s.height;
    o.frameRate = s.frameRate;
    o.crf = s.crf;
    o.threads = s.threads;
    ff_ = H264Output::Open(path, o, error);
    return ff_ != nullptr;
}

bool Mp4Writer::Add(const FramePixels& src, int64_t index, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!ff_ || ff_->finished()) return fail("no open clip");
    // Rows may be padded but not short: 360 pixels need a pitch of at least 1440 bytes.
    if (src.width <= 0 || src.height <= 0 || src.pitch < src.width * 4 ||
        src.bgra.size() < size_t(src.pitch) * src.height)
        return fail("bad frame");
    if (written_ > 0 && index <= lastPts_) return fail("frames out of order");
    // The first frame written stands for the time before it too (frames dropped while the
    // encoder started), so the clip lasts as long as the recording.
    if (!ff_->AddPicture(src, written_ == 0 ? 0 : index, error)) return false;
    // Keeps the caller's index, not the pts: a first frame 5 is written at 0, yet the next must be
    // 6 or more. A picture that failed changes neither counter.
    lastPts_ = index;
    ++written_;
    return true;
}

bool Mp4Writer::Finish(std::string* error) {
    if (!ff_ || ff_->finished()) {
        if (error) *error = "no open clip";
        return false;
    }
    return ff_->Finish(error);
}

}  // namespace eng::media
