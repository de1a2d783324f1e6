#include "engine/Clipboard.h"

#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <SDL.h>
#endif

namespace eng {

namespace {
Clipboard::Sink gSink;
}  // namespace

bool Clipboard::SetText(const std::string& text) {
    if (gSink) return gSink(text);
#ifdef __EMSCRIPTEN__
    // The page's clipboard answers later; a refusal is written to the console.
    // clang-format off
    EM_ASM({
        const t = UTF8ToString($0);
        if (navigator.clipboard && navigator.clipboard.writeText)
            navigator.clipboard.writeText(t).catch(function (e) {
                console.log("ringmerge: the clipboard refused the link (" + e + ")");
            });
    }, text.c_str());
    // clang-format on
    return true;
#else
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
#endif
}

Clipboard::Sink Clipboard::SetSink(Sink sink) {
    return std::exchange(gSink, std::move(sink));
}

}  // namespace eng
