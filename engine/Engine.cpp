#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Components.h"
#include "engine/Log.h"
#include "engine/Overlay.h"
#include "engine/audio/Audio.h"

namespace eng {

namespace {
Engine* gCurrent = nullptr;
// Live engines by slot; slot 0 is never used. A slot is reused once its engine is gone: handles
// of the old engine still never resolve there, as generations are unique to the process.
std::vector<Engine*> gEngines{nullptr};
}  // namespace

Engine::Engine(std::unique_ptr<Renderer> renderer, std::unique_ptr<AudioDevice> audio)
    : renderer_(std::move(renderer)), audio_(std::move(audio)) {
    if (!audio_) audio_ = std::make_unique<NullAudioDevice>();
    slots_.push_back({});  // index 0 is never used
    layers_ = {"Default"};
    auto freeSlot = std::find(gEngines.begin() + 1, gEngines.end(), nullptr);
    slot_ = uint32_t(freeSlot - gEngines.begin());
    if (freeSlot == gEngines.end())
        gEngines.push_back(this);
    else
        *freeSlot = this;
    gCurrent = this;
}

Engine::~Engine() {
    // Free everything while this engine is still current, so OnDestroy calls see it; a
    // newer engine that was current stays so afterwards.
    Engine* const previous = gCurrent;
    gCurrent = this;
    tweens.Clear();
    // Newest first, as a stack unwinds: what an object relied on when it was made (the
    // settings store under every screen) is still there when it goes and writes what it owes.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        MarkDead(it->get());
        dead_.push_back(it->get());
    }
    FlushDestroyed(true);
    gEngines[slot_] = nullptr;
    gCurrent = previous == this ? nullptr : previous;
}

Engine& Engine::Current() {
    if (!gCurrent) throw std::logic_error("no engine");
    return *gCurrent;
}
bool Engine::HasCurrent() {
    return gCurrent != nullptr;
}

const Engine* Engine::Live(uint32_t slot) {
    return slot < gEngines.size() ? gEngines[slot] : nullptr;
}

GameObject* Engine::Resolve(ObjectRef r) const {
    if (r.gen == 0 || r.engine != slot_ || r.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[r.index];
    if (s.gen != r.gen || !s.alive) return nullptr;
    return s.obj;
}

void Engine::Register(GameObject* o) {
    uint32_t idx;
    if (!freeSlots_.empty()) {
        idx = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        idx = uint32_t(slots_.size());
        slots_.push_back({});
    }
    // Generations come from one counter for the whole process, so a handle kept from an
    // engine that is gone never resolves to an object of a later engine.
    static uint32_t generations = 0;
    if (++generations == 0) generations = 1;
    slots_[idx].obj = o;
    slots_[idx].gen = generations;
    slots_[idx].alive = true;
    o->ref_ = {slot_, idx, generations};
    ++structure_;
    o->seq_ = ++seq_;
}

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    auto o = std::make_unique<GameObject>(*this, name);
    GameObject* raw = o.get();
    Register(raw);
    objects_.push_back(std::move(o));
    if (parent) raw->SetParent(parent, false);
    return raw;
}

Engine::BuildScope::BuildScope(Engine& e) : e_(e) {
    ++e_.buildDepth_;
}
Engine::BuildScope::~BuildScope() {
    if (--e_.buildDepth_ > 0) return;
    // Creation calls may add components; those run at once (depth is 0 now).
    for (size_t i = 0; i < e_.pendingAwake_.size(); ++i) {
        Component* c = e_.pendingAwake_[i];
        if (c->owner_->alive_ && !c->awoken_) {
            c->awoken_ = true;
            c->Awake();
        }
    }
    e_.pendingAwake_.clear();
}

void Engine::RunAwake(Component* c) {
    c->seq_ = ++seq_;
    if (auto* d = dynamic_cast<WorldDrawable*>(c)) {
        DrawKind k = DrawKind::Other;
        if (dynamic_cast<SpriteRenderer*>(d))
            k = DrawKind::Sprite;
        else if (dynamic_cast<Label*>(d))
            k = DrawKind::Label;
        else if (dynamic_cast<LineRenderer*>(d))
            k = DrawKind::Line;
        else if (dynamic_cast<ParticleSystem*>(d))
            k = DrawKind::Particles;
        drawables_.push_back({d, k});
    }
    if (auto* ov = dynamic_cast<Overlay*>(c)) overlays_.push_back(ov);
    if (auto* l = dynamic_cast<CanvasLayer*>(c)) canvasLayers_.push_back(l);
    ++structure_;
    pendingStart_.push_back(c);
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(c);
        return;
    }
    if (!c->owner_->alive_) return;  // a dead object's components never wake
    c->awoken_ = true;
    c->Awake();
}

GameObject* Engine::Instantiate(const Template& t, Vec3 position, float rotationZ,
                                GameObject* parent) {
    BuildScope scope(*this);
    GameObject* o = t(*this);
    if (!o) return nullptr;
    const Vec3 scale = o->localScale();
    o->SetPosition(position);
    o->SetLocalEuler({0, 0, rotationZ});
    if (parent) o->SetParent(parent, true);
    o->SetLocalScale(scale);  // a copy keeps the template's own scale under any parent
    return o;
}

void Engine::Destroy(GameObject* o) {
    if (!o || !o->alive_) return;
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
        GameObject* c = stack.back();
        stack.pop_back();
        if (!c->alive_) continue;
        MarkDead(c);
        dead_.push_back(c);
        for (auto* ch : c->children_) stack.push_back(ch);
    }
}

std::vector<Overlay*> Engine::Overlays() const {
    std::vector<Overlay*> out;
    for (Overlay* ov : overlays_)
        if (ov->gameObject().alive()) out.push_back(ov);
    std::sort(out.begin(), out.end(), [](const Overlay* a, const Overlay* b) {
        const Component *ca = a, *cb = b;
        if (ca->owner_ != cb->owner_) return ca->owner_->seq_ < cb->owner_->seq_;
        return ca->seq_ < cb->seq_;
    });
    return out;
}

void Engine::MarkDead(GameObject* o) {
    o->alive_ = false;
    slots_[o->ref_.index].alive = false;
    ++structure_;
}

void Engine::DontDestroyOnLoad(GameObject* o) {
    if (o) o->root()->persistent_ = true;
}

GameObject* Engine::Find(const std::string& name) const {
    for (auto& o : objects_)
        if (o->alive_ && o->name == name) return o.get();
    return nullptr;
}

size_t Engine::ObjectCount() const {
    size_t n = 0;
    for (auto& o : objects_) n += o->alive_ ? 1 : 0;
    return n;
}

void Engine::FlushDestroyed(bool newestFirst) {
    while (!dead_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(dead_);
        // By index: a destruction call may add components to its own object (never awoken).
        for (GameObject* o : batch) {
            const size_t n = o->components_.size();
            for (size_t k = 0; k < o->components_.size(); ++k) {
                const size_t i = newestFirst ? (k < n ? n - 1 - k : k) : k;
                if (Component* c = o->components_[i].get(); c->awoken_) c->OnDestroy();
            }
        }
        for (GameObject* o : batch) {
            if (o->parent_) std::erase(o->parent_->children_, o);
            for (auto* ch : o->children_) ch->parent_ = nullptr;
            o->children_.clear();
            o->parent_ = nullptr;
        }
        std::erase_if(pendingStart_, [](Component* c) { return !c->owner_->alive_; });
        std::erase_if(pendingAwake_, [](Component* c) { return !c->owner_->alive_; });
        for (GameObject* o : batch) {
            Slot& s = slots_[o->ref_.index];
            s.obj = nullptr;
            s.gen = 0;
            s.alive = false;
            freeSlots_.push_back(o->ref_.index);
            if (mainCamera && &mainCamera->gameObject() == o) mainCamera = nullptr;
        }
        // Only this batch: objects destroyed by OnDestroy calls are freed in the next round.
        for (GameObject* o : batch) o->freeing_ = true;
        std::erase_if(updaterObjects_, [](GameObject* o) { return o->freeing_; });
        std::erase_if(drawables_, [](const Drawable& d) { return d.d->owner_->freeing_; });
        std::erase_if(canvasLayers_, [](const CanvasLayer* l) {
            return static_cast<const Component*>(l)->owner_->freeing_;
        });
        std::erase_if(overlays_, [](const Overlay* ov) {
            return static_cast<const Component*>(ov)->owner_->freeing_;
        });
        ++structure_;
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->freeing_; });
    }
}

void Engine::AddUpdater(GameObject* o) {
    // In creation order, as objects_ is, so updates keep running in the order objects were made.
    auto at = std::lower_bound(updaterObjects_.begin(), updaterObjects_.end(), o,
                               [](GameObject* a, GameObject* b) { return a->seq_ < b->seq_; });
    if (at == updaterObjects_.end() || *at != o) updaterObjects_.insert(at, o);  // may be left in
}

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void Engine::LoadScene(const std::string& name) {
    if (!scenes_.count(name)) {
        Log::Line("Scene '" + name + "' is not registered");
        return;
    }
    pendingScene_ = name;
}

void Engine::DoSceneLoad() {
    if (pendingScene_.empty()) return;
    std::string name;
    name.swap(pendingScene_);
    for (auto& o : objects_)
        if (o->alive_ && !o->parent_ && !o->persistent_) Destroy(o.get());
    FlushDestroyed();
    activeScene_ = name;
    {
        BuildScope scope(*this);
        scenes_[name](*this);
    }
    sceneLoaded.Invoke(name);
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::Step(double dt, bool render) {
    gCurrent = this;
    // Anything created from here on (posted work, input, ...) first runs next frame.
    const uint64_t frameStart = seq_;
    if (dt < 0) dt = 0;
    time.unscaledDeltaTime = dt;
    time.deltaTime = gameTimeHolds_ > 0 ? 0 : dt * time.timeScale;
    time.time += time.deltaTime;
    time.unscaledTime += dt;
    ++time.frameCount;

    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        work.swap(posted_);
    }
    for (auto& w : work) w();

    ProcessInput();

    // Before-first-frame calls for what existed when this phase began.
    std::vector<Component*> starting;
    std::vector<Component*> waiting;
    for (Component* c : pendingStart_) {
        if (c->seq_ <= frameStart && c->owner_->alive_ && c->awoken_ &&
            c->owner_->activeInHierarchy())
            starting.push_back(c);
        else
            waiting.push_back(c);
    }
    pendingStart_.swap(waiting);
    for (Component* c : starting) {
        if (!c->owner_->alive_) continue;
        c->started_ = true;
        if (c->owner_->updaters_++ == 0) AddUpdater(c->owner_);
        c->Start();
    }

    // Updates: a snapshot, so components created now first update next frame.
    std::vector<Component*> updating;
    std::erase_if(updaterObjects_, [](GameObject* o) { return o->updaters_ == 0; });
    for (GameObject* o : updaterObjects_) {
        if (!o->alive_ || !o->activeInHierarchy()) continue;
        for (auto& c : o->components_)
            if (c->started_ && !c->noUpdate_) updating.push_back(c.get());
    }
    for (Component* c : updating)
        if (c->owner_->alive_ && c->started_) {
            c->Update();
            if (c->noUpdate_) --c->owner_->updaters_;
        }

    tweens.Step(time.deltaTime, time.unscaledDeltaTime);
    FlushDestroyed();
    DoSceneLoad();
    if (!renderer_) return;
    if (!render) {
        unrenderedDt_ += dt;
        return;
    }
    RenderFrame(dt + unrenderedDt_);
    unrenderedDt_ = 0;
}

void Engine::RenderOnly() {
    gCurrent = this;
    if (renderer_) RenderFrame(0);
}

void Engine::RenderFrame(double dt) {
    if (!renderer_->DrawsFrames()) return;
    Capture& c = capture_;
    if (c.tap) {
        c.time = c.time < 0 ? 0 : c.time + dt;
        // The epsilon keeps a frame time that the sum of steps meets exactly on its frame.
        const int64_t index = int64_t(std::floor(c.time * c.rate + 1e-9));
        if (index > c.last) {
            // A failed read is not retried before the next frame time: it would cost every frame.
            c.last = index;
            if (renderer_->RenderAndReadBack(CollectDrawCommands(), clearColor, c.pixels))
                c.tap(c.pixels, index);
            return;
        }
    }
    renderer_->Render(CollectDrawCommands(), clearColor);
    // Not on the first frames, which a start waits for.
    if (!toPrepare_.empty() && time.frameCount > 2 && renderer_->PreparePicture(toPrepare_.front()))
        toPrepare_.erase(toPrepare_.begin());
}

void Engine::PreparePictures(const std::vector<PictureId>& ids) {
    for (PictureId id : ids)
        if (std::find(toPrepare_.begin(), toPrepare_.end(), id) == toPrepare_.end())
            toPrepare_.push_back(id);
}

void Engine::StartFrameCapture(double rate, FrameTap tap) {
    capture_.tap = std::move(tap);
    capture_.rate = rate > 0 ? rate : 30;
    capture_.time = -1;
    capture_.last = -1;
}

void Engine::StopFrameCapture() {
    capture_.tap = nullptr;
    capture_.pixels = {};  // a recording's buffer is large; give it back
}

void Engine::Tap(Vec2 p) {
    PushInput({InputEvent::Type::PointerDown, p});
    PushInput({InputEvent::Type::PointerUp, p});
}

Vec2 Engine::ScreenSize() const {
    return renderer_ ? renderer_->CanvasSize() : Vec2{1080, 1920};
}

void Engine::SetSortingLayers(const std::vector<std::string>& order) {
    layers_ = order;
}

int Engine::SortingLayerOrder(const std::string& layer) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i] == layer) return int(i);
    return 0;
}

}  // namespace eng
