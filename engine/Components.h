#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/audio/Audio.h"
#include "engine/render/Renderer.h"

namespace eng {

// Things that draw in the world sort by layer, then order, then age.
class WorldDrawable : public Component {
  public:
    std::string sortingLayer = "Default";
    int orderInLayer = 0;
};

// A picture with the colour it was drawn in; tints multiply it.
struct Sprite {
    std::string name;
    PictureId picture = -1;
    Color color;
    friend bool operator==(const Sprite& a, const Sprite& b) = default;
};

class SpriteRenderer : public WorldDrawable {
  public:
    Sprite sprite;
    Color tint;
    Vec2 size{1, 1};  // world units at scale 1
};

// Text in the world (on an orb) or, on an object with a Widget, on the canvas.
class Label : public WorldDrawable {
  public:
    std::string text;
    Color color;
    float size = 0.5f;  // world units, or canvas px for widgets
    TextAlign align = TextAlign::Center;
    bool bold = false;
    // On a widget: a text wider than the widget is drawn smaller to fit it, never past it.
    bool fitWidth = false;
};

class LineRenderer : public WorldDrawable {
  public:
    std::vector<Vec3> points;  // world positions
    float width = 0.05f;       // world units
    Color color;
};

class ParticleSystem : public WorldDrawable {
  public:
    int burstCount = 24;
    float lifetime = 0.6f;
    float speed = 3.f;  // world units per second
    float particleSize = 0.2f;
    Color startColor;
    Color endColor{1, 1, 1, 0};  // colour over lifetime: start -> end
    PictureId picture = -1;
    bool playOnAwake = true;
    bool destroyWhenDone = false;  // removes the object once every particle is gone
    // Particles per second while playing, left where they are born (a trail); 0: bursts only.
    float rateOverTime = 0;

    void Play();  // emits one burst, and starts emitting when rateOverTime is set
    void Stop();  // ends the emission; live particles play out
    bool IsEmitting() const { return emitting_; }
    bool IsAlive() const { return !particles_.empty(); }
    void Awake() override;
    void Update() override;

    struct Particle {
        Vec3 pos, vel;
        float age = 0;
    };
    const std::vector<Particle>& particles() const { return particles_; }

  private:
    std::vector<Particle> particles_;
    bool played_ = false;
    bool emitting_ = false;
    float emitDebt_ = 0;  // particles owed to the rate
};

// Named states, each with a clip of some length; playing a state runs its
// hook (which typically starts tweens) and restarts its time.
class Animator : public Component {
  public:
    struct Clip {
        std::string name;
        float length = 0;
        std::function<void(GameObject&)> onPlay;
    };
    std::vector<Clip> clips;
    void Play(const std::string& state);
    const std::string& current() const { return current_; }
    float stateTime = 0;
    void Update() override;

  private:
    std::string current_;
};

// The edges of the visible area in world units, relative to the camera's position.
struct OrthoProjection {
    float left = -1, right = 1, bottom = -1, top = 1;
    float nearClip = 0.3f, farClip = 1000;
};

class Camera : public Component {
  public:
    float orthographicSize = 5;  // half the visible height in world units
    float nearClipPlane = 0.3f, farClipPlane = 1000;
    // When set (and not empty), it replaces the view from orthographicSize: the area fills
    // the canvas, stretched along x or y if its shape differs.
    std::optional<OrthoProjection> projection;
    void Awake() override;
    void OnDestroy() override;
    float PixelsPerUnit() const;  // along y
    Vec2 PixelsPerUnitXY() const;
    Vec2 WorldToScreen(Vec3 world) const;  // canvas px
    Vec3 ScreenToWorld(Vec2 screen) const;

  private:
    const OrthoProjection* UsableProjection() const;
};

// --- UI widgets: the object's position is the rectangle's centre in canvas px.
class Widget : public Component {
  public:
    Vec2 size{100, 100};
    bool raycastTarget = false;  // takes presses even without a button
    Event<Vec2> onPointerDown;   // a press that this widget takes (canvas px)
    bool Contains(Vec2 p) const;
    float EffectiveAlpha() const;   // groups multiply down the tree
    bool BlockedFromInput() const;  // some group above does not block input
    bool Interactable() const;      // every group above is interactable
};

// Children of its widget are drawn only inside its rectangle, less `inset` on each side
// (a pill's round ends, say). Presses are not cut.
class RectMask : public Component {
  public:
    Vec2 inset{0, 0};
};

// On the root of a widget tree: a higher order draws above, and takes presses before, every
// tree of a lower one (trees of one order go by age). While an active modal layer is up, keys
// do not reach the game: it stands for something that covers the whole app.
class CanvasLayer : public Component {
  public:
    int order = 0;
    bool modal = false;
};

class WidgetGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksInput = true;
};

class Image : public Component {
  public:
    Sprite sprite;
    Color tint;
    float fill = 1;
};

// Keys and gamepads move a focus ring over the buttons and toggles that the pointer could
// press now, in reading order; these say how one takes part.
struct FocusRole {
    bool focusable = true;   // false: only the pointer presses it
    bool isDefault = false;  // where the ring starts on its screen or panel
    bool isCancel = false;   // what Esc and gamepad B press
    // Reachable beside a screen's own buttons, but no screen of buttons by itself: where
    // nothing else takes keys (a round), Space and Enter stay with the game.
    bool extra = false;
};

class Button : public Component {
  public:
    bool interactable = true;
    bool pressed = false;  // held down by the pointer now
    bool hovered = false;  // the pointer rests on it
    FocusRole focus;
    Event<> onClick;
};

class Toggle : public Component {
  public:
    bool interactable = true;
    bool hovered = false;
    FocusRole focus;
    bool isOn = false;
    Event<bool> onValueChanged;
    void Set(bool on);  // fires onValueChanged on a change
};

// A world object that takes presses no widget took (the background).
class WorldPointerTarget : public Component {
  public:
    bool fullScreen = true;  // else a circle of `radius` world units around it
    float radius = 0.5f;
    bool takesKeyFire = true;  // Space / Enter act as a tap on it
    Event<Vec3> onPointerDown;
    Event<Vec3> onTap;
};

// One audio source of the engine's device.
class AudioSource : public Component {
  public:
    AudioSource();
    SourceId id() const { return id_; }
    void SetClip(const AudioClip* c);
    const AudioClip* clip() const { return clip_; }
    void SetVolume(float v);
    void SetLoop(bool l);
    void Play();
    void Stop();
    void Pause();
    bool IsPlaying() const;
    void OnDestroy() override;  // a removed source falls silent

  private:
    SourceId id_ = -1;
    const AudioClip* clip_ = nullptr;
};

}  // namespace eng
