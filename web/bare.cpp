// The reference for the page's start-up: SDL2 with video, SDL_ttf and SDL_mixer built as the
// game's page is, drawing one frame in the first browser frame, as the game does.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <cstdio>

namespace {

// Starts SDL video, fonts and, where possible, audio, then clears the window to one colour in
// every browser frame. main must set gRenderer before it hands Frame to the browser's loop. The
// first presented frame is reported once, on stderr and to the page's onFirstFrame hook if there
// is one.
SDL_Renderer* gRenderer = nullptr;

void Frame() {
    static bool first = true;
    SDL_Event e;
    // Events are drained and ignored.
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(gRenderer, 20, 23, 33, 255);
    SDL_RenderClear(gRenderer);
    SDL_RenderPresent(gRenderer);
    if (first) {
        first = false;
        std::fprintf(stderr, "First frame presented\n");
        EM_ASM({
            if (Module.onFirstFrame) Module.onFirstFrame();
        });
    }
}

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return 1;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "SDL_ttf: %s\n", TTF_GetError());
        return 1;
    }
    // Sound is optional: unlike video and fonts, its failure does not end the start-up.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024);
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return 1;
    }
    gRenderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!gRenderer) gRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!gRenderer) {
        std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
        return 1;
    }
    // Rate 0 follows the browser's own frame timing; true keeps main from running on to the
    // return.
    emscripten_set_main_loop(Frame, 0, true);
    return 0;
}
