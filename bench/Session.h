#pragma once
#include <optional>
#include <string>

// A windowed session as a player has it: the menu at rest for a few seconds, then a bot
// playing rounds through their game-over screens, in real time on the game's own renderer
// and loop.
struct SessionFigures {
    long frames = 0;
    double seconds = 0;
    double longestMs = 0;      // the longest time between two presented frames
    double longestAtS = 0;     // when it ended, from the start of the session
    std::string longestScene;  // the scene shown then
    double restFps = 0;        // frames a second on the menu at rest, before the first round
    int framesOver25 = 0;      // intervals longer than 25 ms
    std::string over25;        // the first few of them: "ms at s in scene", one a line
    std::string error;         // set when the session could not run
};

SessionFigures RunWindowedSession(int rounds);
