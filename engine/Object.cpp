/*
 * Keeps a tree of objects with local transforms and works out world values by walking the parent
 * links on each call; no world transform is cached. Setters that take world values convert them
 * through the parent, so the result depends on the parent's state at that moment. SetParent
 * changes the parent link and both child lists together, while handles, destruction and Awake go
 * through the Engine.
 */
#include "engine/Object.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/Engine.h"

namespace eng {

uint32_t detail::NewComponentTypeKey() {
    static std::atomic<uint32_t> next{0};
    return next++;
}

GameObject* ObjectRef::Get() const {
    if (gen == 0) return nullptr;
    const Engine* e = Engine::Live(engine);
    return e ? e->Resolve(*this) : nullptr;
}

GameObject::GameObject(Engine& e, std::string n) : name(std::move(n)), engine_(e) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

namespace {
Vec3 RotateZ(Vec3 v, float deg) {
    if (deg == 0) return v;  // most objects never turn: spare them the sine and cosine
    const float r = deg * kDeg2Rad, c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

// Scale, then rotate, then move, then the parent does the same. With scale 2, a turn of 90 degrees
// and position (10, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), (0, 2, 0) and (10, 2, 0).
Vec3 GameObject::TransformPoint(Vec3 p) const {
    Vec3 v{p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
    v = RotateZ(v, localEuler_.z) + localPos_;
    return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes TransformPoint in reverse, outermost ancestor first. An axis scaled to 0 has no inverse
// and gives 0.
Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
    Vec3 v = parent_ ? parent_->InverseTransformPoint(world) : world;
    v = RotateZ(v - localPos_, -localEuler_.z);
    auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    return {div(v.x, localScale_.x), div(v.y, localScale_.y), div(v.z, localScale_.z)};
}

Vec3 GameObject::position() const {
    return parent_ ? parent_->TransformPoint(localPos_) : localPos_;
}

void GameObject::SetPosition(Vec3 world) {
    localPos_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

float GameObject::rotationZ() const {
    return localEuler_.z + (parent_ ? parent_->rotationZ() : 0.f);
}

Vec3 GameObject::euler() const {
    return {localEuler_.x, localEuler_.y, rotationZ()};
}

void GameObject::SetEuler(Vec3 world) {
    localEuler_ = {world.x, world.y, world.z - (parent_ ? parent_->rotationZ() : 0.f)};
}

Vec3 GameObject::lossyScale() const {
    Vec3 s = localScale_;
    if (parent_) {
        Vec3 p = parent_->lossyScale();
        s = {s.x * p.x, s.y * p.y, s.z * p.z};
    }
    return s;
}

void GameObject::SetParent(GameObject* p, bool keepWorld) {
    if (p == parent_) return;
    for (GameObject* q = p; q; q = q->parent_)
        if (q == this) return;  // would make a cycle
    // World values are read before the links change, as they depend on the old parent.
    const Vec3 wp = position();
    const float wr = rotationZ();
    const Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = p;
    if (p) p->children_.push_back(this);
    ++engine_.structure_;
    if (p && !p->alive_) engine_.Destroy(this);  // a dead tree takes what joins it
    if (keepWorld) {
        SetPosition(wp);
        localEuler_.z = wr - (p ? p->rotationZ() : 0.f);
        const Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
        // Local scale is world over parent: 2 under a parent of 4 becomes 0.5. Where the parent's
        // axis is 0, the world value is kept as the local one.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
}

void GameObject::SetSiblingIndex(size_t i) {
    if (!parent_) return;  // roots keep the order they were made in
    auto& list = parent_->children_;
    std::erase(list, this);
    // i is clamped to the list without this object: in A, B, C, moving A to 2 or more gives B, C,
    // A.
    list.insert(list.begin() + std::ptrdiff_t(std::min(i, list.size())), this);
}

size_t GameObject::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& list = parent_->children_;
    return size_t(std::find(list.begin(), list.end(), this) - list.begin());
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

GameObject* GameObject::FindChild(const std::string& n) const {
    for (auto* c : children_)
        if (c->alive_ && c->name == n) return c;
    return nullptr;
}

// Depth first: a match deep under the first child wins over a later direct child, and a dead child
// hides everything below it.
GameObject* GameObject::FindDescendant(const std::string& n) const {
    for (auto* c : children_) {
        if (!c->alive_) continue;
        if (c->name == n) return c;
        if (auto* d = c->FindDescendant(n)) return d;
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::ChildrenWithTag(const std::string& t) const {
    std::vector<GameObject*> out;
    for (auto* c : children_)
        if (c->alive_ && c->tag == t) out.push_back(c);
    return out;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    // Misses must go before Awake runs, or a GetComponent there could still answer null for the
    // component just attached.
    std::erase_if(found_, [](const Found& f) { return f.hit == nullptr; });
    engine_.RunAwake(raw);
}

}  // namespace eng
