/*
 * Shows an SDL error box without a parent window; SDL's 0 means success.
 */
#include "engine/MessageBox.h"

#include <SDL.h>

namespace eng {

bool ShowErrorBox(const std::string& title, const std::string& text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) ==
           0;
}

}  // namespace eng
