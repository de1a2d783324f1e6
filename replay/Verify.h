#pragma once
#include <string>
#include <string_view>

#include "replay/Replay.h"

struct ReplayVerdict {
    int code = 2;         // 0 reproduced, 1 played but differs, 2 bad replay (never played)
    std::string line;     // the played round's autoplay line (JSON, one line), empty for 2
    std::string message;  // one line: what differs, or why the replay is bad; empty for 0
    Replay replay;        // as decoded (valid when code is 0 or 1)
    ReplayResult played;  // what playing it gave (valid when code is 0 or 1)
};

// Plays a replay headless as fast as possible and compares. Callable many times, one after
// another, in one process, each call independent of the ones before; writes nothing to any
// data folder of the player's; bounded in time and memory for any input.
ReplayVerdict VerifyReplay(std::string_view text);

// Whether this game can play the replay at all: its rules, its constants, a finished round.
// Empty when it can, else the one-line reason.
std::string ReplayRefusal(const Replay& replay);
