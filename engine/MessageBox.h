#pragma once
#include <string>

namespace eng {

// A modal box with one OK button, shown without a window of the game's own (before one
// opens, or instead of it). Returns once it is closed; false when no box can be shown.
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace eng
