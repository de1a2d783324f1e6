// The reference for the game's start-up: SDL2 with video, SDL_ttf and SDL_mixer, one frame,
// with the game's own window and renderer flags and hints. With --loop SECONDS it is also the
// reference for the game at rest: a frame cleared and presented 60 times a second, paced to
// fixed deadlines as the game is, for that long.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/FirstFrame.h"

int main(int argc, char** argv) {
    const double loopSeconds =
        argc == 3 && std::strcmp(argv[1], "--loop") == 0 ? std::atof(argv[2]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return 1;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "SDL_ttf: %s\n", TTF_GetError());
        return 1;
    }
    // Like the game, go on silently when no device opens.
    const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    const bool mixer = audio && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;

    // The game's default window and renderer.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 20, 23, 33, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    std::fprintf(stderr, "%s\n", kFirstFrameMarker);

    if (loopSeconds > 0) {
        using Clock = std::chrono::steady_clock;
        const auto frame =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(loopSeconds));
        auto deadline = Clock::now();
        for (SDL_Event e; Clock::now() < end;) {
            while (SDL_PollEvent(&e)) {
            }
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
            deadline += frame;
            std::this_thread::sleep_until(deadline);
        }
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }

    // Stay up until asked to quit, as the game does.
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (mixer) Mix_CloseAudio();
    TTF_Quit();
    SDL_Quit();
    return 0;
}
