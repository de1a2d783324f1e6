#pragma once
#include <string>

namespace eng::media {

// FFmpeg writes its notes to stderr; only its errors are kept. Once per process.
void QuietFfmpegLog();
// An FFmpeg error code as text.
std::string AvError(int code);

}  // namespace eng::media
