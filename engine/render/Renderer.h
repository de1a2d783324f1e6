#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Math.h"

// Back-end interface. Everything handed to a renderer is in logical canvas
// pixels (origin lower-left, y up); the back end letterboxes the canvas into
// its window.
namespace eng {

using PictureId = int;  // index into Pictures; -1 = none

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight (non-premultiplied) alpha, row 0 at the top
};

enum class TextAlign { Left, Center, Right };

// A canvas rectangle (px) that a command is cut to: what lies outside it is not drawn.
struct ClipRect {
    Vec2 min, max;
    friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct QuadCmd {
    PictureId picture = -1;  // -1 draws a plain filled rectangle
    Vec2 center;             // canvas px
    Vec2 size;               // canvas px, before scale
    float rotationDeg = 0;   // counter-clockwise
    Color tint;
    float fill = 1;  // horizontal fill from the left, 0..1 (progress bars)
    std::optional<ClipRect> clip;
    friend bool operator==(const QuadCmd&, const QuadCmd&) = default;
};

struct TextCmd {
    std::string text;
    Vec2 pos;           // anchor: vertical centre, horizontal per align
    float sizePx = 32;  // font pixel height on the canvas
    Color color;
    TextAlign align = TextAlign::Center;
    float rotationDeg = 0;
    Vec2 scale{1, 1};
    bool bold = false;
    std::optional<ClipRect> clip;
    float maxWidth = 0;  // canvas px: a wider text is drawn smaller, to this width; 0: any
    friend bool operator==(const TextCmd&, const TextCmd&) = default;
};

struct PolylineCmd {
    std::vector<Vec2> points;  // canvas px
    float width = 4;           // canvas px
    Color color;
    friend bool operator==(const PolylineCmd&, const PolylineCmd&) = default;
};

using DrawCmd = std::variant<QuadCmd, TextCmd, PolylineCmd>;

// A rendered frame read back from the back end: the canvas area only (no bars), 4 bytes a
// pixel in the order B, G, R, A, rows top to bottom. Alpha is not meaningful.
struct FramePixels {
    int width = 0, height = 0;
    int pitch = 0;  // bytes per row
    std::vector<uint8_t> bgra;
};

// Where an input came from: the settings panel lists the controls of the one in use.
enum class InputDevice { Pointer, Keyboard, Gamepad, Touch };

struct InputEvent {
    enum class Type {
        PointerDown,       // pos valid (canvas px)
        PointerUp,         // pos valid
        PointerMove,       // pos valid; off the canvas (on the bars) is (-1, -1)
        KeyFire,           // Space / Enter, gamepad A: fires, or presses the focused button
        KeyPause,          // P, gamepad Start
        KeyBack,           // Esc, gamepad B: closes what is open, else as KeyPause
        Navigate,          // arrows, Tab, D-pad, left stick: nav says where
        ToggleFullscreen,  // F11 / Alt+Enter (handled by the back end itself too)
        FocusLost,
        FocusGained,
        GamepadRemoved,  // a gamepad in use was unplugged
        Quit,
    };
    enum class Nav { None, Up, Down, Left, Right, Next, Previous };
    Type type;
    Vec2 pos;
    Nav nav = Nav::None;
    // For keys and navigation; for a press, Touch when a finger made it (else the mouse).
    InputDevice device = InputDevice::Keyboard;
};

// Where a window is, to open it there again. Size and position are the windowed ones, also
// while it is full screen.
struct WindowPlacement {
    int width = 0, height = 0;
    std::optional<int> x, y;
    bool fullscreen = false;
};

// How frames were drawn: figures for the bench, and what the tests check the drawing by.
struct RenderStats {
    uint64_t frames = 0;     // drawn
    uint64_t overStill = 0;  // of them, copied from the still layer with only the rest drawn
    uint64_t stillMade = 0;  // times the still layer was drawn anew
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    // Canvas size in logical pixels (what the game sees as the screen size).
    virtual Vec2 CanvasSize() const = 0;
    // Draw one frame: commands are already in back-to-front order.
    virtual void Render(const std::vector<DrawCmd>& cmds, Color clear) = 0;
    // False when frames go nowhere: the engine then builds no draw commands at all.
    virtual bool DrawsFrames() const { return true; }
    // Writes the last rendered frame as PNG; false with a log line on failure.
    virtual bool SaveScreenshot(const std::string& path) = 0;
    virtual void PollEvents(std::vector<InputEvent>& out) = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual bool IsFullscreen() const = 0;
    // New pixels for a PictureKind::Dynamic picture, drawn from the next frame on; an empty
    // bitmap lets the back end drop them.
    virtual void UpdatePicture(PictureId, const Bitmap&) {}
    // Makes one more of the picture's textures ahead of its first use (the one-off cost of a
    // scene's first frame, spread over earlier ones); true when none is left to make.
    virtual bool PreparePicture(PictureId) { return true; }
    // Refresh rate of the display the window is on, in Hz; the loop paces frames by it when
    // presenting does not wait for vsync.
    virtual double RefreshRate() const { return 60; }
    // The window's placement; nullopt without a window of its own.
    virtual std::optional<WindowPlacement> Placement() const { return std::nullopt; }
    // Whether the window can be seen (not hidden, not minimised) and has the focus.
    virtual bool Visible() const { return true; }
    virtual bool Focused() const { return true; }
    // Blocks, without a busy wait, until the window may be visible again or the game is asked
    // to end; the events that came meanwhile reach the next PollEvents.
    virtual void WaitWhileHidden() {}
    virtual RenderStats Stats() const { return {}; }

    // Frame read-back (gameplay recording). A back end that can read back draws the frame
    // as Render does and copies it into out (reusing its buffer) before presenting it.
    // False when it cannot; the frame is still shown.
    virtual bool CanReadBack() const { return false; }
    virtual bool RenderAndReadBack(const std::vector<DrawCmd>& cmds, Color clear,
                                   FramePixels& out) {
        (void)out;
        Render(cmds, clear);
        return false;
    }
};

// Records frames; no window. Used by tests and, recording nothing, by --headless.
class NullRenderer : public Renderer {
  public:
    explicit NullRenderer(Vec2 canvas = {1080, 1920}, bool recordFrames = true)
        : canvas_(canvas), recordFrames_(recordFrames) {}
    Vec2 CanvasSize() const override { return canvas_; }
    bool DrawsFrames() const override { return recordFrames_; }
    void Render(const std::vector<DrawCmd>& cmds, Color) override {
        lastFrame = cmds;
        ++frames;
    }
    bool SaveScreenshot(const std::string&) override { return false; }
    void PollEvents(std::vector<InputEvent>& out) override {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }
    void SetFullscreen(bool on) override { fullscreen_ = on; }
    bool IsFullscreen() const override { return fullscreen_; }
    void UpdatePicture(PictureId id, const Bitmap& pixels) override {
        ++pictureUpdates[id];
        if (pixels.rgba.empty()) pictureUpdates.erase(id);
    }

    std::vector<DrawCmd> lastFrame;
    std::map<PictureId, int> pictureUpdates;  // uploads of each dynamic picture still held
    std::vector<InputEvent> pending;          // tests push input here
    int frames = 0;

  private:
    Vec2 canvas_;
    bool recordFrames_;
    bool fullscreen_ = false;
};

struct SdlRendererOptions {
    int windowW = 540, windowH = 960;
    std::optional<int> windowX, windowY;  // centred when unset or off every display
    bool fullscreen = false;
    bool offscreen = false;  // SDL's offscreen video driver, for screenshots
    std::string title = "RingMerge";
    Vec2 canvas{1080, 1920};
    // What stays as it was from one frame to the next is drawn once and copied from then on;
    // off, every frame is drawn whole (the two look the same).
    bool stillLayer = true;
};

struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// The size a window asked for opens at on a screen of this usable size: a larger one shrinks
// in shape to fit, unless that would leave a sliver (16384 by 200), when each side is cut on
// its own; no side is shorter than a board and a button need.
WindowSize FitWindowSize(WindowSize asked, WindowSize usable);

// Throws std::runtime_error with a clear message when SDL or the font is missing.
std::unique_ptr<Renderer> CreateSdlRenderer(const SdlRendererOptions& opts);

}  // namespace eng
