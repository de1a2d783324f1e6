#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace srv {

// Request bodies as the API takes them. Each reader accepts any bytes: on a bad body it
// returns false with a one-line message for the player.
struct ScoreBody {
    int64_t score = 0;
    std::string replay;
};
bool ReadScoreBody(std::string_view body, size_t maxReplayBytes, ScoreBody& out,
                   std::string& error);
bool ReadNameBody(std::string_view body, std::string& name, std::string& error);

// The shown name after trimming, or false with why: 1-16 printable characters, none of them
// a control, format (bidirectional overrides, zero-width joiners) or invisible character.
bool CleanName(std::string_view raw, std::string& out, std::string& error);

}  // namespace srv
