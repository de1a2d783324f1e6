#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/render/Font.h"
#include "engine/render/Picture.h"
#include "engine/render/Renderer.h"
#include "engine/render/ServerWindow.h"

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
        if (still_.tex) SDL_DestroyTexture(still_.tex);
        for (auto& [key, b] : baked_)
            if (b.tex) SDL_DestroyTexture(b.tex);
        for (auto& [key, b] : turned_)
            if (b.tex) SDL_DestroyTexture(b.tex);
        CloseFonts();
        if (ttfInit_) TTF_Quit();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Throws on failure; the destructor then releases whatever was made.
    void Init(const SdlRendererOptions& opts) {
        canvas_ = opts.canvas;
        stillLayer_ = opts.stillLayer;
        if (canvas_.x <= 0 || canvas_.y <= 0) throw std::runtime_error("canvas size must be > 0");
        InitVideo(opts.offscreen);

        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (opts.fullscreen && !opts.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        int w = std::max(opts.windowW, 1), h = std::max(opts.windowH, 1);
        SDL_Rect usable;
        if (!opts.offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
            usable.h > 0) {
            const WindowSize fit = FitWindowSize({w, h}, {usable.w, usable.h});
            w = fit.width;
            h = fit.height;
        }
        if (opts.windowX && opts.windowY && OnSomeDisplay(*opts.windowX, *opts.windowY, w, h))
            x = *opts.windowX, y = *opts.windowY;
        window_ = SDL_CreateWindow(opts.title.c_str(), x, y, w, h, flags);
        if (!window_) throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
        windowed_.width = w;
        windowed_.height = h;
        if (x != int(SDL_WINDOWPOS_CENTERED)) windowed_.x = x, windowed_.y = y;
        // Where the window was asked to be, as SDL centres it when no place was given.
        SDL_Rect display;
        if (x != int(SDL_WINDOWPOS_CENTERED))
            asked_ = SDL_Point{x, y};
        else if (SDL_GetDisplayBounds(0, &display) == 0)
            asked_ = SDL_Point{display.x + (display.w - w) / 2, display.y + (display.h - h) / 2};
        if (opts.offscreen || (flags & SDL_WINDOW_FULLSCREEN_DESKTOP)) asked_.reset();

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
        // Drawing in software blends fastest from the layout SDL_ttf's texts already have.
        if (info.name && std::strcmp(info.name, "software") == 0) {
            texFormat_ = SDL_PIXELFORMAT_ARGB8888;
            opaqueFormat_ = native;
            bake_ = true;
        }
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
        if (!FullscreenSettled()) return;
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
        if (!ok) Log::Warn("Screenshot: cannot write " + path + " (" + IMG_GetError() + ")");
        if (s) SDL_FreeSurface(s);
        return ok;
    }

    void PollEvents(std::vector<InputEvent>& out) override {
        // Gamepads from the fourth frame on, so that start-up waits for no device scan and
        // the second frame (which makes the menu's backdrop) does not take it as well.
        // Those plugged in already arrive as device-added events, like later ones.
        if (!padTried_ && ++polls_ >= 4) {
            padTried_ = true;
            padInit_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
            if (!padInit_) Log::Line(std::string("Gamepads unavailable (") + SDL_GetError() + ")");
        }
        out.insert(out.end(), heldEvents_.begin(), heldEvents_.end());
        heldEvents_.clear();
        SDL_Event ev;
        if (asked_) MeasureFrame();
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
                    InputEvent down{InputEvent::Type::PointerDown, p};
                    // SDL makes a finger's press a mouse's too; the help tells them apart.
                    down.device = ev.button.which == SDL_TOUCH_MOUSEID ? InputDevice::Touch
                                                                       : InputDevice::Pointer;
                    out.push_back(down);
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
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    still_.valid = false;  // its pixels may be gone
                    stale_ = true;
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

    // In the terms a new window is placed in: a window manager with title bars puts the frame
    // where it was asked, so the client area it reports lies the frame's edge further in.
    std::optional<WindowPlacement> Placement() const override {
        WindowPlacement p = windowed_;
        p.fullscreen = IsFullscreen();
        if (!p.fullscreen) {
            int w = 0, h = 0, x = 0, y = 0;
            SDL_GetWindowSize(window_, &w, &h);
            SDL_GetWindowPosition(window_, &x, &y);
            if (w > 0 && h > 0) p.width = w, p.height = h;
            p.x = x - frame_.x;
            p.y = y - frame_.y;
        }
        return p;
    }

    // SDL's border sizes come from a hint many window managers (twm) never set, so the frame is
    // measured instead: the first place reported that differs from the one asked for, within
    // a title bar's reach. Given up on after a few frames (a window manager that puts the
    // client area where asked moves nothing).
    void MeasureFrame() {
        constexpr int kPolls = 30, kMaxFrame = 100;
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        const int dx = x - asked_->x, dy = y - asked_->y;
        if (dx == 0 && dy == 0) {
            if (++framePolls_ >= kPolls) asked_.reset();
            return;
        }
        if (dx >= 0 && dy >= 0 && dx <= kMaxFrame && dy <= kMaxFrame) frame_ = SDL_Point{dx, dy};
        asked_.reset();
    }

    RenderStats Stats() const override { return stats_; }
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
            Log::Warn(std::string("Renderer: cannot switch full screen (") + SDL_GetError() + ")");
            return;
        }
        // Back in a window: where it was, whatever the window manager makes of it.
        if (!on && was) {
            SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
            if (windowed_.x && windowed_.y)
                SDL_SetWindowPosition(window_, *windowed_.x, *windowed_.y);
        }
        if (on != was) settleFrames_ = kSettleFrames;
    }

    // Streaming textures, replaced in place frame after frame.
    void UpdatePicture(PictureId id, const Bitmap& bm) override {
        auto it = dynamic_.find(id);
        int tw = 0, th = 0;
        if (it != dynamic_.end()) SDL_QueryTexture(it->second, nullptr, nullptr, &tw, &th);
        if (it != dynamic_.end()) ForgetBakes(it->second);  // its pixels change
        if (it != dynamic_.end() && (bm.rgba.empty() || tw != bm.width || th != bm.height)) {
            SDL_DestroyTexture(it->second);
            dynamic_.erase(it);
            it = dynamic_.end();
        }
        if (bm.rgba.size() != size_t(bm.width) * bm.height * 4 || bm.rgba.empty()) return;
        if (it == dynamic_.end()) {
            SDL_Texture* t = SDL_CreateTexture(renderer_, texFormat_, SDL_TEXTUREACCESS_STREAMING,
                                               bm.width, bm.height);
            if (!t) {
                Log::Warn("Renderer: cannot make picture " + Pictures::Name(id) + " (" +
                          SDL_GetError() + ")");
                return;
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            it = dynamic_.emplace(id, t).first;
        }
        Upload(it->second, bm.rgba.data(), bm.width, bm.height);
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

    // Straight RGBA bytes into a texture of texFormat_.
    void Upload(SDL_Texture* t, const uint8_t* rgba, int w, int h, Uint32 format = 0) {
        if (!format) format = texFormat_;
        if (format == SDL_PIXELFORMAT_RGBA32) {
            SDL_UpdateTexture(t, nullptr, rgba, w * 4);
            return;
        }
        converted_.resize(size_t(w) * h * 4);
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, rgba, w * 4, format, converted_.data(),
                          w * 4);
        SDL_UpdateTexture(t, nullptr, converted_.data(), w * 4);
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

    // After a switch to or from full screen, frames wait (the last one stays up) until the
    // window really has the size SDL lays out for. Never granted, the window stays a window
    // and the game is laid out for it, not for the screen it was refused.
    bool FullscreenSettled() {
        if (settleFrames_ == 0) return true;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const auto real = ServerWindowSize(window_);
        if (!real || (real->first == w && real->second == h)) {
            settleFrames_ = 0;
            stale_ = true;
            return true;
        }
        if (--settleFrames_ > 0) return false;
        if (IsFullscreen()) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, real->first, real->second);
            Log::Warn(
                "Renderer: the desktop did not make the window full screen; it stays a "
                "window");
        }
        stale_ = true;
        return true;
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
        ++drawn_;
        SweepBakes();
        ++stats_.frames;
        drawList_.clear();
        for (const DrawCmd& c : cmds) drawList_.push_back(&c);
        if (!stillLayer_ || !DrawOverStill(clear)) DrawAll(drawList_, clear, true);
    }

    // Paints the canvas with these commands over the clear colour, and the bars around it.
    void DrawAll(const std::vector<const DrawCmd*>& cmds, Color clear, bool bars) {
        size_t first = cmds.size();
        while (first > 0 && !CoversCanvas(*cmds[first - 1])) --first;
        bool covered = first > 0;
        if (covered) --first;
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, kBars.r, kBars.g, kBars.b, kBars.a);
        // An opaque picture over the whole canvas, seen through: laid over the clear colour
        // once, not every frame, and then drawn as it is.
        if (!covered && !cmds.empty() && CoversCanvas(*cmds[0], true)) {
            if (SDL_Texture* t = OverClear(std::get<QuadCmd>(*cmds[0]), clear)) {
                if (bars) FillBars();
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
        } else if (bars) {
            FillBars();
        }
        DrawCommands(cmds, first);
    }

    void DrawCommands(const std::vector<const DrawCmd*>& cmds, size_t first) {
        SDL_RenderSetClipRect(renderer_, &layout_.area);
        bool clipped = false;
        for (size_t i = first; i < cmds.size(); ++i) {
            const DrawCmd& cmd = *cmds[i];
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

    // ---- the still layer ----
    //
    // What stayed as it was since the last frame is drawn once into a picture of the whole
    // canvas and copied from there, and only the rest is drawn each frame. A still command
    // may go to the layer, under everything drawn live, only if nothing live drawn before it
    // overlaps it: then the order of what shows in each pixel is unchanged, and the frame is
    // the same, pixel for pixel, as one drawn directly.

    struct Box {
        float x0, y0, x1, y1;  // device px
        bool Overlaps(const Box& o) const {
            return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
        }
        double Area() const { return x1 > x0 && y1 > y0 ? double(x1 - x0) * (y1 - y0) : 0; }
    };

    // Where a command can leave pixels, with a margin for filtering and edges.
    Box Bounds(const DrawCmd& cmd) {
        constexpr float kMargin = 3;
        const Box all{-1e9f, -1e9f, 1e9f, 1e9f};
        auto around = [&](SDL_FPoint c, float hw, float hh, float deg) {
            const float a = deg * kDeg2Rad, cs = std::abs(std::cos(a)), sn = std::abs(std::sin(a));
            const float ex = hw * cs + hh * sn + kMargin, ey = hw * sn + hh * cs + kMargin;
            return Box{c.x - ex, c.y - ey, c.x + ex, c.y + ey};
        };
        auto cut = [&](Box b, const std::optional<ClipRect>& clip) {
            if (!clip) return b;
            const SDL_FPoint a = ToDevice({clip->min.x, clip->max.y});
            const SDL_FPoint z = ToDevice({clip->max.x, clip->min.y});
            return Box{std::max(b.x0, std::floor(a.x) - 1), std::max(b.y0, std::floor(a.y) - 1),
                       std::min(b.x1, std::ceil(z.x) + 1), std::min(b.y1, std::ceil(z.y) + 1)};
        };
        const float s = layout_.scale;
        if (const auto* q = std::get_if<QuadCmd>(&cmd)) {
            if (!std::isfinite(q->size.x) || !std::isfinite(q->size.y)) return all;
            return cut(around(ToDevice(q->center), std::abs(q->size.x) * s / 2,
                              std::abs(q->size.y) * s / 2, q->rotationDeg),
                       q->clip);
        }
        if (const auto* t = std::get_if<TextCmd>(&cmd)) {
            const float devPx = t->sizePx * s;
            if (t->text.empty() || !(devPx >= 1)) return {0, 0, 0, 0};
            const int px = std::min(int(std::lround(devPx)), kMaxFontPx);
            const TextEntry* e = TextTexture(t->text, px, t->bold, t->align);
            if (!e) return all;
            const float k = devPx / float(px);
            const float w = e->w * std::abs(t->scale.x) * k, h = e->h * std::abs(t->scale.y) * k;
            // Turned about its anchor, which lies on its left, middle or right edge.
            const SDL_FPoint a = ToDevice(t->pos);
            const float reach = std::hypot(w, h / 2) + kMargin;
            if (t->rotationDeg != 0)
                return cut(Box{a.x - reach, a.y - reach, a.x + reach, a.y + reach}, t->clip);
            const float left = t->align == TextAlign::Left    ? a.x
                               : t->align == TextAlign::Right ? a.x - w
                                                              : a.x - w / 2;
            return cut(Box{left - kMargin, a.y - h / 2 - kMargin, left + w + kMargin,
                           a.y + h / 2 + kMargin},
                       t->clip);
        }
        if (const auto* l = std::get_if<PolylineCmd>(&cmd)) {
            if (l->points.empty()) return {0, 0, 0, 0};
            // Mitres reach out to twice the half width.
            const float r = std::max(l->width * s, 1.f) + 1 + kMargin;
            Box b{1e9f, 1e9f, -1e9f, -1e9f};
            for (Vec2 p : l->points) {
                const SDL_FPoint d = ToDevice(p);
                if (!std::isfinite(d.x) || !std::isfinite(d.y)) return all;
                b = {std::min(b.x0, d.x - r), std::min(b.y0, d.y - r), std::max(b.x1, d.x + r),
                     std::max(b.y1, d.y + r)};
            }
            return b;
        }
        return all;
    }

    static uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + (h >> 29); }
    static uint64_t Bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
    static uint64_t HashColor(uint64_t h, Color c) {
        for (float f : {c.r, c.g, c.b, c.a}) h = Mix(h, Bits(f));
        return h;
    }
    static uint64_t HashClip(uint64_t h, const std::optional<ClipRect>& c) {
        if (!c) return Mix(h, 1);
        for (float f : {c->min.x, c->min.y, c->max.x, c->max.y}) h = Mix(h, Bits(f));
        return h;
    }
    // Equal commands hash alike; the layer itself is only ever used on an exact match.
    static uint64_t Hash(const DrawCmd& cmd) {
        uint64_t h = 0xcbf29ce484222325ull + cmd.index();
        if (const auto* q = std::get_if<QuadCmd>(&cmd)) {
            h = Mix(h, uint64_t(q->picture));
            for (float f :
                 {q->center.x, q->center.y, q->size.x, q->size.y, q->rotationDeg, q->fill})
                h = Mix(h, Bits(f));
            return HashClip(HashColor(h, q->tint), q->clip);
        }
        if (const auto* t = std::get_if<TextCmd>(&cmd)) {
            h = Mix(h, std::hash<std::string>()(t->text));
            for (float f : {t->pos.x, t->pos.y, t->sizePx, t->rotationDeg, t->scale.x, t->scale.y})
                h = Mix(h, Bits(f));
            h = Mix(h, uint64_t(t->align) * 2 + t->bold);
            return HashClip(HashColor(h, t->color), t->clip);
        }
        const auto& l = std::get<PolylineCmd>(cmd);
        for (Vec2 p : l.points) h = Mix(Mix(h, Bits(p.x)), Bits(p.y));
        return HashColor(Mix(h, Bits(l.width)), l.color);
    }

    // Draws the frame as the still layer and what is live over it; false when the layer
    // does not serve this frame (it is then drawn as a whole).
    bool DrawOverStill(Color clear) {
        StillLayer& st = still_;
        if (st.cooldown > 0) --st.cooldown;
        hashes_.clear();
        for (const DrawCmd* c : drawList_) hashes_.push_back(Hash(*c));
        std::vector<uint64_t>& seen = st.lastHashes;
        std::sort(seen.begin(), seen.end());
        // What the layer would hold now: what was drawn last frame as it is now, unless
        // something live drawn before it overlaps it. Video frames change under the same
        // command; a command with a NaN in it never equals itself, so no layer could match it.
        stillCmds_.clear();
        liveBoxes_.clear();
        uint64_t setHash = 0;
        double stillArea = 0;
        for (size_t i = 0; i < drawList_.size(); ++i) {
            // Past so many live commands (a burst of particles) the rest are drawn live too,
            // so that sorting them out never costs more than drawing them.
            if (liveBoxes_.size() >= kMaxLiveBoxes) break;
            const DrawCmd& c = *drawList_[i];
            const auto* q = std::get_if<QuadCmd>(&c);
            bool still = std::binary_search(seen.begin(), seen.end(), hashes_[i]) &&
                         !(q && q->picture >= 0 && q->picture < Pictures::Count() &&
                           Pictures::Desc(q->picture).kind == PictureKind::Dynamic) &&
                         c == c;
            const Box b = Bounds(c);
            for (size_t k = 0; still && k < liveBoxes_.size(); ++k)
                still = !b.Overlaps(liveBoxes_[k]);
            if (still) {
                stillCmds_.push_back(&c);
                setHash = Mix(setHash, hashes_[i]);
                stillArea += b.Area();
            } else {
                liveBoxes_.push_back(b);
            }
        }
        seen = hashes_;
        st.settled = setHash == st.lastSetHash ? st.settled + 1 : 0;
        st.lastSetHash = setHash;

        const Layout& l = layout_;
        const bool sameView = st.tex && st.valid && st.clear == clear && st.outW == l.outW &&
                              st.outH == l.outH && SDL_RectEquals(&st.area, &l.area) &&
                              st.scale == l.scale && st.revision == Pictures::Revision();
        // The layer made earlier serves as long as all it holds is still drawn, in its order,
        // with nothing live before it over it; what stood still since is drawn live meanwhile.
        bool serves = sameView && MatchStill();
        if (serves && setHash != st.setHash) {
            // Made again for more only when that settled and spares real drawing: a shine
            // that pauses on its button is not worth a new layer each time.
            double held = 0;
            for (const DrawCmd& c : st.cmds) held += Bounds(c).Area();
            if (st.settled >= kStillSettleFrames &&
                stillArea - held > l.area.w * double(l.area.h) / 4)
                serves = false;
        }
        if (!serves) {
            // Made once the same commands stood still for a second frame, so that what
            // changes every frame costs no layer a frame.
            if (stillCmds_.empty() || st.settled < 1 || st.cooldown > 0) return false;
            // Making a layer costs a frame about twice a plain one on a GPU that must finish
            // it first; where layers keep changing (screens sliding, a round) they are made
            // ever less often, and again freely once one serves a while.
            if (st.valid && st.served < kMinServed) {
                st.backoff = std::min(std::max(2 * st.backoff, kMinServed), kMaxBackoff);
                st.cooldown = st.backoff;
                st.valid = false;
                return false;
            }
            if (st.served >= kMinServed) st.backoff = 0;
            if (!MakeStill(clear, setHash) || !MatchStill()) return false;
            st.served = 0;
        }
        ++st.served;
        FillBars();
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderCopy(renderer_, st.tex, &layout_.area, &layout_.area);
        DrawCommands(liveCmds_, 0);
        ++stats_.overStill;
        return true;
    }

    // Splits the frame into the layer's commands and the live rest; false when the layer's
    // commands cannot all be drawn under the rest.
    bool MatchStill() {
        const std::vector<DrawCmd>& held = still_.cmds;
        liveCmds_.clear();
        liveBoxes_.clear();
        size_t next = 0;
        for (const DrawCmd* c : drawList_) {
            if (next < held.size() && *c == held[next]) {
                const Box b = Bounds(*c);
                bool clear = true;
                for (size_t k = 0; clear && k < liveBoxes_.size(); ++k)
                    clear = !b.Overlaps(liveBoxes_[k]);
                if (clear) {
                    ++next;
                    continue;
                }
            }
            liveCmds_.push_back(c);
            if (next == held.size()) continue;
            // A burst of live commands under what the layer holds: drawn whole rather than
            // every one checked against all the layer's.
            if (liveBoxes_.size() >= 4 * kMaxLiveBoxes) return false;
            liveBoxes_.push_back(Bounds(*c));
        }
        return next == held.size();
    }

    bool MakeStill(Color clear, uint64_t setHash) {
        StillLayer& st = still_;
        const Layout& l = layout_;
        if (st.tex && (st.outW != l.outW || st.outH != l.outH)) {
            SDL_DestroyTexture(st.tex);
            st.tex = nullptr;
        }
        st.valid = false;
        if (!st.tex) {
            // In the window's own layout, so that copying it back is a plain copy.
            st.tex = SDL_CreateTexture(renderer_, opaqueFormat_, SDL_TEXTUREACCESS_TARGET, l.outW,
                                       l.outH);
            if (!st.tex) {
                if (!st.failed)
                    Log::Line(std::string("Renderer: drawing every frame whole (") +
                              SDL_GetError() + ")");
                st.failed = true;
                stillLayer_ = false;
                return false;
            }
            SDL_SetTextureBlendMode(st.tex, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(st.tex, SDL_ScaleModeNearest);
        }
        SDL_Texture* target = SDL_GetRenderTarget(renderer_);
        if (SDL_SetRenderTarget(renderer_, st.tex) != 0) {
            SDL_SetRenderTarget(renderer_, target);
            return false;
        }
        DrawAll(stillCmds_, clear, false);
        SDL_SetRenderTarget(renderer_, target);
        st.cmds.clear();
        for (const DrawCmd* c : stillCmds_) st.cmds.push_back(*c);
        st.clear = clear;
        st.outW = l.outW;
        st.outH = l.outH;
        st.area = l.area;
        st.scale = l.scale;
        st.revision = Pictures::Revision();
        st.setHash = setHash;
        st.valid = true;
        ++stats_.stillMade;
        return true;
    }

    // The quad's picture, tinted, over the clear colour: opaque. Made again only when one of
    // them changes (a fade) or the window's size does.
    SDL_Texture* OverClear(const QuadCmd& q, Color clear) {
        OverClearCache& c = overClear_;
        const SDL_Color tint = ToSdl(q.tint), bg = ToSdl(clear);
        auto same = [](SDL_Color a, SDL_Color b) {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        };
        // Drawn in software, at the size it is shown, so that each frame copies it without
        // scaling; a GPU scales a smaller bitmap for nothing, so there it keeps its own size
        // (a blurred backdrop is a few thousand pixels, the window half a million).
        int w = layout_.area.w, h = layout_.area.h;
        if (const PictureDesc& d = Pictures::Desc(q.picture);
            !bake_ && d.kind == PictureKind::Bitmap && d.width > 0 && d.height > 0 &&
            d.width <= w && d.height <= h)
            w = d.width, h = d.height;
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
            c.tex = SDL_CreateTexture(renderer_, opaqueFormat_, SDL_TEXTUREACCESS_STREAMING,
                                      src.width, src.height);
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
        Upload(c.tex, out.data(), src.width, src.height, opaqueFormat_);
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

    // ---- copies ----

    struct BakeKey {
        SDL_Texture* tex;
        SDL_Rect src;
        int w, h;    // the copy's size
        Uint32 mod;  // tint, 0xRRGGBBAA
        bool operator==(const BakeKey& o) const {
            return tex == o.tex && src.x == o.src.x && src.y == o.src.y && src.w == o.src.w &&
                   src.h == o.src.h && w == o.w && h == o.h && mod == o.mod;
        }
    };
    struct BakeKeyHash {
        size_t operator()(const BakeKey& k) const {
            size_t h = std::hash<const void*>()(k.tex);
            for (long v : {long(k.src.x), long(k.src.y), long(k.src.w), long(k.src.h), long(k.w),
                           long(k.h), long(k.mod)})
                h = h * 1000003u ^ std::hash<long>()(v);
            return h;
        }
    };
    struct TurnKey {
        BakeKey baked;
        double angle;
        int flip;
        bool operator==(const TurnKey& o) const {
            return baked == o.baked && angle == o.angle && flip == o.flip;
        }
    };
    struct TurnKeyHash {
        size_t operator()(const TurnKey& k) const {
            return BakeKeyHash()(k.baked) ^ std::hash<double>()(k.angle) * 31 ^ size_t(k.flip);
        }
    };
    struct Baked {
        SDL_Texture* tex = nullptr;  // null until the copy is seen in two frames in a row
        int w = 0, h = 0;
        uint64_t lastUse = 0;  // the Draw it was last asked for in
        // Of a copy at the texture's own size: the parts with anything to show (a ring's hole
        // and corners left out), when they make a real saving; scaled copies draw only these.
        std::vector<SDL_Rect> parts;
    };

    // A texture copied tinted, scaled to dst (turned by angle degrees about its middle).
    void Copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle, int flip,
              SDL_Color mod) {
        if (bake_ && CopyBaked(tex, src, dst, angle, flip, mod)) return;
        SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
        SDL_SetTextureAlphaMod(tex, mod.a);
        if (angle == 0 && flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(renderer_, tex, src, &dst);
        else
            SDL_RenderCopyExF(renderer_, tex, src, &dst, angle, nullptr, SDL_RendererFlip(flip));
    }

    // SDL's software renderer scales, tints and turns a texture on every copy, in plain C; only
    // an untinted copy of a texture at its own size takes its fast blend. So a copy that
    // repeats from one frame to the next is made once at its size, tint and angle, and from then
    // on only blended. False when this copy is to be drawn as it is.
    bool CopyBaked(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, double angle,
                   int flip, SDL_Color mod) {
        const int w = int(dst.w), h = int(dst.h);  // as the software renderer cuts them
        if (w < 1 || h < 1 || size_t(w) * size_t(h) > kMaxBakePixels) return false;
        SDL_Rect from{0, 0, 0, 0};
        if (src) {
            from = *src;
        } else {
            SDL_QueryTexture(tex, nullptr, nullptr, &from.w, &from.h);
        }
        const bool plain = mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255;
        if (plain && from.w == w && from.h == h) return false;  // already the fast blend
        // Scaled and tinted once; a turn (rare, and SDL turns a copy in one pass) is left to
        // the copy.
        BakeKey key{tex, from, w, h,
                    Uint32(mod.r) << 24 | Uint32(mod.g) << 16 | Uint32(mod.b) << 8 | mod.a};
        const Baked* b = Find(key);
        SDL_FRect at{dst.x, dst.y, float(w), float(h)};
        if (!b->tex) {
            if (plain) return false;
            // It changes from frame to frame (a zoom): tinted once at its own size, it is then
            // only scaled and blended, and only where it shows.
            key.w = from.w;
            key.h = from.h;
            b = Find(key);
            if (!b->tex) return false;
            if (angle == 0 && flip == SDL_FLIP_NONE && !b->parts.empty()) {
                CopyParts(*b, dst);
                return true;
            }
            at = dst;
        }
        if ((angle != 0 || flip != SDL_FLIP_NONE) && at.w == b->w && at.h == b->h) {
            // Turned once as well, by our own hand (SDL turns a copy anew each time).
            const TurnKey turn{key, angle, flip};
            auto [it, fresh] = turned_.try_emplace(turn);
            Baked& t = it->second;
            const uint64_t before = t.lastUse;
            t.lastUse = drawn_;
            if (!t.tex && !fresh && before + 1 >= drawn_) Turn(*b, angle, flip, t);
            if (t.tex) {
                const SDL_FRect box{dst.x + dst.w / 2 - t.w / 2.f, dst.y + dst.h / 2 - t.h / 2.f,
                                    float(t.w), float(t.h)};
                SDL_RenderCopyF(renderer_, t.tex, nullptr, &box);
                return true;
            }
        }
        const SDL_Rect whole{0, 0, b->w, b->h};
        if (angle == 0 && flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(renderer_, b->tex, &whole, &at);
        else
            SDL_RenderCopyExF(renderer_, b->tex, &whole, &at, angle, nullptr,
                              SDL_RendererFlip(flip));
        return true;
    }

    // b's parts scaled onto dst, cut at whole pixels shared by neighbours, so that no pixel is
    // left out or blended twice.
    void CopyParts(const Baked& b, const SDL_FRect& dst) {
        const int x0 = int(dst.x), y0 = int(dst.y), w = int(dst.w), h = int(dst.h);
        auto X = [&](int sx) { return x0 + int((long(sx) * w + b.w / 2) / b.w); };
        auto Y = [&](int sy) { return y0 + int((long(sy) * h + b.h / 2) / b.h); };
        for (const SDL_Rect& p : b.parts) {
            const SDL_Rect to{X(p.x), Y(p.y), X(p.x + p.w) - X(p.x), Y(p.y + p.h) - Y(p.y)};
            if (to.w > 0 && to.h > 0) SDL_RenderCopy(renderer_, b.tex, &p, &to);
        }
    }

    // Bands of rows, each cut into the runs of columns with something in them; kept when they
    // leave out at least a quarter of the texture.
    static std::vector<SDL_Rect> Parts(const std::vector<Uint32>& px, int w, int h) {
        constexpr int kBands = 16;
        std::vector<SDL_Rect> parts;
        long area = 0;
        const int gap = std::max(2, w / 16);  // narrower holes are not worth a cut
        for (int band = 0; band < kBands; ++band) {
            const int top = band * h / kBands, bottom = (band + 1) * h / kBands;
            if (bottom <= top) continue;
            std::vector<bool> used(size_t(w), false);
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < w; ++x)
                    used[size_t(x)] = used[size_t(x)] || (px[size_t(y) * w + x] >> 24) != 0;
            for (int x = 0; x < w;) {
                while (x < w && !used[size_t(x)]) ++x;
                if (x == w) break;
                int end = x, empty = 0;
                for (int k = x; k < w && empty < gap; ++k) {
                    empty = used[size_t(k)] ? 0 : empty + 1;
                    if (used[size_t(k)]) end = k + 1;
                }
                parts.push_back({x, top, end - x, bottom - top});
                area += long(end - x) * (bottom - top);
                x = end;
            }
        }
        if (area * 4 > long(w) * h * 3) parts.clear();
        return parts;
    }

    // The baked copy b turned clockwise by angle degrees about its middle (flipped first), into
    // the box around it: bilinear, with premultiplied alpha so edges do not darken.
    void Turn(const Baked& b, double angle, int flip, Baked& out) {
        const int w = b.w, h = b.h;
        const double r = angle * M_PI / 180, c = std::cos(r), sn = std::sin(r);
        const int bw = int(std::ceil(w * std::abs(c) + h * std::abs(sn))) + 2;
        const int bh = int(std::ceil(w * std::abs(sn) + h * std::abs(c))) + 2;
        if (bakedPixels_ + size_t(bw) * bh > kBakeBudgetPixels) return;
        std::vector<Uint32> src(size_t(w) * h);
        SDL_Texture* target = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, b.tex);
        const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                               src.data(), w * 4) == 0;
        SDL_SetRenderTarget(renderer_, target);
        if (!read) return;
        auto texel = [&](int x, int y, float* px) {  // premultiplied, 0 outside
            if (x < 0 || y < 0 || x >= w || y >= h) {
                px[0] = px[1] = px[2] = px[3] = 0;
                return;
            }
            if (flip & SDL_FLIP_HORIZONTAL) x = w - 1 - x;
            if (flip & SDL_FLIP_VERTICAL) y = h - 1 - y;
            const Uint32 v = src[size_t(y) * w + x];
            const float a = float(v >> 24) / 255;
            px[0] = float((v >> 16) & 255) * a;
            px[1] = float((v >> 8) & 255) * a;
            px[2] = float(v & 255) * a;
            px[3] = a;
        };
        std::vector<Uint32> dst(size_t(bw) * bh);
        const double sx0 = w / 2.0, sy0 = h / 2.0, dx0 = bw / 2.0, dy0 = bh / 2.0;
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                const double dx = x + 0.5 - dx0, dy = y + 0.5 - dy0;
                const double u = c * dx + sn * dy + sx0 - 0.5, v = -sn * dx + c * dy + sy0 - 0.5;
                const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
                const float fx = float(u - x0), fy = float(v - y0);
                float p00[4], p10[4], p01[4], p11[4], m[4];
                texel(x0, y0, p00);
                texel(x0 + 1, y0, p10);
                texel(x0, y0 + 1, p01);
                texel(x0 + 1, y0 + 1, p11);
                for (int k = 0; k < 4; ++k)
                    m[k] = (p00[k] * (1 - fx) + p10[k] * fx) * (1 - fy) +
                           (p01[k] * (1 - fx) + p11[k] * fx) * fy;
                if (m[3] <= 0) continue;
                auto chan = [&](int k) {
                    return Uint32(std::clamp(m[k] / m[3] + 0.5f, 0.f, 255.f));
                };
                dst[size_t(y) * bw + x] = Uint32(std::clamp(m[3] * 255 + 0.5f, 0.f, 255.f)) << 24 |
                                          chan(0) << 16 | chan(1) << 8 | chan(2);
            }
        }
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, bw, bh);
        if (!t) return;
        SDL_UpdateTexture(t, nullptr, dst.data(), bw * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        out.tex = t;
        out.w = bw;
        out.h = bh;
        bakedPixels_ += size_t(bw) * bh;
    }

    // The entry for this copy, baked once it is asked for in two frames in a row: what changes
    // every frame (a fade, a zoom) is not baked each time.
    Baked* Find(const BakeKey& key) {
        auto [it, fresh] = baked_.try_emplace(key);
        Baked& b = it->second;
        const uint64_t before = b.lastUse;
        b.lastUse = drawn_;
        if (!b.tex && !fresh && before + 1 >= drawn_) Bake(key, b);
        return &b;
    }

    bool Bake(const BakeKey& k, Baked& b) {
        if (bakedPixels_ + size_t(k.w) * k.h > kBakeBudgetPixels) return false;
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, k.w, k.h);
        if (!t) return false;
        Uint8 r, g, bl, a;
        SDL_GetRenderDrawColor(renderer_, &r, &g, &bl, &a);
        SDL_Texture* target = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, t);
        // Copied, not blended: the baked pixels keep the tinted texture's own alpha.
        SDL_SetTextureBlendMode(k.tex, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(k.tex, Uint8(k.mod >> 24), Uint8(k.mod >> 16), Uint8(k.mod >> 8));
        SDL_SetTextureAlphaMod(k.tex, Uint8(k.mod));
        SDL_RenderCopy(renderer_, k.tex, &k.src, nullptr);
        SDL_SetTextureBlendMode(k.tex, SDL_BLENDMODE_BLEND);
        if (k.w == k.src.w && k.h == k.src.h) {  // the one that is scaled afresh each frame
            std::vector<Uint32> px(size_t(k.w) * k.h);
            if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(),
                                     k.w * 4) == 0)
                b.parts = Parts(px, k.w, k.h);
        }
        SDL_SetRenderTarget(renderer_, target);
        SDL_SetRenderDrawColor(renderer_, r, g, bl, a);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        b.tex = t;
        b.w = k.w;
        b.h = k.h;
        bakedPixels_ += size_t(k.w) * k.h;
        return true;
    }

    template <class Map, class Pred>
    void DropBakes(Map& m, Pred gone) {
        for (auto it = m.begin(); it != m.end();) {
            if (!gone(it->first, it->second)) {
                ++it;
                continue;
            }
            DropBake(it->second);
            it = m.erase(it);
        }
    }

    // Copies not drawn for a while are let go.
    void SweepBakes() {
        if (drawn_ % kBakeSweepEvery != 0) return;
        auto old = [&](const auto&, const Baked& b) {
            return b.lastUse + kBakeSweepEvery <= drawn_;
        };
        DropBakes(turned_, old);
        DropBakes(baked_, old);
    }

    // The texture is going, or its pixels change: what was made from it goes too.
    void ForgetBakes(SDL_Texture* tex) {
        DropBakes(turned_, [&](const TurnKey& k, const Baked&) { return k.baked.tex == tex; });
        DropBakes(baked_, [&](const BakeKey& k, const Baked&) { return k.tex == tex; });
    }

    void DropBake(Baked& b) {
        if (!b.tex) return;
        SDL_DestroyTexture(b.tex);
        bakedPixels_ -= size_t(b.w) * b.h;
        b.tex = nullptr;
    }

    // ---- quads ----

    bool PreparePicture(PictureId id) override {
        if (id < 0 || id >= Pictures::Count()) return true;
        const PictureDesc& desc = Pictures::Desc(id);
        if (desc.kind == PictureKind::Dynamic) return true;
        PictureTextures& p = Levels(id);
        // The levels a quad of 32 px or more takes; one made a call. A large one takes
        // milliseconds to draw, so a worker draws it while frames go on, and a frame only
        // uploads it; the next level is started as one is taken.
        bool made = false;
        for (int level = 0; level < kMipLevels; ++level) {
            if ((desc.width >> level) < 32 || (desc.height >> level) < 32) break;
            if (p.levels[level]) continue;
            if (made) {
                Ahead(id, level);
                return false;
            }
            switch (Ahead(id, level)) {
                case AheadState::Busy:
                    return false;
                case AheadState::Done:
                    break;  // uploaded, or failed and logged
                case AheadState::None:
                    MakeLevel(id, level);
                    break;
            }
            made = true;
        }
        return true;
    }

    // A picture level drawn on a worker. None for pixels the game handed over: they live in
    // the picture table, which only this thread reads.
    struct AheadJob {
        PictureId id = -1;
        int level = 0;
        PictureDesc desc;
        std::future<Bitmap> bitmap;
    } ahead_;
    enum class AheadState { None, Busy, Done };

    // Takes this level's bitmap if the worker has it (Done), or starts it, or waits for the
    // worker to be free (Busy); None where no worker can draw it.
    AheadState Ahead(PictureId id, int level) {
        const PictureDesc& desc = Pictures::Desc(id);
        if (!kThreads || desc.kind == PictureKind::Bitmap) return AheadState::None;
        AheadJob& a = ahead_;
        const bool ready = a.bitmap.valid() &&
                           a.bitmap.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (a.bitmap.valid() && a.id == id && a.level == level && SameDesc(a.desc, desc)) {
            if (!ready) return AheadState::Busy;
            MakeLevel(id, level, a.bitmap.get());
            return AheadState::Done;
        }
        if (a.bitmap.valid() && !ready) return AheadState::Busy;  // one at a time
        PictureDesc d = desc;
        d.width = std::max(desc.width >> level, 1);
        d.height = std::max(desc.height >> level, 1);
        a.id = id;
        a.level = level;
        a.desc = desc;
        a.bitmap = std::async(std::launch::async, [d] { return RasterizePicture(d); });
        return AheadState::Busy;
    }

    // The picture's textures, dropped when its description changed.
    PictureTextures& Levels(PictureId id) {
        if (size_t(id) >= pictures_.size()) pictures_.resize(id + 1);
        PictureTextures& p = pictures_[id];
        const PictureDesc& desc = Pictures::Desc(id);
        if (!SameDesc(p.desc, desc)) {
            for (SDL_Texture*& t : p.levels) {
                if (t) ForgetBakes(t), SDL_DestroyTexture(t);
                t = nullptr;
            }
            p.desc = desc;
        }
        return p;
    }

    // The smallest mip level still at least as large as the quad on screen, so linear
    // filtering never shrinks a picture by more than half (which would alias its rim).
    SDL_Texture* PictureTexture(PictureId id, float dw, float dh) {
        if (id >= Pictures::Count()) return nullptr;
        PictureTextures& p = Levels(id);
        const PictureDesc& desc = Pictures::Desc(id);
        int level = 0;
        while (level + 1 < kMipLevels) {
            const int w = desc.width >> (level + 1), h = desc.height >> (level + 1);
            if (w < 4 || h < 4 || w < dw || h < dh) break;
            ++level;
        }
        if (!p.levels[level]) MakeLevel(id, level);
        return p.levels[level];
    }

    void MakeLevel(PictureId id, int level) {
        const PictureDesc& desc = Pictures::Desc(id);
        MakeLevel(
            id, level,
            RenderPicture(id, std::max(desc.width >> level, 1), std::max(desc.height >> level, 1)));
    }
    void MakeLevel(PictureId id, int level, const Bitmap& bm) {
        PictureTextures& p = pictures_[size_t(id)];
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, texFormat_, SDL_TEXTUREACCESS_STATIC, bm.width, bm.height);
        if (!t) {
            Log::Warn("Renderer: cannot make picture " + Pictures::Name(id) + " (" +
                      SDL_GetError() + ")");
            return;
        }
        Upload(t, bm.rgba.data(), bm.width, bm.height);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        p.levels[level] = t;
        p.opaque = !bm.rgba.empty();
        for (size_t i = 3; i < bm.rgba.size() && p.opaque; i += 4) p.opaque = bm.rgba[i] == 255;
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
        int flip = SDL_FLIP_NONE;
        if (q.size.x < 0) flip |= SDL_FLIP_HORIZONTAL;
        if (q.size.y < 0) flip |= SDL_FLIP_VERTICAL;
        Copy(tex, &src, dst, -q.rotationDeg, flip, col);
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
                Copy(tex, &src, dst, 0, SDL_FLIP_NONE, col);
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
            Log::Warn("Renderer: cannot open " + fontFile_[bold] + " (" + TTF_GetError() + ")");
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
                Log::Warn("Renderer: cannot draw text \"" + text + "\" (" + TTF_GetError() + ")");
            }
        }
        textLru_.push_front(std::move(e));
        textIndex_[textLru_.front().key] = textLru_.begin();
        if (textLru_.size() > kTextCacheSize) {
            TextEntry& old = textLru_.back();
            if (old.tex) ForgetBakes(old.tex), SDL_DestroyTexture(old.tex);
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
        float k = devPx / float(px);
        if (const float room = t.maxWidth * layout_.scale;
            t.maxWidth > 0 && e->w * std::abs(t.scale.x) * k > room)
            k *= room / (e->w * std::abs(t.scale.x) * k);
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
        if (t.rotationDeg == 0) {
            Copy(e->tex, nullptr, dst, 0, flip, col);
            return;
        }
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
    std::optional<SDL_Point> asked_;  // until the frame is measured
    SDL_Point frame_{0, 0};           // the client area's offset inside the frame
    int framePolls_ = 0;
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
    // Frames left to wait for a full-screen switch to show in the window's real size (about
    // half a second).
    static constexpr int kSettleFrames = 30;
    int settleFrames_ = 0;
    bool stillLayer_ = true;
    static constexpr size_t kMaxLiveBoxes = 96;
    static constexpr int kStillSettleFrames = 30;
    static constexpr int kMinServed = 4, kMaxBackoff = 128;
    RenderStats stats_;
    struct StillLayer {
        SDL_Texture* tex = nullptr;  // the size of the drawable
        bool valid = false, failed = false;
        std::vector<DrawCmd> cmds;  // what it shows, over clear
        Color clear;
        int outW = 0, outH = 0;
        SDL_Rect area{};
        float scale = 0;
        uint64_t revision = 0;
        std::vector<uint64_t> lastHashes;  // of the last frame's commands
        uint64_t lastSetHash = 0;          // of the last frame's still commands
        int settled = 0;                   // frames since they last changed
        uint64_t setHash = 0;              // of the commands it holds
        int served = 0;                    // frames the layer served since it was made
        int backoff = 0;                   // frames the last short-lived layer cost a wait of
        int cooldown = 0;                  // frames left before another layer may be made
    } still_;
    std::vector<const DrawCmd*> drawList_, stillCmds_, liveCmds_;
    std::vector<uint64_t> hashes_;
    std::vector<Box> liveBoxes_;
    uint64_t drawnRevision_ = 0;
    bool visible_ = true, focused_ = true;
    std::vector<InputEvent> heldEvents_;  // from a wait while hidden
    Uint32 readFormat_ = SDL_PIXELFORMAT_BGRA32;
    Uint32 texFormat_ = SDL_PIXELFORMAT_RGBA32;     // of the textures made from bitmaps
    Uint32 opaqueFormat_ = SDL_PIXELFORMAT_RGBA32;  // of those without transparent pixels
    std::vector<uint8_t> converted_;

    static constexpr size_t kMaxBakePixels = 1024 * 1024;
    static constexpr size_t kBakeBudgetPixels = 8u << 20;  // 32 MiB of copies at most
    static constexpr uint64_t kBakeSweepEvery = 120;       // frames
    bool bake_ = false;                                    // drawing in software
    uint64_t drawn_ = 0;
    size_t bakedPixels_ = 0;
    std::unordered_map<BakeKey, Baked, BakeKeyHash> baked_;
    std::unordered_map<TurnKey, Baked, TurnKeyHash> turned_;
    bool readBackFailed_ = false;  // said once, until a read works again
};

}  // namespace

WindowSize FitWindowSize(WindowSize asked, WindowSize usable) {
    constexpr int kLeast = 200;  // still shows the board and a button
    const int least = std::min({kLeast, usable.width, usable.height});
    int w = std::max(asked.width, 1), h = std::max(asked.height, 1);
    if (w > usable.width || h > usable.height) {
        const double k = std::min(double(usable.width) / w, double(usable.height) / h);
        if (int(w * k) >= least && int(h * k) >= least) {
            w = int(w * k);
            h = int(h * k);
        }
    }
    return {std::clamp(w, least, usable.width), std::clamp(h, least, usable.height)};
}

std::unique_ptr<Renderer> CreateSdlRenderer(const SdlRendererOptions& opts) {
    auto r = std::make_unique<SdlRenderer>();
    r->Init(opts);
    return r;
}

}  // namespace eng
