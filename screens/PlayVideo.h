#pragma once
#include <string>

#include "engine/Object.h"

// Plays the intro video at creation, once per app run: full screen on black, proportions
// kept, no skipping by touch. A scene loaded again does not replay it.
class PlayVideo : public eng::Component {
  public:
    static bool isPlay;  // the intro has been played in this app run
    // Opened on a worker while the first frames are drawn (a windowed start); at once else.
    static bool inBackground;
    std::string file;  // path of "brindlewick.mp4"; the scene fills it in

    void Awake() override;
};
