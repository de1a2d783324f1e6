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
    void Step(double dt);
    Tweens tweens;

    // Work handed over from other threads, run at the start of the next step.
    void Post(std::function<void()> fn);

    // --- input -------------------------------------------------------------
    void PushInput(const InputEvent& e) { input_.push_back(e); }
    void Tap(Vec2 canvasPos);  // press and release
    Event<> pauseRequested;    // Esc
    Event<bool> focusChanged;  // false when the window loses focus
    bool quitRequested = false;

    // --- rendering -----------------------------------------------------------
    Renderer* renderer() const { return renderer_.get(); }
    AudioDevice* audio() const { return audio_.get(); }
    Vec2 ScreenSize() const;  // the logical canvas
    void SetSortingLayers(const std::vector<std::string>& orderBackToFront);
    int SortingLayerOrder(const std::string& layer) const;
    Camera* mainCamera = nullptr;
    Color clearColor{0.08f, 0.09f, 0.13f, 1};
    // Draw commands of the current state, back to front (used by Render and tests).
    std::vector<DrawCmd> CollectDrawCommands();

    // --- frame capture (gameplay recording) ------------------------------------
    // From the next rendered frame on, frame k of the capture is read back when k / rate
    // seconds of unscaled time have passed since that frame, and handed to tap with k. A
    // step that spans several frame times reads one and skips the indices in between. The
    // tap may swap the pixels for a buffer of its own; it must not start or stop a capture.
    using FrameTap = std::function<void(FramePixels& frame, int64_t index)>;
    bool CanCaptureFrames() const { return renderer_ && renderer_->CanReadBack(); }
    void StartFrameCapture(double rate, FrameTap tap);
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
    // Widget trees back to front: by their CanvasLayer order, then by age. Sorted again only
    // when the roots or their orders have changed since the last call.
    const std::vector<GameObject*>& SortedRoots();
    void FlushDestroyed();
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
    };
    std::vector<Slot> slots_;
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
    struct RootKey {
        GameObject* root;
        int order;
        uint64_t seq;
        friend bool operator==(const RootKey&, const RootKey&) = default;
    };
    std::vector<RootKey> rootKeys_, rootKeysScratch_;
    std::vector<GameObject*> sortedRoots_;
    struct DrawItem {
        int layer, order;
        uint64_t seq;
        WorldDrawable* d;
        friend bool operator==(const DrawItem&, const DrawItem&) = default;
    };
    std::vector<DrawItem> drawItems_, drawItemsScratch_, drawItemsSorted_;
    struct PressState {
        ObjectRef widget;  // the pressed button or toggle
        bool world = false;
    } press_;
};

}  // namespace eng
