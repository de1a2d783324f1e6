#pragma once
#include <optional>
#include <utility>

struct SDL_Window;

namespace eng {

// The window's size in pixels as the display server has it, when it can tell. SDL reports
// the size it asked for at once, which a desktop without a window manager never grants.
std::optional<std::pair<int, int>> ServerWindowSize(SDL_Window* window);

}  // namespace eng
