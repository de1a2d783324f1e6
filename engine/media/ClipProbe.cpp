/*
 * Opens a clip through VideoDecoder, takes size and length from its info, and decodes one frame or
 * all of them to fill ClipFacts.
 */
#include "engine/media/ClipProbe.h"

#include "engine/Log.h"
#include "engine/media/Video.h"

namespace eng::media {

bool ProbeClip(const std::string& path, ProbeDepth depth, ClipFacts& out, std::string* error) {
    out = {};
    auto d = VideoDecoder::Open(path, error);
    if (!d) return false;
    const VideoInfo& in = d->info();
    out.width = in.width;
    out.height = in.height;
    out.seconds = in.length;
    int64_t decoded = 0;
    Bitmap frame;
    // Even FirstFrame decodes once, which proves there is a picture: a 90-frame file costs 1
    // decode, or 90 with AllFrames.
    while ((decoded == 0 || depth == ProbeDepth::AllFrames) && d->NextFrame(frame))
        if (decoded++ == 0) out.firstFrame = frame;
    if (decoded == 0) {
        if (error)
            *error = Log::Quote(path) + ": " + (d->error().empty() ? "no picture" : d->error());
        return false;
    }
    out.frames = depth == ProbeDepth::AllFrames ? decoded : in.frameCount;
    return true;
}

}  // namespace eng::media
