#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Math.h"

namespace eng {

class Engine;
class GameObject;
class Component;

namespace detail {
uint32_t NewComponentTypeKey();
// One small number per component type asked for, so a look-up compares numbers, not names.
template <class T>
uint32_t ComponentTypeKey() {
    static const uint32_t key = NewComponentTypeKey();
    return key;
}
}  // namespace detail

// Weak handle to an object: engine + index + generation. It resolves in its own
// engine, whichever engine is current, and to null once the object is destroyed
// (marked dead), even before its memory is freed, or once its engine is gone.
struct ObjectRef {
    uint32_t engine = 0;
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 = none
    bool IsNone() const { return gen == 0; }
    GameObject* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(ObjectRef a, ObjectRef b) = default;
};

class Component {
  public:
    virtual ~Component() = default;
    // Creation: after the whole tree being built has its components.
    virtual void Awake() {}
    // Before the first frame update.
    virtual void Start() {}
    // Reached only by a component without an Update of its own: the engine stops calling it.
    virtual void Update() { noUpdate_ = true; }
    // When the object is freed at the end of the frame.
    virtual void OnDestroy() {}

    GameObject& gameObject() const { return *owner_; }
    bool started() const { return started_; }

  private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool noUpdate_ = false;
    uint64_t seq_ = 0;
};

// Weak handle to a component; null once its object is destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(T* c);  // NOLINT: implicit from a pointer is convenient in game code
    T* Get() const;
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectRef object() const { return obj_; }
    friend bool operator==(const Ref& a, const Ref& b) {
        return a.obj_ == b.obj_ && a.ptr_ == b.ptr_;
    }

  private:
    ObjectRef obj_;
    T* ptr_ = nullptr;
};

class GameObject {
  public:
    GameObject(Engine& e, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;

    Engine& engine() const { return engine_; }
    ObjectRef ref() const { return ref_; }
    bool alive() const { return alive_; }
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool a) { active_ = a; }

    // Transform. Rotation is Euler degrees; z is the screen axis (CCW+).
    Vec3 localPosition() const { return localPos_; }
    void SetLocalPosition(Vec3 p) { localPos_ = p; }
    Vec3 localEuler() const { return localEuler_; }
    void SetLocalEuler(Vec3 e) { localEuler_ = e; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    Vec3 position() const;  // world
    void SetPosition(Vec3 world);
    float rotationZ() const;  // world, degrees
    Vec3 euler() const;       // world (x, y local only; z composed)
    void SetEuler(Vec3 world);
    Vec3 lossyScale() const;
    // Local point to world.
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    void SetParent(GameObject* p, bool keepWorld = true);
    // Moves this object to place i among its parent's children (clamped); earlier children
    // draw first, behind later ones. A root keeps its place.
    void SetSiblingIndex(size_t i);
    size_t SiblingIndex() const;
    GameObject* root();

    // Direct child by name, or null; children by tag, in child order.
    GameObject* FindChild(const std::string& childName) const;
    GameObject* FindDescendant(const std::string& childName) const;
    std::vector<GameObject*> ChildrenWithTag(const std::string& t) const;

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    // The first component, in attachment order, that is a T (or derives from one).
    template <class T>
    T* GetComponent() const {
        const uint32_t key = detail::ComponentTypeKey<T>();
        for (const Found& f : found_)
            if (f.key == key) return static_cast<T*>(f.hit);
        T* hit = nullptr;
        for (auto& c : components_)
            if ((hit = dynamic_cast<T*>(c.get()))) break;
        found_.push_back({key, const_cast<void*>(static_cast<const void*>(hit))});
        return hit;
    }
    template <class T>
    T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (ch->alive())
                if (auto* t = ch->GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Engine;
    void Attach(std::unique_ptr<Component> c);

    Engine& engine_;
    ObjectRef ref_;
    bool alive_ = true;
    bool active_ = true;
    bool persistent_ = false;
    bool freeing_ = false;
    uint64_t seq_ = 0;
    int updaters_ = 0;  // started components that may have an Update of their own
    Vec3 localPos_{};
    Vec3 localEuler_{};
    Vec3 localScale_{1, 1, 1};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // Answers of GetComponent, misses too; components are only ever added, so a hit stays
    // right and only misses go stale when one is attached.
    struct Found {
        uint32_t key;
        void* hit;  // null for a miss
    };
    mutable std::vector<Found> found_;
};

template <class T>
Ref<T>::Ref(T* c) : ptr_(c) {
    if (c) obj_ = static_cast<const Component*>(c)->gameObject().ref();
}
template <class T>
T* Ref<T>::Get() const {
    return obj_.Get() ? ptr_ : nullptr;
}

// A template builds an object tree; copying it calls it.
using Template = std::function<GameObject*(Engine&)>;

}  // namespace eng
