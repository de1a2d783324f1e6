#pragma once
#include <string>

struct Options;
namespace eng {
class Engine;
class VideoPlayer;
}  // namespace eng

// Whether a run with these options opens with the intro video: never headless, in a
// scenario or for a screenshot, and not with --no-intro.
bool ShowsIntro(const Options& o);

// "brindlewick.mp4" beside the app's other data: in $RINGMERGE_DATA when it is there, else
// in the data folder of the build that made it.
std::string DefaultIntroPath();

// Adds the intro's PlayVideo to the scene being built; nothing for an empty path.
void BuildIntro(eng::Engine& e, const std::string& videoPath);

// The intro playing now, or null.
eng::VideoPlayer* PlayingIntro(const eng::Engine& e);
