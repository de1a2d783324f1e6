// The reference for the game's start-up: SDL2 with video, SDL_ttf and SDL_mixer, one frame,
// with the game's own window and renderer flags and hints. With --loop SECONDS it is also the
// reference for the game at rest: a frame cleared and presented 60 times a second, paced to
// fixed deadlines as the game is, for that long. With --still SECONDS the frame is a still
// scene as plain SDL2 draws it, made whole every frame: a glow, 40 anti-aliased discs and a
// few text labels, each texture made once at the size it is drawn.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/FirstFrame.h"

namespace {

// A white disc (soft: alpha falling to 0 at the rim) of this size, anti-aliased at its edge.
SDL_Texture* Round(SDL_Renderer* r, int size, bool soft, SDL_Color c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    const float mid = size / 2.f, radius = size / 2.f - 1;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - mid, y + 0.5f - mid);
            float a = soft ? 1 - d / radius : radius - d + 0.5f;
            a = a < 0 ? 0 : a > 1 ? 1 : a;
            if (soft) a *= a;
            px[y * (s->pitch / 4) + x] =
                Uint32(a * 255 + 0.5f) << 24 | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
        }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

struct Sprite {
    SDL_Texture* tex;
    SDL_Rect at;
};

// Laid out as the game's canvas is (1080 x 1920) in the window's drawable.
std::vector<Sprite> StillScene(SDL_Renderer* r) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    const float k = std::min(w / 1080.f, h / 1920.f);
    auto px = [&](float v) { return int(std::lround(v * k)); };
    std::vector<Sprite> out;
    auto place = [&](SDL_Texture* t, float cx, float cy) {
        if (!t) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        out.push_back({t, {px(cx) - tw / 2, px(1920 - cy) - th / 2, tw, th}});
    };
    place(Round(r, px(900), true, {120, 150, 255, 255}), 540, 1150);
    const SDL_Color colors[6] = {{235, 78, 106, 255}, {252, 166, 69, 255}, {125, 191, 83, 255},
                                 {20, 166, 169, 255}, {58, 108, 176, 255}, {149, 82, 181, 255}};
    SDL_Texture* discs[6][2];
    for (int i = 0; i < 6; ++i)
        for (int big = 0; big < 2; ++big)
            discs[i][big] = Round(r, px(big ? 150 : 110), false, colors[i]);
    for (int i = 0; i < 40; ++i)  // eight columns of five
        place(discs[i % 6][(i / 3) % 2], 135 + 115 * float(i % 8), 560 + 190 * float(i / 8));
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const struct {
        const char* text;
        float size, x, y;
    } labels[] = {{"RING", 150, 540, 1640},
                  {"MERGE", 150, 540, 1490},
                  {"CLASSIC", 64, 540, 400},
                  {"INFINITY", 64, 540, 250},
                  {"MERGE THREE TO DOUBLE", 34, 540, 1375}};
    for (const auto& l : labels) {
        TTF_Font* f = TTF_OpenFont(font, px(l.size));
        if (!f) continue;
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, l.text, {255, 255, 255, 255})) {
            place(SDL_CreateTextureFromSurface(r, s), l.x, l.y);
            SDL_FreeSurface(s);
        }
        TTF_CloseFont(f);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool still = argc == 3 && std::strcmp(argv[1], "--still") == 0;
    const double loopSeconds =
        argc == 3 && (still || std::strcmp(argv[1], "--loop") == 0) ? std::atof(argv[2]) : 0;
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
        const std::vector<Sprite> scene = still ? StillScene(renderer) : std::vector<Sprite>{};
        auto deadline = Clock::now();
        for (SDL_Event e; Clock::now() < end;) {
            while (SDL_PollEvent(&e)) {
            }
            SDL_RenderClear(renderer);
            for (const Sprite& s : scene) SDL_RenderCopy(renderer, s.tex, nullptr, &s.at);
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
