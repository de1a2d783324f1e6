#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Reads JSON that came from outside the game (a data file, a scenario, a service's answer).
// The whole text must be one JSON value with nothing but whitespace around it; a byte-order
// mark before it, a NUL byte, a number past a double's range or nesting deeper than maxDepth
// is refused like any other fault. On failure it returns nothing and, with error, says what
// and at which byte, never quoting the text itself: no exception leaves it.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error = nullptr,
                                        int maxDepth = 64);

}  // namespace eng
