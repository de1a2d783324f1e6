#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Picture.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {

constexpr SDL_Color kBars{12, 12, 16, 255};
constexpr size_t kTextCacheSize = 256;
constexpr size_t kMaxOpenFonts = 16;
constexpr int kMaxFontPx = 512;  // larger text is drawn scaled up, within texture limits
constexpr int kMipLevels = 8;

Uint8 To8(float v) {
    return Uint8(std::lround(std::min(std::max(v, 0.f), 1.f) * 255));
}

SDL_Color ToSdl(Color c) {
    return {To8(c.r), To8(c.g), To8(c.b), To8(c.a)};
}

bool SameDesc(const PictureDesc& a, const PictureDesc& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.param == b.param;
}

// Where the canvas sits in the drawable, in device pixels.
struct Layout {
    int outW = 1, outH = 1;
    float scale = 1;
    SDL_Rect area{0, 0, 1, 1};
};

class SdlRenderer : public Renderer {
  public:
    ~SdlRenderer() override {
        for (auto& p : pictures_)
            for (SDL_Texture* t : p.levels)
                if (t) SDL_DestroyTexture(t);
        for (auto& e : textLru_)
            if (e.tex) SDL_DestroyTexture(e.tex);
        for (auto& [id, t] : dynamic_) SDL_DestroyTexture(t);
        for (auto& [id, pad] : gamepads_) SDL_GameControllerClose(pad.controller);
        if (padInit_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (overClear_.tex) SDL_DestroyTexture(overClear_.tex);
        CloseFonts();
        if (ttfInit_) TTF_Quit();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Throws on failure; the destructor then releases whatever was made.
    void Init(const SdlRendererOptions& opts) {
        canvas_ = opts.canvas;
        if (canvas_.x <= 0 || canvas_.y <= 0) throw std::runtime_error("canvas size must be > 0");
        InitVideo(opts.offscreen);

        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (opts.fullscreen && !opts.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        int w = std::max(opts.windowW, 1), h = std::max(opts.windowH, 1);
        // A size saved on a larger display shrinks, in shape, to fit this one.
        SDL_Rect usable;
        if (!opts.offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
            usable.h > 0 && (w > usable.w || h > usable.h)) {
            const float k = std::min(float(usable.w) / w, float(usable.h) / h);
            w = std::max(1, int(w * k));
            h = std::max(1, int(h * k));
        }
        if (opts.windowX && opts.windowY && OnSomeDisplay(*opts.windowX, *opts.windowY, w, h))
            x = *opts.windowX, y = *opts.windowY;
        window_ = SDL_CreateWindow(opts.title.c_str(), x, y, w, h, flags);
        if (!window_) throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
        windowed_.width = w;
        windowed_.height = h;
        if (x != int(SDL_WINDOWPOS_CENTERED)) windowed_.x = x, windowed_.y = y;

        if (!opts.offscreen)
            renderer_ = SDL_CreateRenderer(window_, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) {
            if (!opts.offscreen)
                Log::Line(std::string("Renderer: no accelerated renderer (") + SDL_GetError() +
                          "), drawing in software");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) throw std::runtime_error(std::string("SDL renderer: ") + SDL_GetError());
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        // Frames are read back in the window's own layout when its bytes already run B, G, R
        // (the fourth ignored), which spares a conversion per frame.
        const Uint32 native = SDL_GetWindowPixelFormat(window_);
        const bool bgrx = SDL_BYTEORDER == SDL_LIL_ENDIAN &&
                          (native == SDL_PIXELFORMAT_RGB888 || native == SDL_PIXELFORMAT_ARGB8888);
        readFormat_ = bgrx ? native : Uint32(SDL_PIXELFORMAT_BGRA32);
        Log::Line(std::string("Renderer: ") + SDL_GetCurrentVideoDriver() + " / " + info.name);

        // Where Debian puts the font, before fontconfig is asked (its start costs milliseconds).
        static const char* const kUsualFont[2] = {
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        for (bool bold : {false, true}) {
            std::error_code ec;
            fontFile_[bold] = std::filesystem::is_regular_file(kUsualFont[bold], ec)
                                  ? kUsualFont[bold]
                                  : FindFontFile("DejaVu Sans", bold);
            if (fontFile_[bold].empty() && bold) {
                // Emboldening the regular face beats failing over one missing file.
                fontFile_[1] = fontFile_[0];
                fakeBold_ = true;
            }
        }
        if (fontFile_[0].empty())
            throw std::runtime_error(
                "font DejaVu Sans not found: install the Debian package fonts-dejavu-core");
        if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
        ttfInit_ = true;
    }

    Vec2 CanvasSize() const override { return canvas_; }

    void Render(const std::vector<DrawCmd>& cmds, Color clear) override {
        // A frame like the last one on a window that kept its pixels: nothing to do.
        if (hasFrame_ && !stale_ && clear == lastClear_ && drawnRevision_ == Pictures::Revision() &&
            cmds == lastFrame_)
            return;
        Draw(cmds, clear);
        Present(cmds, clear);
    }

    bool CanReadBack() const override { return true; }

    // Read before presenting: the back buffer is undefined after a flip.
    bool RenderAndReadBack(const std::vector<DrawCmd>& cmds, Color clear,
                           FramePixels& out) override {
        Draw(cmds, clear);
        const SDL_Rect r = layout_.area;
        out.width = r.w;
        out.height = r.h;
        out.pitch = r.w * 4;
        out.bgra.resize(size_t(out.pitch) * r.h);
        const bool ok =
            SDL_RenderReadPixels(renderer_, &r, readFormat_, out.bgra.data(), out.pitch) == 0;
        if (!ok && !readBackFailed_)
            Log::Line(std::string("Renderer: cannot read frames back (") + SDL_GetError() + ")");
        readBackFailed_ = !ok;
        Present(cmds, clear);
        return ok;
    }

    bool SaveScreenshot(const std::string& path) override {
        if (!hasFrame_) {
            Log::Line("Screenshot: no frame rendered yet");
            return false;
        }
        Draw(lastFrame_, lastClear_);  // into the back buffer, not presented
        const SDL_Rect r = layout_.area;
        std::vector<Uint8> pixels(size_t(r.w) * r.h * 3);
        if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, pixels.data(), r.w * 3) !=
            0) {
            Log::Line(std::string("Screenshot: cannot read pixels (") + SDL_GetError() + ")");
            return false;
        }
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), r.w, r.h, 24, r.w * 3,
                                                            SDL_PIXELFORMAT_RGB24);
        bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
        if (!ok) Log::Line("Screenshot: cannot write " + path + " (" + IMG_GetError() + ")");
        if (s) SDL_FreeSurface(s);
        return ok;
    }

    void PollEvents(std::vector<InputEvent>& out) override {
        // Gamepads from the second frame on, so that start-up waits for no device scan.
        // Those plugged in already arrive as device-added events, like later ones.
        if (!padTried_ && ++polls_ >= 2) {
            padTried_ = true;
            padInit_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
            if (!padInit_) Log::Line(std::string("Gamepads unavailable (") + SDL_GetError() + ")");
        }
        out.insert(out.end(), heldEvents_.begin(), heldEvents_.end());
        heldEvents_.clear();
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
                case SDL_QUIT:
                    out.push_back({InputEvent::Type::Quit, {}});
                    break;
                case SDL_WINDOWEVENT:
                    OnWindowEvent(ev.window.event, out);
                    break;
                case SDL_MOUSEBUTTONDOWN: {
                    if (ev.button.button != SDL_BUTTON_LEFT) break;
                    Vec2 p;
                    // A press on the bars is outside the game.
                    if (!WindowToCanvas(ev.button.x, ev.button.y, p)) break;
                    pressed_ = true;
                    out.push_back({InputEvent::Type::PointerDown, p});
                    break;
                }
                case SDL_MOUSEBUTTONUP: {
                    if (ev.button.button != SDL_BUTTON_LEFT || !pressed_) break;
                    pressed_ = false;
                    Vec2 p;
                    WindowToCanvas(ev.button.x, ev.button.y, p);  // clamped when on the bars
                    out.push_back({InputEvent::Type::PointerUp, p});
                    break;
                }
                case SDL_MOUSEMOTION: {
                    if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                    Vec2 p;
                    if (!WindowToCanvas(ev.motion.x, ev.motion.y, p)) p = {-1, -1};
                    out.push_back({InputEvent::Type::PointerMove, p});
                    break;
                }
                case SDL_KEYDOWN:
                    Key(ev.key, out);
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    OpenGamepad(ev.cdevice.which);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    if (CloseGamepad(ev.cdevice.which))
                        out.push_back({InputEvent::Type::GamepadRemoved, {}});
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                    GamepadButton(ev.cbutton, out);
                    break;
                case SDL_CONTROLLERAXISMOTION:
                    GamepadAxis(ev.caxis, out);
                    break;
                default:
                    break;
            }
        }
    }

    std::optional<WindowPlacement> Placement() const override {
        WindowPlacement p = windowed_;
        p.fullscreen = IsFullscreen();
        if (!p.fullscreen) {
            int w = 0, h = 0, x = 0, y = 0;
            SDL_GetWindowSize(window_, &w, &h);
            SDL_GetWindowPosition(window_, &x, &y);
            if (w > 0 && h > 0) p.width = w, p.height = h;
            p.x = x;
            p.y = y;
        }
        return p;
    }

    bool Visible() const override { return visible_; }
    bool Focused() const override { return focused_; }

    void WaitWhileHidden() override {
        SDL_Event ev;
        while (!visible_ && SDL_WaitEvent(&ev)) {
            if (ev.type == SDL_QUIT) {
                heldEvents_.push_back({InputEvent::Type::Quit, {}});
                return;
            }
            if (ev.type == SDL_WINDOWEVENT) OnWindowEvent(ev.window.event, heldEvents_);
            // Anything else (a key, a click) cannot be meant for a window nobody sees.
        }
    }

    void SetFullscreen(bool on) override {
        const bool was = IsFullscreen();
        if (on && !was) windowed_ = *Placement();  // to come back to, and to keep
        if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            Log::Line(std::string("Renderer: cannot switch full screen (") + SDL_GetError() + ")");
            return;
        }
        // Back in a window: where it was, whatever the window manager makes of it.
        if (!on && was) {
            SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
            if (windowed_.x && windowed_.y)
                SDL_SetWindowPosition(window_, *windowed_.x, *windowed_.y);
        }
    }

    // Streaming textures, replaced in place frame after frame.
    void UpdatePicture(PictureId id, const Bitmap& bm) override {
        auto it = dynamic_.find(id);
        int tw = 0, th = 0;
        if (it != dynamic_.end()) SDL_QueryTexture(it->second, nullptr, nullptr, &tw, &th);
        if (it != dynamic_.end() && (bm.rgba.empty() || tw != bm.width || th != bm.height)) {
            SDL_DestroyTexture(it->second);
            dynamic_.erase(it);
            it = dynamic_.end();
        }
        if (bm.rgba.size() != size_t(bm.width) * bm.height * 4 || bm.rgba.empty()) return;
        if (it == dynamic_.end()) {
            SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                               SDL_TEXTUREACCESS_STREAMING, bm.width, bm.height);
            if (!t) {
                Log::Line("Renderer: cannot make picture " + Pictures::Name(id) + " (" +
                          SDL_GetError() + ")");
                return;
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            it = dynamic_.emplace(id, t).first;
        }
        SDL_UpdateTexture(it->second, nullptr, bm.rgba.data(), bm.width * 4);
        stale_ = true;  // the same commands now show other pixels
    }

    double RefreshRate() const override {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return mode.refresh_rate;
        return 60;
    }
    bool IsFullscreen() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    }

  private:
    // A saved position opens the window there only while its middle is on a display still.
    static bool OnSomeDisplay(int x, int y, int w, int h) {
        const SDL_Point mid{x + w / 2, y + h / 2};
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) == 0 && SDL_PointInRect(&mid, &r)) return true;
        }
        return false;
    }

    static InputEvent Nav(InputEvent::Nav n, InputDevice d) {
        InputEvent e{InputEvent::Type::Navigate, {}};
        e.nav = n;
        e.device = d;
        return e;
    }
    static InputEvent Pad(InputEvent::Type t) {
        InputEvent e{t, {}};
        e.device = InputDevice::Gamepad;
        return e;
    }

    void Key(const SDL_KeyboardEvent& key, std::vector<InputEvent>& out) {
        const SDL_Keycode k = key.keysym.sym;
        using N = InputEvent::Nav;
        // Held arrows and Tab step on; the other keys act once a press.
        N nav = N::None;
        if (k == SDLK_UP) nav = N::Up;
        if (k == SDLK_DOWN) nav = N::Down;
        if (k == SDLK_LEFT) nav = N::Left;
        if (k == SDLK_RIGHT) nav = N::Right;
        if (k == SDLK_TAB) nav = (key.keysym.mod & KMOD_SHIFT) ? N::Previous : N::Next;
        if (nav != N::None) {
            out.push_back(Nav(nav, InputDevice::Keyboard));
            return;
        }
        if (key.repeat) return;
        const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
        if (k == SDLK_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
            SetFullscreen(!IsFullscreen());
            out.push_back({InputEvent::Type::ToggleFullscreen, {}});
        } else if (enter || k == SDLK_SPACE) {
            out.push_back({InputEvent::Type::KeyFire, {}});
        } else if (k == SDLK_ESCAPE) {
            out.push_back({InputEvent::Type::KeyBack, {}});
        } else if (k == SDLK_p) {
            out.push_back({InputEvent::Type::KeyPause, {}});
        }
    }

    void OpenGamepad(int deviceIndex) {
        SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
        if (!c) {
            Log::Line(std::string("Gamepad: cannot open it (") + SDL_GetError() + ")");
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (gamepads_.count(id)) {
            SDL_GameControllerClose(c);  // already open: SDL reports the ones at start twice
            return;
        }
        gamepads_[id] = {c, 0, 0};
        const char* name = SDL_GameControllerName(c);
        Log::Line("Gamepad connected: " + Log::Quote(name ? name : "unnamed"));
    }

    bool CloseGamepad(SDL_JoystickID id) {
        const auto it = gamepads_.find(id);
        if (it == gamepads_.end()) return false;
        SDL_GameControllerClose(it->second.controller);
        gamepads_.erase(it);
        Log::Line("Gamepad disconnected");
        return true;
    }

    void GamepadButton(const SDL_ControllerButtonEvent& b, std::vector<InputEvent>& out) {
        if (!gamepads_.count(b.which)) return;
        using N = InputEvent::Nav;
        switch (b.button) {
            case SDL_CONTROLLER_BUTTON_A:
                out.push_back(Pad(InputEvent::Type::KeyFire));
                break;
            case SDL_CONTROLLER_BUTTON_B:
                out.push_back(Pad(InputEvent::Type::KeyBack));
                break;
            case SDL_CONTROLLER_BUTTON_START:
                out.push_back(Pad(InputEvent::Type::KeyPause));
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                out.push_back(Nav(N::Up, InputDevice::Gamepad));
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                out.push_back(Nav(N::Down, InputDevice::Gamepad));
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                out.push_back(Nav(N::Left, InputDevice::Gamepad));
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                out.push_back(Nav(N::Right, InputDevice::Gamepad));
                break;
            case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                out.push_back(Nav(N::Previous, InputDevice::Gamepad));
                break;
            case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                out.push_back(Nav(N::Next, InputDevice::Gamepad));
                break;
            default:
                break;
        }
    }

    // Hidden or minimised, the window shows nothing and the loop rests; a window that is not
    // seen has no focus either, so a round pauses even where the focus event does not come.
    void OnWindowEvent(Uint8 what, std::vector<InputEvent>& out) {
        switch (what) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                out.push_back({InputEvent::Type::FocusLost, {}});
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                out.push_back({InputEvent::Type::FocusGained, {}});
                break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED:
                visible_ = false;
                if (focused_) {
                    focused_ = false;
                    out.push_back({InputEvent::Type::FocusLost, {}});
                }
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                // Shown again (a page whose tab comes back sends nothing else): it has the
                // focus again, as it lost it on hiding.
                if (!focused_) {
                    focused_ = true;
                    out.push_back({InputEvent::Type::FocusGained, {}});
                }
                visible_ = true;
                stale_ = true;  // its pixels may be gone
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_EXPOSED:
                visible_ = true;
                stale_ = true;
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                stale_ = true;
                break;
            default:
                break;
        }
    }

    // The left stick steps once each time it is pushed past half way; it must come back
    // near the middle before it steps again.
    void GamepadAxis(const SDL_ControllerAxisEvent& a, std::vector<InputEvent>& out) {
        const auto it = gamepads_.find(a.which);
        if (it == gamepads_.end()) return;
        if (a.axis != SDL_CONTROLLER_AXIS_LEFTX && a.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
        int& held = a.axis == SDL_CONTROLLER_AXIS_LEFTX ? it->second.stickX : it->second.stickY;
        const int v = a.value;
        if (held != 0) {
            if (std::abs(v) < 32767 * 3 / 10) held = 0;
            return;
        }
        if (std::abs(v) < 32767 / 2) return;
        held = v > 0 ? 1 : -1;
        using N = InputEvent::Nav;
        // SDL's y axis points down.
        const N n = a.axis == SDL_CONTROLLER_AXIS_LEFTX ? (v > 0 ? N::Right : N::Left)
                                                        : (v > 0 ? N::Down : N::Up);
        out.push_back(Nav(n, InputDevice::Gamepad));
    }

    void Present(const std::vector<DrawCmd>& cmds, Color clear) {
        SDL_RenderPresent(renderer_);
        stale_ = false;
        drawnRevision_ = Pictures::Revision();
        // Kept so a screenshot can redraw the frame instead of reading back every frame.
        lastFrame_ = cmds;
        lastClear_ = clear;
        hasFrame_ = true;
    }

    struct PictureTextures {
        PictureDesc desc;
        std::array<SDL_Texture*, kMipLevels> levels{};
        bool opaque = false;  // every pixel of its last made level is
    };
    struct TextEntry {
        std::string key;
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0, fontPx = 1;
    };

    void InitVideo(bool offscreen) {
        if (offscreen) {
            // Override so an SDL_VIDEODRIVER from the environment cannot pick a real display.
            for (const char* driver : {"offscreen", "dummy"}) {
                SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                    videoInit_ = true;
                    break;
                }
            }
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        } else {
            videoInit_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        if (!videoInit_) throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
    }

    void UpdateLayout() {
        Layout& l = layout_;
        if (SDL_GetRendererOutputSize(renderer_, &l.outW, &l.outH) != 0 || l.outW <= 0 ||
            l.outH <= 0)
            l.outW = l.outH = 1;
        l.scale = std::min(l.outW / canvas_.x, l.outH / canvas_.y);
        l.area.w = std::max(1, int(std::lround(canvas_.x * l.scale)));
        l.area.h = std::max(1, int(std::lround(canvas_.y * l.scale)));
        l.area.x = (l.outW - l.area.w) / 2;
        l.area.y = (l.outH - l.area.h) / 2;
    }

    SDL_FPoint ToDevice(Vec2 p) const {
        return {layout_.area.x + p.x * layout_.scale,
                layout_.area.y + (canvas_.y - p.y) * layout_.scale};
    }

    // False when the point lies on the bars; p is then clamped to the canvas edge.
    bool WindowToCanvas(int wx, int wy, Vec2& p) {
        UpdateLayout();
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        // Window coordinates are points; the drawable may have more pixels (HiDPI).
        const float dx = (wx + 0.5f) * layout_.outW / std::max(ww, 1);
        const float dy = (wy + 0.5f) * layout_.outH / std::max(wh, 1);
        const float x = (dx - layout_.area.x) / layout_.scale;
        const float y = canvas_.y - (dy - layout_.area.y) / layout_.scale;
        p = {std::clamp(x, 0.f, canvas_.x), std::clamp(y, 0.f, canvas_.y)};
        return x >= 0 && x <= canvas_.x && y >= 0 && y <= canvas_.y;
    }

    // A command that paints every pixel of the canvas opaquely hides all drawn before it.
    bool CoversCanvas(const DrawCmd& cmd, bool anyAlpha = false) {
        const auto* q = std::get_if<QuadCmd>(&cmd);
        if (!q || q->clip || q->rotationDeg != 0 || q->fill < 1 ||
            (!anyAlpha && To8(q->tint.a) < 255) || To8(q->tint.a) == 0)
            return false;
        const float hx = std::abs(q->size.x) / 2, hy = std::abs(q->size.y) / 2;
        if (q->center.x - hx > 0 || q->center.x + hx < canvas_.x || q->center.y - hy > 0 ||
            q->center.y + hy < canvas_.y)
            return false;
        if (q->picture < 0) return true;
        if (q->picture >= Pictures::Count() ||
            Pictures::Desc(q->picture).kind != PictureKind::Bitmap)
            return false;
        const float s = layout_.scale;
        PictureTexture(q->picture, std::abs(q->size.x) * s, std::abs(q->size.y) * s);
        return pictures_[size_t(q->picture)].opaque;
    }

    void Draw(const std::vector<DrawCmd>& cmds, Color clear) {
        UpdateLayout();
        size_t first = cmds.size();
        while (first > 0 && !CoversCanvas(cmds[first - 1])) --first;
        bool covered = first > 0;
        if (covered) --first;
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, kBars.r, kBars.g, kBars.b, kBars.a);
        // An opaque picture over the whole canvas, seen through: laid over the clear colour
        // once, not every frame, and then drawn as it is.
        if (!covered && !cmds.empty() && CoversCanvas(cmds[0], true)) {
            if (SDL_Texture* t = OverClear(std::get<QuadCmd>(cmds[0]), clear)) {
                FillBars();
                SDL_RenderSetClipRect(renderer_, &layout_.area);
                SDL_RenderCopy(renderer_, t, nullptr, &layout_.area);
                SDL_RenderSetClipRect(renderer_, nullptr);
                covered = true;
                first = 1;
            }
        }
        if (!covered) {
            SDL_RenderClear(renderer_);
            const SDL_Color c = ToSdl(clear);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
            SDL_RenderFillRect(renderer_, &layout_.area);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        } else {
            FillBars();
        }
        SDL_RenderSetClipRect(renderer_, &layout_.area);
        bool clipped = false;
        for (size_t i = first; i < cmds.size(); ++i) {
            const DrawCmd& cmd = cmds[i];
            const std::optional<ClipRect>* clip = nullptr;
            if (auto* q = std::get_if<QuadCmd>(&cmd)) clip = &q->clip;
            if (auto* t = std::get_if<TextCmd>(&cmd)) clip = &t->clip;
            if (clip && *clip) {
                if (!ClipTo(**clip)) continue;  // nothing of it is on the canvas
                clipped = true;
            } else if (clipped) {
                SDL_RenderSetClipRect(renderer_, &layout_.area);
                clipped = false;
            }
            if (auto* q = std::get_if<QuadCmd>(&cmd))
                DrawQuad(*q);
            else if (auto* t = std::get_if<TextCmd>(&cmd))
                DrawText(*t);
            else if (auto* p = std::get_if<PolylineCmd>(&cmd))
                DrawPolyline(*p);
        }
        SDL_RenderSetClipRect(renderer_, nullptr);
    }

    // The quad's picture, tinted, over the clear colour: opaque. Made again only when one of
    // them changes (a fade) or the window's size does.
    SDL_Texture* OverClear(const QuadCmd& q, Color clear) {
        OverClearCache& c = overClear_;
        const SDL_Color tint = ToSdl(q.tint), bg = ToSdl(clear);
        auto same = [](SDL_Color a, SDL_Color b) {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        };
        // At the size it is shown, so that each frame copies it without scaling.
        const int w = layout_.area.w, h = layout_.area.h;
        const bool samePicture = c.picture == q.picture && c.revision == Pictures::Revision() &&
                                 c.pixels.width == w && c.pixels.height == h;
        if (c.tex && samePicture && same(c.tint, tint) && same(c.clear, bg)) return c.tex;
        if (!samePicture) {
            c.pixels = RenderPicture(q.picture, w, h);
            if (c.tex) SDL_DestroyTexture(c.tex);
            c.tex = nullptr;
        }
        const Bitmap& src = c.pixels;
        if (src.rgba.size() != size_t(src.width) * src.height * 4 || src.rgba.empty())
            return nullptr;
        if (!c.tex) {
            c.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                      SDL_TEXTUREACCESS_STREAMING, src.width, src.height);
            if (!c.tex) return nullptr;
            SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
        }
        std::vector<uint8_t> out(src.rgba.size());
        const int a = tint.a;
        const int mul[3] = {tint.r, tint.g, tint.b}, under[3] = {bg.r, bg.g, bg.b};
        for (size_t i = 0; i < out.size(); i += 4) {
            for (int k = 0; k < 3; ++k) {
                const int over = src.rgba[i + k] * mul[k] / 255;
                out[i + k] = Uint8((over * a + under[k] * (255 - a) + 127) / 255);
            }
            out[i + 3] = 255;
        }
        SDL_UpdateTexture(c.tex, nullptr, out.data(), src.width * 4);
        c.picture = q.picture;
        c.revision = Pictures::Revision();
        c.tint = tint;
        c.clear = bg;
        return c.tex;
    }

    // Only the bars around the canvas: the canvas itself is about to be painted over.
    void FillBars() {
        const Layout& l = layout_;
        const SDL_Rect bars[4] = {
            {0, 0, l.outW, l.area.y},
            {0, l.area.y + l.area.h, l.outW, l.outH - l.area.y - l.area.h},
            {0, l.area.y, l.area.x, l.area.h},
            {l.area.x + l.area.w, l.area.y, l.outW - l.area.x - l.area.w, l.area.h}};
        for (const SDL_Rect& r : bars)
            if (r.w > 0 && r.h > 0) SDL_RenderFillRect(renderer_, &r);
    }

    // Clips drawing to the rectangle within the canvas area; false when nothing is left.
    bool ClipTo(const ClipRect& c) {
        const SDL_FPoint a = ToDevice({c.min.x, c.max.y});  // top left on the device
        const SDL_FPoint b = ToDevice({c.max.x, c.min.y});
        SDL_Rect r{int(std::floor(a.x)), int(std::floor(a.y)), 0, 0};
        r.w = int(std::ceil(b.x)) - r.x;
        r.h = int(std::ceil(b.y)) - r.y;
        SDL_Rect in{};
        if (!SDL_IntersectRect(&r, &layout_.area, &in)) return false;
        SDL_RenderSetClipRect(renderer_, &in);
        return true;
    }

    // ---- quads ----

    // The smallest mip level still at least as large as the quad on screen, so linear
    // filtering never shrinks a picture by more than half (which would alias its rim).
    SDL_Texture* PictureTexture(PictureId id, float dw, float dh) {
        if (id >= Pictures::Count()) return nullptr;
        if (size_t(id) >= pictures_.size()) pictures_.resize(id + 1);
        PictureTextures& p = pictures_[id];
        const PictureDesc& desc = Pictures::Desc(id);
        if (!SameDesc(p.desc, desc)) {
            for (SDL_Texture*& t : p.levels) {
                if (t) SDL_DestroyTexture(t);
                t = nullptr;
            }
            p.desc = desc;
        }
        int level = 0;
        while (level + 1 < kMipLevels) {
            const int w = desc.width >> (level + 1), h = desc.height >> (level + 1);
            if (w < 4 || h < 4 || w < dw || h < dh) break;
            ++level;
        }
        if (!p.levels[level]) {
            const Bitmap bm = RenderPicture(id, std::max(desc.width >> level, 1),
                                            std::max(desc.height >> level, 1));
            SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                               SDL_TEXTUREACCESS_STATIC, bm.width, bm.height);
            if (!t) {
                Log::Line("Renderer: cannot make picture " + Pictures::Name(id) + " (" +
                          SDL_GetError() + ")");
                return nullptr;
            }
            SDL_UpdateTexture(t, nullptr, bm.rgba.data(), bm.width * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            p.levels[level] = t;
            p.opaque = !bm.rgba.empty();
            for (size_t i = 3; i < bm.rgba.size() && p.opaque; i += 4) p.opaque = bm.rgba[i] == 255;
        }
        return p.levels[level];
    }

    void DrawQuad(const QuadCmd& q) {
        const float fill = std::min(q.fill, 1.f);
        if (!(fill > 0) || q.tint.a <= 0 || q.size.x == 0 || q.size.y == 0) return;
        const float s = layout_.scale;
        const float dw = std::abs(q.size.x) * s, dh = std::abs(q.size.y) * s;
        const SDL_Color col = ToSdl(q.tint);
        if (q.picture < 0) {
            FillRotatedRect(q, fill, col);
            return;
        }
        if (q.picture < Pictures::Count() &&
            Pictures::Desc(q.picture).kind == PictureKind::RoundedRect) {
            DrawSliced(q, fill, col);
            return;
        }
        SDL_Texture* tex = nullptr;
        if (Pictures::Desc(q.picture).kind == PictureKind::Dynamic) {
            const auto it = dynamic_.find(q.picture);
            tex = it == dynamic_.end() ? nullptr : it->second;
        } else {
            tex = PictureTexture(q.picture, dw, dh);
        }
        if (!tex) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        const SDL_Rect src{0, 0, std::max(1, int(std::lround(tw * fill))), th};
        const SDL_FPoint c = ToDevice(q.center);
        const SDL_FRect dst{c.x - dw / 2, c.y - dh / 2, dw * fill, dh};
        const SDL_FPoint pivot{dw / 2, dh / 2};
        int flip = SDL_FLIP_NONE;
        if (q.size.x < 0) flip |= SDL_FLIP_HORIZONTAL;
        if (q.size.y < 0) flip |= SDL_FLIP_VERTICAL;
        SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
        SDL_SetTextureAlphaMod(tex, col.a);
        SDL_RenderCopyExF(renderer_, tex, &src, &dst, -q.rotationDeg, &pivot,
                          SDL_RendererFlip(flip));
    }

    // Corners keep the texture's aspect, scaled so the corner radius is the same fraction
    // of the quad's shorter side as of the bitmap's; edges and middle stretch.
    void DrawSliced(const QuadCmd& q, float fill, SDL_Color col) {
        const PictureDesc& desc = Pictures::Desc(q.picture);
        const float s = layout_.scale;
        const float dw = std::abs(q.size.x) * s, dh = std::abs(q.size.y) * s;
        const float shortDst = std::min(dw, dh);
        const float u0 = shortDst / float(std::max(std::min(desc.width, desc.height), 1));
        SDL_Texture* tex = PictureTexture(q.picture, desc.width * u0, desc.height * u0);
        if (!tex) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        PictureDesc level = desc;
        level.width = tw;
        level.height = th;
        const int inset = RoundedRectInset(level);
        const float corner = inset * shortDst / float(std::max(std::min(tw, th), 1));

        const SDL_FPoint c = ToDevice(q.center);
        const bool snap = q.rotationDeg == 0;
        auto cuts = [&](float start, float len, int texLen, float* dst, int* src) {
            const float at[4] = {0, corner, len - corner, len};
            for (int i = 0; i < 4; ++i) dst[i] = snap ? std::round(start + at[i]) : start + at[i];
            src[0] = 0;
            src[1] = inset;
            src[2] = texLen - inset;
            src[3] = texLen;
            // No texels between the corners: stretch the middle line of the bitmap.
            if (src[2] <= src[1] && texLen >= 2) src[1] = texLen / 2 - 1, src[2] = texLen / 2 + 1;
        };
        float dx[4], dy[4];
        int sx[4], sy[4];
        cuts(c.x - dw / 2, dw, tw, dx, sx);
        cuts(c.y - dh / 2, dh, th, dy, sy);
        const float cropAt = snap ? std::round(dx[0] + dw * fill) : dx[0] + dw * fill;

        if (!snap) {
            DrawSlicedMesh(q, tex, tw, th, dx, dy, sx, sy, cropAt, col);
            return;
        }
        SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
        SDL_SetTextureAlphaMod(tex, col.a);
        for (int i = 0; i < 3; ++i) {
            float x1 = dx[i + 1];
            int srcW = sx[i + 1] - sx[i];
            if (dx[i] >= cropAt || x1 <= dx[i] || srcW <= 0) continue;
            if (x1 > cropAt) {
                srcW = std::max(1, int(std::lround(srcW * (cropAt - dx[i]) / (x1 - dx[i]))));
                x1 = cropAt;
            }
            for (int j = 0; j < 3; ++j) {
                if (dy[j + 1] <= dy[j] || sy[j + 1] <= sy[j]) continue;
                const SDL_Rect src{sx[i], sy[j], srcW, sy[j + 1] - sy[j]};
                const SDL_FRect dst{dx[i], dy[j], x1 - dx[i], dy[j + 1] - dy[j]};
                SDL_RenderCopyF(renderer_, tex, &src, &dst);
            }
        }
    }

    // Turned slices as one mesh: separately rotated copies leave seams between them.
    void DrawSlicedMesh(const QuadCmd& q, SDL_Texture* tex, int tw, int th, const float* dx,
                        const float* dy, const int* sx, const int* sy, float cropAt,
                        SDL_Color col) {
        float xs[4], us[4];
        int cols = 0;
        for (int i = 0; i < 4; ++i) {
            if (dx[i] <= cropAt) {
                xs[cols] = dx[i];
                us[cols++] = float(sx[i]) / tw;
                continue;
            }
            const float f = (cropAt - dx[i - 1]) / (dx[i] - dx[i - 1]);
            xs[cols] = cropAt;
            us[cols++] = (sx[i - 1] + f * (sx[i] - sx[i - 1])) / tw;
            break;
        }
        if (cols < 2) return;
        const SDL_FPoint c = ToDevice(q.center);
        // Screen y points down, so a counter-clockwise turn is negative there.
        const float a = -q.rotationDeg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
        verts_.clear();
        indices_.clear();
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < cols; ++i) {
                const float x = xs[i] - c.x, y = dy[j] - c.y;
                SDL_Vertex v;
                v.position = {c.x + x * cs - y * sn, c.y + x * sn + y * cs};
                v.color = col;
                v.tex_coord = {us[i], float(sy[j]) / th};
                verts_.push_back(v);
            }
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i + 1 < cols; ++i) {
                const int k = j * cols + i;
                const int cell[6] = {k, k + 1, k + cols + 1, k, k + cols + 1, k + cols};
                indices_.insert(indices_.end(), cell, cell + 6);
            }
        SDL_SetTextureColorMod(tex, 255, 255, 255);  // the vertices carry the tint
        SDL_SetTextureAlphaMod(tex, 255);
        SDL_RenderGeometry(renderer_, tex, verts_.data(), int(verts_.size()), indices_.data(),
                           int(indices_.size()));
    }

    void FillRotatedRect(const QuadCmd& q, float fill, SDL_Color col) {
        const float hw = q.size.x / 2, hh = q.size.y / 2;
        const float left = -hw, right = -hw + q.size.x * fill;
        const float a = q.rotationDeg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
        const float corners[4][2] = {{left, -hh}, {right, -hh}, {right, hh}, {left, hh}};
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            v[i].position = ToDevice({q.center.x + x * cs - y * sn, q.center.y + x * sn + y * cs});
            v[i].color = col;
            v[i].tex_coord = {0, 0};
        }
        static const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer_, nullptr, v, 4, idx, 6);
    }

    // ---- text ----

    TTF_Font* FontAt(int px, bool bold) {
        const auto key = std::make_pair(px, bold);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        // Rendered text keeps no reference to its font, so closing them all is safe.
        if (fonts_.size() >= kMaxOpenFonts) CloseFonts();
        TTF_Font* f = TTF_OpenFont(fontFile_[bold].c_str(), px);
        if (!f) {
            Log::Line("Renderer: cannot open " + fontFile_[bold] + " (" + TTF_GetError() + ")");
            return nullptr;
        }
        if (bold && fakeBold_) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        fonts_[key] = f;
        return f;
    }

    void CloseFonts() {
        for (auto& [k, f] : fonts_) TTF_CloseFont(f);
        fonts_.clear();
    }

    const TextEntry* TextTexture(const std::string& text, int px, bool bold, TextAlign align) {
        const bool multiline = text.find('\n') != std::string::npos;
        std::string key = text;
        key += '\0';
        key += std::to_string(px);
        key += bold ? 'b' : 'r';
        if (multiline) key += char('0' + int(align));
        if (auto it = textIndex_.find(key); it != textIndex_.end()) {
            textLru_.splice(textLru_.begin(), textLru_, it->second);
            return &*it->second;
        }
        TextEntry e;
        e.key = key;
        e.fontPx = px;
        if (TTF_Font* f = FontAt(px, bold)) {
            const SDL_Color white{255, 255, 255, 255};
            SDL_Surface* surf = nullptr;
            if (multiline) {
                TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                           : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                       : TTF_WRAPPED_ALIGN_CENTER);
                surf = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, 0);
            } else {
                surf = TTF_RenderUTF8_Blended(f, text.c_str(), white);
            }
            if (surf) {
                e.tex = SDL_CreateTextureFromSurface(renderer_, surf);
                e.w = surf->w;
                e.h = surf->h;
                SDL_FreeSurface(surf);
            }
            if (e.tex) {
                SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(e.tex, SDL_ScaleModeLinear);
            } else {
                // Cached empty, so a bad string costs one log line rather than one a frame.
                Log::Line("Renderer: cannot draw text \"" + text + "\" (" + TTF_GetError() + ")");
            }
        }
        textLru_.push_front(std::move(e));
        textIndex_[textLru_.front().key] = textLru_.begin();
        if (textLru_.size() > kTextCacheSize) {
            TextEntry& old = textLru_.back();
            if (old.tex) SDL_DestroyTexture(old.tex);
            textIndex_.erase(old.key);
            textLru_.pop_back();
        }
        return &textLru_.front();
    }

    void DrawText(const TextCmd& t) {
        if (t.text.empty() || t.color.a <= 0 || t.scale.x == 0 || t.scale.y == 0) return;
        const float devPx = t.sizePx * layout_.scale;
        if (!(devPx >= 1)) return;
        // Rasterised at the device size so it stays crisp whatever the window scale.
        const int px = std::min(int(std::lround(devPx)), kMaxFontPx);
        const TextEntry* e = TextTexture(t.text, px, t.bold, t.align);
        if (!e || !e->tex) return;
        const float k = devPx / float(px);
        const float sx = std::abs(t.scale.x) * k, sy = std::abs(t.scale.y) * k;
        float dw = e->w * sx, dh = e->h * sy;
        const SDL_FPoint a = ToDevice(t.pos);
        float left = t.align == TextAlign::Left    ? a.x
                     : t.align == TextAlign::Right ? a.x - dw
                                                   : a.x - dw / 2;
        float top = a.y - dh / 2;
        if (t.rotationDeg == 0 && std::abs(sx - 1) < 1e-3f && std::abs(sy - 1) < 1e-3f) {
            // One texel per pixel: snap so the glyphs are not resampled.
            left = std::round(left);
            top = std::round(top);
            dw = float(e->w);
            dh = float(e->h);
        }
        const SDL_FRect dst{left, top, dw, dh};
        const SDL_FPoint pivot{a.x - left, a.y - top};
        int flip = SDL_FLIP_NONE;
        if (t.scale.x < 0) flip |= SDL_FLIP_HORIZONTAL;
        if (t.scale.y < 0) flip |= SDL_FLIP_VERTICAL;
        const SDL_Color col = ToSdl(t.color);
        SDL_SetTextureColorMod(e->tex, col.r, col.g, col.b);
        SDL_SetTextureAlphaMod(e->tex, col.a);
        SDL_RenderCopyExF(renderer_, e->tex, nullptr, &dst, -t.rotationDeg, &pivot,
                          SDL_RendererFlip(flip));
    }

    // ---- lines ----

    // A mitred strip with a one-pixel feather on each side for anti-aliasing. Built as
    // one mesh so translucent lines do not darken where segments meet.
    void DrawPolyline(const PolylineCmd& l) {
        if (l.points.size() < 2 || l.color.a <= 0 || !(l.width > 0)) return;
        std::vector<SDL_FPoint> pts;
        pts.reserve(l.points.size());
        for (Vec2 p : l.points) {
            const SDL_FPoint d = ToDevice(p);
            if (!pts.empty() && std::hypot(d.x - pts.back().x, d.y - pts.back().y) < 1e-3f)
                continue;
            pts.push_back(d);
        }
        if (pts.size() < 2) return;

        const float half = l.width * layout_.scale / 2;
        SDL_Color core = ToSdl(l.color);
        if (half < 0.5f) core.a = Uint8(core.a * half * 2);  // thinner than a pixel: fainter
        SDL_Color edge = core;
        edge.a = 0;
        const float inner = std::max(half - 0.5f, 0.f), outer = std::max(half, 0.5f) + 0.5f;

        const size_t n = pts.size();
        std::vector<SDL_FPoint> normals(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            const float dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
            const float len = std::hypot(dx, dy);
            normals[i] = {-dy / len, dx / len};
        }
        verts_.clear();
        indices_.clear();
        for (size_t i = 0; i < n; ++i) {
            SDL_FPoint m = normals[std::min(i, n - 2)];
            float miter = 1;
            if (i > 0 && i + 1 < n) {
                const SDL_FPoint a = normals[i - 1], b = normals[i];
                const float sx = a.x + b.x, sy = a.y + b.y, len = std::hypot(sx, sy);
                if (len > 1e-3f) {
                    m = {sx / len, sy / len};
                    // Capped so a hairpin turn does not shoot a spike out.
                    miter = 1 / std::max(m.x * b.x + m.y * b.y, 0.5f);
                }
            }
            const float offs[4] = {outer, inner, -inner, -outer};
            for (int k = 0; k < 4; ++k) {
                SDL_Vertex v;
                v.position = {pts[i].x + m.x * offs[k] * miter, pts[i].y + m.y * offs[k] * miter};
                v.color = (k == 0 || k == 3) ? edge : core;
                v.tex_coord = {0, 0};
                verts_.push_back(v);
            }
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            const int a = int(i * 4), b = int((i + 1) * 4);
            for (int k = 0; k < 3; ++k) {
                const int quad[6] = {a + k, a + k + 1, b + k + 1, a + k, b + k + 1, b + k};
                indices_.insert(indices_.end(), quad, quad + 6);
            }
        }
        SDL_RenderGeometry(renderer_, nullptr, verts_.data(), int(verts_.size()), indices_.data(),
                           int(indices_.size()));
    }

    Vec2 canvas_;
    bool videoInit_ = false, ttfInit_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Layout layout_;
    bool pressed_ = false;
    WindowPlacement windowed_;
    struct Gamepad {
        SDL_GameController* controller = nullptr;
        int stickX = 0, stickY = 0;  // -1, 0, 1: which way the stick is held past half way
    };
    std::map<SDL_JoystickID, Gamepad> gamepads_;
    bool padInit_ = false, padTried_ = false;
    int polls_ = 0;

    std::vector<PictureTextures> pictures_;
    std::unordered_map<PictureId, SDL_Texture*> dynamic_;

    std::string fontFile_[2];
    bool fakeBold_ = false;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::list<TextEntry> textLru_;  // most recently used first
    std::unordered_map<std::string, std::list<TextEntry>::iterator> textIndex_;

    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;

    std::vector<DrawCmd> lastFrame_;
    Color lastClear_;
    bool hasFrame_ = false;
    struct OverClearCache {
        PictureId picture = -1;
        uint64_t revision = 0;
        SDL_Color tint{}, clear{};
        Bitmap pixels;
        SDL_Texture* tex = nullptr;
    } overClear_;
    bool stale_ = false;  // the window needs the frame drawn again
    uint64_t drawnRevision_ = 0;
    bool visible_ = true, focused_ = true;
    std::vector<InputEvent> heldEvents_;  // from a wait while hidden
    Uint32 readFormat_ = SDL_PIXELFORMAT_BGRA32;
    bool readBackFailed_ = false;  // said once, until a read works again
};

}  // namespace

std::unique_ptr<Renderer> CreateSdlRenderer(const SdlRendererOptions& opts) {
    auto r = std::make_unique<SdlRenderer>();
    r->Init(opts);
    return r;
}

}  // namespace eng
