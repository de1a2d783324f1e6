#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/render/Renderer.h"

namespace eng {

class Camera;
class WorldDrawable;
class Overlay;
class CanvasLayer;

struct Time {
    double timeScale = 1;
    double deltaTime = 0;  // scaled
    double unscaledDeltaTime = 0;
    double time = 0;  // scaled, since start
    double unscaledTime = 0;
    uint64_t frameCount = 0;
};

class Engine {
  public:
    // renderer / audio may be null (tests); then nothing is drawn or heard.
    explicit Engine(std::unique_ptr<Renderer> renderer = nullptr,
                    std::unique_ptr<AudioDevice> audio = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this run; the game's singletons reach it through here.
    static Engine& Current();
    static bool HasCurrent();

    // --- objects ---------------------------------------------------------
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    // Copies a template: builds its tree, places it, then runs creation calls.
    GameObject* Instantiate(const Template& t, Vec3 position = {}, float rotationZ = 0,
                            GameObject* parent = nullptr);
    // Marks the object and its children dead now; frees them at frame end.
    void Destroy(GameObject* o);
    void DontDestroyOnLoad(GameObject* o);
    GameObject* Find(const std::string& name) const;  // first live object of that name
    GameObject* Resolve(ObjectRef r) const;
    template <class T>
    T* FindComponent() const {
        for (auto& o : objects_)
            if (o->alive())
                if (auto* c = o->GetComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindComponents() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->alive())
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    size_t ObjectCount() const;  // live objects
    // Live overlays, as FindComponents<Overlay> would list them, without visiting every object.
    std::vector<Overlay*> Overlays() const;

    // Creation calls of components added inside this scope wait for its end,
    // so that a whole tree exists (and its fields are filled) first.
    class BuildScope {
      public:
        explicit BuildScope(Engine& e);
        ~BuildScope();

      private:
        Engine& e_;
    };

    // --- scenes ----------------------------------------------------------
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    void LoadScene(const std::string& name);  // at the end of the frame
    const std::string& ActiveScene() const { return activeScene_; }
    Event<const std::string&> sceneLoaded;

    // --- time and frame ----------------------------------------------------
    Time time;
    void SetTimeScale(double s) { time.timeScale = s; }
    // While held, game time stands still whatever the time scale, as when something covers
    // the whole app; unscaled time runs on. Holds nest; the game's own pause is left alone.
    void HoldGameTime() { ++gameTimeHolds_; }
    void ReleaseGameTime() {
        if (gameTimeHolds_ > 0) --gameTimeHolds_;
    }
    bool gameTimeHeld() const { return gameTimeHolds_ > 0; }
    void Step(double dt) { Step(dt, true); }
    // Several steps a frame draw only the last one.
    void Step(double dt, bool render);
    // Draws the present state again without stepping: a frame that is due no step.
    void RenderOnly();
    Tweens tweens;

    // Work handed over from other threads, run at the start of the next step.
    void Post(std::function<void()> fn);

    // --- input -------------------------------------------------------------
    void PushInput(const InputEvent& e) { input_.push_back(e); }
    void Tap(Vec2 canvasPos);  // press and release
    // Sees every input event first; true takes it, so nothing else does.
    std::function<bool(const InputEvent&)> inputFilter;
    // Steps a real-time frame runs per step due (a replay watched faster).
    int stepsPerStep = 1;
    Event<> pauseRequested;    // Esc with nothing to close, P, gamepad Start
    Event<bool> focusChanged;  // false when the window loses focus
    Event<> gamepadRemoved;    // a gamepad in use was unplugged
    bool quitRequested = false;
    InputDevice inputDevice() const { return inputDevice_; }  // the one used last

    // Keyboard and gamepad focus. The buttons and toggles the pointer could press now
    // (focusable, interactable, no backdrop of a panel on top over their centre) in reading
    // order: rows from the top, each from the left.
    std::vector<GameObject*> FocusOrder() const;
    // The one the focus ring is on, or null while the ring is hidden: until a key is used on
    // a screen, and again once the pointer moves.
    GameObject* FocusedObject();
    // What the ring would be on, shown or not.
    GameObject* FocusTarget();
    GameObject* HoveredObject() const { return hovered_.Get(); }

    // --- rendering -----------------------------------------------------------
    Renderer* renderer() const { return renderer_.get(); }
    AudioDevice* audio() const { return audio_.get(); }
    Vec2 ScreenSize() const;  // the logical canvas
    void SetSortingLayers(const std::vector<std::string>& orderBackToFront);
    int SortingLayerOrder(const std::string& layer) const;
    Camera* mainCamera = nullptr;
    Color clearColor{0.08f, 0.09f, 0.13f, 1};
    // Draw commands of the current state, back to front (used by Render and tests); valid
    // until the next call.
    const std::vector<DrawCmd>& CollectDrawCommands();

    // --- frame capture (gameplay recording) ------------------------------------
    // From the next rendered frame on, frame k of the capture is read back when k / rate
    // seconds of unscaled time have passed since that frame, and handed to tap with k. A
    // step that spans several frame times reads one and skips the indices in between. The
    // tap may swap the pixels for a buffer of its own; it must not start or stop a capture.
    using FrameTap = std::function<void(FramePixels& frame, int64_t index)>;
    bool CanCaptureFrames() const { return renderer_ && renderer_->CanReadBack(); }
    void StartFrameCapture(double rate, FrameTap tap);
    // Pictures a later scene shows: their textures are made ahead, one a drawn frame, so that
    // the scene's first frame does not make them all at once.
    void PreparePictures(const std::vector<PictureId>& ids);
    void StopFrameCapture();
    bool capturingFrames() const { return bool(capture_.tap); }

  private:
    friend class GameObject;
    friend struct ObjectRef;
    // The live engine in a handle's engine slot, or null.
    static const Engine* Live(uint32_t slot);
    void Register(GameObject* o);
    void RunAwake(Component* c);
    void ProcessInput();
    // The trees that hold a widget, back to front: by their CanvasLayer order, then by age.
    // Found again only when objects were made, destroyed, moved in the tree or given
    // components, or a layer's order changed, since the last call.
    const std::vector<GameObject*>& WidgetRoots() const;
    void MarkDead(GameObject* o);
    // newestFirst: the engine's teardown, objects and their components in reverse order.
    void FlushDestroyed(bool newestFirst = false);
    void AddUpdater(GameObject* o);
    void DoSceneLoad();
    void RenderFrame(double dt);

    uint32_t slot_ = 0;  // in the table of live engines that handles resolve through
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioDevice> audio_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    struct Slot {
        GameObject* obj = nullptr;
        uint32_t gen = 0;  // 0 while the slot is free
        // A copy of the object's own flag, so resolving a handle reads only this table.
        bool alive = false;
    };
    std::vector<Slot> slots_;
    // What draws in the world and what draws over everything, as they were attached, so a
    // frame looks at these alone and not at every component of every object.
    enum class DrawKind : uint8_t { Sprite, Label, Line, Particles, Other };
    struct Drawable {
        WorldDrawable* d;
        DrawKind kind;
    };
    std::vector<Drawable> drawables_;
    std::vector<Overlay*> overlays_;
    std::vector<DrawCmd> drawCmds_;
    std::vector<uint32_t> freeSlots_;
    std::vector<GameObject*> dead_;
    // Objects with a started component that may update, by age; the step visits only these.
    std::vector<GameObject*> updaterObjects_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> pendingAwake_;
    int buildDepth_ = 0;
    int gameTimeHolds_ = 0;
    uint64_t seq_ = 0;
    std::map<std::string, SceneBuilder> scenes_;
    std::string pendingScene_;
    std::string activeScene_;
    std::vector<std::string> layers_;
    std::vector<InputEvent> input_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    struct Capture {
        FrameTap tap;
        double rate = 30;
        double time = -1;  // since the first captured frame; below 0 before it
        int64_t last = -1;
        FramePixels pixels;
    } capture_;
    std::vector<PictureId> toPrepare_;
    double unrenderedDt_ = 0;  // of steps that drew nothing
    // Counts changes of the trees' shape and of what components they hold.
    uint64_t structure_ = 1;
    std::vector<CanvasLayer*> canvasLayers_;
    // WidgetRoots' answer, and what it was found from.
    mutable uint64_t rootsAt_ = 0;
    mutable std::vector<int> layerOrdersAt_;
    mutable std::vector<GameObject*> widgetRoots_;
    struct DrawItem {
        int layer, order;
        uint64_t seq;
        WorldDrawable* d;
        DrawKind kind;
        friend bool operator==(const DrawItem&, const DrawItem&) = default;
    };
    std::vector<DrawItem> drawItems_, drawItemsScratch_, drawItemsSorted_;
    struct PressState {
        ObjectRef widget;  // the pressed button or toggle
        bool world = false;
    } press_;

    // Widgets that take presses, front-most first (what the pointer would reach).
    std::vector<GameObject*> InputWidgets() const;
    GameObject* WidgetAt(Vec2 p) const;
    // The focused object for this order: kept while it is in it, else one left earlier for a
    // panel on top, else the order's default.
    GameObject* SettleFocus(const std::vector<GameObject*>& order);
    void HandleNavigate(const InputEvent& ev);
    // True when the key was used on the focus (to press, or to show the ring); false leaves
    // it to the world, which takes it while the ring is hidden when worldWaits.
    bool HandleFocusFire(bool worldWaits);
    bool HandleBack();
    void HandlePointerMove(Vec2 p);
    void NoteKey(InputDevice d);
    void ReleaseKeyPress();  // a button pressed by a key springs back after a moment
    void DrawFocus(std::vector<DrawCmd>& out);
    struct FocusState {
        ObjectRef current;
        std::vector<ObjectRef> remembered;
        bool shown = false;
        double lastKey = -1e9;  // unscaled time of the last key or gamepad input
        ObjectRef keyPressed;   // shown held down until releaseAt
        double releaseAt = 0;
    } focus_;
    ObjectRef hovered_;
    InputDevice inputDevice_ = InputDevice::Pointer;
};

}  // namespace eng
