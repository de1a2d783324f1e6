// Drawing order and pointer routing: what the player sees and presses.
#include <algorithm>
#include <cmath>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Overlay.h"

namespace eng {

namespace {

// World to canvas: canvas = world * scale + offset, per axis.
struct WorldView {
    Vec2 scale, offset;
    Vec2 ToScreen(Vec3 w) const { return {w.x * scale.x + offset.x, w.y * scale.y + offset.y}; }
};

// With a camera, the offset is the canvas point where the world's origin lands, so one scale and
// offset cover both kinds of camera view. Without one, the canvas shows 10 world units of height
// around the origin: 720 pixels high gives 72 pixels per unit.
WorldView ViewOf(const Engine& e) {
    if (const Camera* cam = e.mainCamera) {
        const Vec2 o = cam->WorldToScreen({});
        return {cam->PixelsPerUnitXY(), o};
    }
    const Vec2 s = e.ScreenSize();
    return {{s.y / 10, s.y / 10}, {s.x / 2, s.y / 2}};
}

struct WidgetItem {
    GameObject* o;
    std::optional<ClipRect> clip;
};

// No value in a means unclipped, so b stands alone. Rectangles that do not overlap give a result
// whose min lies beyond its max, and further intersections keep it so; CollectDrawCommands tests
// for that and skips the widget.
std::optional<ClipRect> Intersect(const std::optional<ClipRect>& a, const ClipRect& b) {
    if (!a) return b;
    return ClipRect{{std::max(a->min.x, b.min.x), std::max(a->min.y, b.min.y)},
                    {std::min(a->max.x, b.max.x), std::min(a->max.y, b.max.y)}};
}

// Walks parents before children, so children are drawn over their parent, and an inactive object
// hides its whole subtree. The clip is passed by value: a mask narrows it for its descendants, but
// not for its siblings nor for its own widget, which was pushed before with the outer clip.
void CollectWidgets(GameObject* o, std::vector<WidgetItem>& out, std::optional<ClipRect> clip) {
    if (!o->alive() || !o->activeSelf()) return;
    auto* w = o->GetComponent<Widget>();
    if (w) out.push_back({o, clip});
    if (const auto* mask = o->GetComponent<RectMask>(); mask && w) {
        const Vec3 c = o->position(), sc = o->lossyScale();
        // The inset is in the widget's unscaled units: a width of 100, an inset of 10 and a scale
        // of 2 give a half-width of (50 - 10) * 2 = 80. An inset larger than the half-size stops
        // at 0, an empty clip, instead of turning the rectangle inside out; fabs does the same for
        // mirrored objects.
        const float hx = std::max(w->size.x / 2 - mask->inset.x, 0.f) * std::fabs(sc.x);
        const float hy = std::max(w->size.y / 2 - mask->inset.y, 0.f) * std::fabs(sc.y);
        clip = Intersect(clip, {{c.x - hx, c.y - hy}, {c.x + hx, c.y + hy}});
    }
    for (auto* c : o->children()) CollectWidgets(c, out, clip);
}

void CollectWidgets(GameObject* o, std::vector<GameObject*>& out) {
    std::vector<WidgetItem> items;
    CollectWidgets(o, items, std::nullopt);
    for (auto& it : items) out.push_back(it.o);
}

std::vector<Overlay*> ActiveOverlays(const Engine& e) {
    std::vector<Overlay*> out = e.Overlays();
    std::erase_if(out, [](Overlay* o) { return !o->gameObject().activeInHierarchy(); });
    return out;
}

// Looks at inactive objects too, so the root list cached in WidgetRoots does not depend on what is
// switched on; CollectWidgets checks that on each walk.
bool HoldsWidget(const GameObject* o) {
    if (o->GetComponent<Widget>()) return true;
    for (const GameObject* c : o->children())
        if (HoldsWidget(c)) return true;
    return false;
}

int LayerOrder(const GameObject* root) {
    const auto* l = root->GetComponent<CanvasLayer>();
    return l ? l->order : 0;
}

// A walk over many objects waits on memory for each one; asking early for the ones a few
// places on lets those loads overlap. `near` may read what `far` fetched.
template <class T, class Far, class Near>
inline void Ahead(const std::vector<T>& v, size_t i, Far far, Near near) {
    // Sixteen places ahead only the entry is read, to fetch what it points to. Eight places ahead
    // near may follow that pointer, as the load has had eight rounds to arrive.
    if (i + 16 < v.size()) __builtin_prefetch(far(v[i + 16]));
    if (i + 8 < v.size()) __builtin_prefetch(near(v[i + 8]));
}

Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}
Color Mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace

// Rebuilds the list only when structure_ or the order of some canvas layer differs from what was
// recorded at the last build. The orders are compared one by one because they can be changed
// without touching structure_. The reference returned is to the cache itself, which a later call
// may refill.
const std::vector<GameObject*>& Engine::WidgetRoots() const {
    bool current = rootsAt_ == structure_ && layerOrdersAt_.size() == canvasLayers_.size();
    for (size_t i = 0; current && i < canvasLayers_.size(); ++i)
        current = canvasLayers_[i]->order == layerOrdersAt_[i];
    if (current) return widgetRoots_;
    rootsAt_ = structure_;
    layerOrdersAt_.clear();
    for (const CanvasLayer* l : canvasLayers_) layerOrdersAt_.push_back(l->order);
    struct RootKey {
        GameObject* root;
        int order;
        uint64_t seq;
    };
    std::vector<RootKey> roots;
    for (auto& o : objects_)
        if (o->alive_ && !o->parent_ && HoldsWidget(o.get()))
            roots.push_back({o.get(), LayerOrder(o.get()), o->seq_});
    // Lower orders come first and so are drawn behind. A root without a CanvasLayer counts as
    // order 0, so a layer at -1 lies behind it and one at 1 in front; seq_ settles ties.
    std::stable_sort(roots.begin(), roots.end(), [](const RootKey& a, const RootKey& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    widgetRoots_.clear();
    for (const RootKey& k : roots) widgetRoots_.push_back(k.root);
    return widgetRoots_;
}

// The first camera to wake becomes the main one, and later ones leave it in place.
void Camera::Awake() {
    if (!gameObject().engine().mainCamera) gameObject().engine().mainCamera = this;
}
void Camera::OnDestroy() {
    // Only the main camera clears the pointer. No other camera is promoted here, so ViewOf uses
    // its plain view until another one wakes.
    if (gameObject().engine().mainCamera == this) gameObject().engine().mainCamera = nullptr;
}
// Returns null when the size-based view should be used. Only zero or non-finite extents are
// refused: left 5 with right -5 passes, and its negative scale mirrors the axis.
const OrthoProjection* Camera::UsableProjection() const {
    if (!projection) return nullptr;
    const OrthoProjection& p = *projection;
    const float w = p.right - p.left, h = p.top - p.bottom;
    // An empty or broken area would send every point to infinity; the plain view stands.
    if (!std::isfinite(w) || !std::isfinite(h) || w == 0 || h == 0) return nullptr;
    return &p;
}
float Camera::PixelsPerUnit() const {
    return PixelsPerUnitXY().y;
}
Vec2 Camera::PixelsPerUnitXY() const {
    const Vec2 s = gameObject().engine().ScreenSize();
    if (const OrthoProjection* p = UsableProjection())
        return {s.x / (p->right - p->left), s.y / (p->top - p->bottom)};
    // orthographicSize is half the visible height: 5 on a canvas 720 high gives 720 / 10 = 72
    // pixels per unit on both axes. The floor keeps a zero or negative size from dividing by zero
    // or flipping the view.
    const float ppu = s.y / (2 * std::max(orthographicSize, 1e-4f));
    return {ppu, ppu};
}
// A projection puts its left and bottom edges at canvas 0, while the plain view puts the camera's
// position at the centre. At 72 pixels per unit on a 1280 by 720 canvas, with the camera at the
// origin, world (1, 2) lands on (712, 504).
Vec2 Camera::WorldToScreen(Vec3 w) const {
    const Vec3 c = gameObject().position();
    const Vec2 s = gameObject().engine().ScreenSize();
    const Vec2 k = PixelsPerUnitXY();
    if (const OrthoProjection* p = UsableProjection())
        return {(w.x - c.x - p->left) * k.x, (w.y - c.y - p->bottom) * k.y};
    return {(w.x - c.x) * k.x + s.x / 2, (w.y - c.y) * k.y + s.y / 2};
}
// The exact inverse of WorldToScreen, branch for branch, so a change to one must be made in the
// other. Depth cannot be recovered, so z is 0.
Vec3 Camera::ScreenToWorld(Vec2 q) const {
    const Vec3 c = gameObject().position();
    const Vec2 s = gameObject().engine().ScreenSize();
    const Vec2 k = PixelsPerUnitXY();
    if (const OrthoProjection* p = UsableProjection())
        return {q.x / k.x + p->left + c.x, q.y / k.y + p->bottom + c.y, 0};
    return {(q.x - s.x / 2) / k.x + c.x, (q.y - s.y / 2) / k.y + c.y, 0};
}

// Tests an upright box centred on the object, whatever its rotation; points on the edge count as
// inside.
bool Widget::Contains(Vec2 p) const {
    Vec3 c = gameObject().position();
    Vec3 sc = gameObject().lossyScale();
    return std::fabs(p.x - c.x) <= size.x * std::fabs(sc.x) / 2 &&
           std::fabs(p.y - c.y) <= size.y * std::fabs(sc.y) / 2;
}

// Multiplies the alpha of each group from the object up to its root: 0.5 inside 0.5 gives 0.25.
// Without groups it is 1.
float Widget::EffectiveAlpha() const {
    float a = 1;
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>()) a *= g->alpha;
    return a;
}

// True as soon as one group on the way up has blocksInput off. InputWidgets then leaves the widget
// out, so the pointer reaches whatever lies behind it.
bool Widget::BlockedFromInput() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>())
            if (!g->blocksInput) return true;
    return false;
}

// Unlike BlockedFromInput, this does not let the pointer through: a widget in a group that is not
// interactable still catches the press, but ProcessInput does not act on the release.
bool Widget::Interactable() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>())
            if (!g->interactable) return false;
    return true;
}

// Commands are painted in list order: world drawables, then widgets, the focus mark and the
// overlays on top. The returned list is a member that the next call clears and refills, so it must
// not be kept across frames.
const std::vector<DrawCmd>& Engine::CollectDrawCommands() {
    std::vector<DrawCmd>& out = drawCmds_;
    out.clear();
    const WorldView v = ViewOf(*this);

    std::vector<DrawItem>& collected = drawItemsScratch_;
    collected.clear();
    for (size_t i = 0; i < drawables_.size(); ++i) {
        Ahead(
            drawables_, i, [](const Drawable& a) { return a.d; },
            [](const Drawable& a) { return a.d->owner_; });
        const Drawable& it = drawables_[i];
        const GameObject* o = it.d->owner_;
        // Objects with a Widget are left to the widget pass below, which works in canvas units;
        // taking them here as well would draw their labels twice.
        if (!o->alive_ || o->GetComponent<Widget>() || !o->activeInHierarchy()) continue;
        collected.push_back(
            {SortingLayerOrder(it.d->sortingLayer), it.d->orderInLayer, it.d->seq_, it.d, it.kind});
    }
    // Most frames draw what the last one drew, in the same order: no sort then.
    if (collected != drawItems_) {
        // drawItems_ keeps the order of collection, since that is what the next frame is compared
        // with; the sorted order needs its own copy. Swapping hands the old storage back to the
        // scratch list.
        drawItems_.swap(collected);
        drawItemsSorted_ = drawItems_;
        std::stable_sort(drawItemsSorted_.begin(), drawItemsSorted_.end(),
                         [](const DrawItem& a, const DrawItem& b) {
                             if (a.layer != b.layer) return a.layer < b.layer;
                             if (a.order != b.order) return a.order < b.order;
                             return a.seq < b.seq;
                         });
    }

    for (size_t i = 0; i < drawItemsSorted_.size(); ++i) {
        Ahead(
            drawItemsSorted_, i, [](const DrawItem& a) { return a.d; },
            [](const DrawItem& a) { return a.d->owner_; });
        const DrawItem& it = drawItemsSorted_[i];
        GameObject& o = it.d->gameObject();
        const Vec3 sc = o.lossyScale();
        if (it.kind == DrawKind::Sprite) {
            auto* s = static_cast<SpriteRenderer*>(it.d);
            const Color c = Mul(s->sprite.color, s->tint);
            if (c.a <= 0) continue;
            out.push_back(QuadCmd{s->sprite.picture,
                                  v.ToScreen(o.position()),
                                  {s->size.x * sc.x * v.scale.x, s->size.y * sc.y * v.scale.y},
                                  o.rotationZ(),
                                  c,
                                  1,
                                  std::nullopt});
        } else if (it.kind == DrawKind::Label) {
            auto* l = static_cast<Label*>(it.d);
            if (l->text.empty() || l->color.a <= 0) continue;
            TextCmd t;
            t.text = l->text;
            t.pos = v.ToScreen(o.position());
            // Type follows the height; a stretched view stretches it along x.
            t.sizePx = l->size * v.scale.y;
            t.color = l->color;
            t.align = l->align;
            t.rotationDeg = o.rotationZ();
            // sizePx already holds the vertical view scale, so x carries only the ratio: a view
            // scale of 144 by 72 makes the text twice as wide, and an even one adds nothing.
            t.scale = {sc.x * v.scale.x / v.scale.y, sc.y};
            t.bold = l->bold;
            out.push_back(std::move(t));
        } else if (it.kind == DrawKind::Line) {
            auto* line = static_cast<LineRenderer*>(it.d);
            if (line->points.size() < 2) continue;
            PolylineCmd p;
            // The points are taken as world positions, so the object's own position, scale and
            // rotation do not move the line.
            for (Vec3 q : line->points) p.points.push_back(v.ToScreen(q));
            p.width = line->width * v.scale.y;
            p.color = line->color;
            out.push_back(std::move(p));
        } else if (it.kind == DrawKind::Particles) {
            auto* ps = static_cast<ParticleSystem*>(it.d);
            for (auto& pt : ps->particles()) {
                // Runs from 0 at birth to 1 at the end of the lifetime and drives both colour and
                // size: at age 1 of a lifetime of 2, k is 0.5 and a size of 0.2 is drawn as 0.15.
                // The floor avoids dividing by a zero lifetime.
                float k = std::min(pt.age / std::max(ps->lifetime, 1e-4f), 1.f);
                Color c = Color::Lerp(ps->startColor, ps->endColor, k);
                const float sz = ps->particleSize * (1 - 0.5f * k);
                out.push_back(QuadCmd{ps->picture,
                                      v.ToScreen(pt.pos),
                                      {sz * v.scale.x, sz * v.scale.y},
                                      0,
                                      c,
                                      1,
                                      std::nullopt});
            }
        }
    }

    std::vector<WidgetItem> widgets;
    for (GameObject* r : WidgetRoots()) CollectWidgets(r, widgets, std::nullopt);
    for (const auto& [o, clip] : widgets) {
        if (!o->activeInHierarchy()) continue;
        // Catches masks shrunk to nothing as well as nested masks that do not overlap.
        if (clip && (clip->max.x <= clip->min.x || clip->max.y <= clip->min.y)) continue;
        auto* w = o->GetComponent<Widget>();
        const float alpha = w->EffectiveAlpha();
        if (alpha <= 0) continue;
        // Widget positions are canvas coordinates already, so the camera's view is not applied to
        // them.
        const Vec3 p = o->position();
        const Vec3 sc = o->lossyScale();
        const Vec2 size{w->size.x * sc.x, w->size.y * sc.y};
        if (auto* img = o->GetComponent<Image>())
            if (const Color c = Mul(img->sprite.color, img->tint); c.a > 0)
                out.push_back(QuadCmd{img->sprite.picture,
                                      {p.x, p.y},
                                      size,
                                      o->rotationZ(),
                                      WithAlpha(c, alpha),
                                      img->fill,
                                      clip});
        // Comes after the image, so a label on the same object is drawn over it. The continue
        // below skips only the text; the image has been added by then.
        if (auto* l = o->GetComponent<Label>()) {
            if (l->text.empty() || l->color.a <= 0) continue;
            TextCmd t;
            t.text = l->text;
            t.pos = {p.x, p.y};
            // Moves the anchor from the widget's centre to the edge the text is aligned to: a
            // width of 200 centred at x 300 starts left-aligned text at 200.
            if (l->align == TextAlign::Left) t.pos.x -= size.x / 2;
            if (l->align == TextAlign::Right) t.pos.x += size.x / 2;
            t.sizePx = l->size;
            t.color = WithAlpha(l->color, alpha);
            t.align = l->align;
            t.rotationDeg = o->rotationZ();
            t.scale = {sc.x, sc.y};
            t.bold = l->bold;
            t.clip = clip;
            out.push_back(std::move(t));
        }
    }
    DrawFocus(out);
    for (Overlay* ov : ActiveOverlays(*this)) ov->Draw(out);
    return out;
}

// A plain label or image without raycastTarget is left out, so a press on a button's caption goes
// through to the button behind it.
std::vector<GameObject*> Engine::InputWidgets() const {
    std::vector<GameObject*> widgets, out;
    for (GameObject* r : WidgetRoots()) CollectWidgets(r, widgets);
    // Front-most first: the reverse of the drawing order.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        GameObject* o = *it;
        if (!o->activeInHierarchy()) continue;
        auto* w = o->GetComponent<Widget>();
        const bool takes =
            w->raycastTarget || o->GetComponent<Button>() || o->GetComponent<Toggle>();
        if (takes && !w->BlockedFromInput()) out.push_back(o);
    }
    return out;
}

// The list runs from front to back, so the first hit is the one the player sees on top. It is
// built anew on each call, which takes in what earlier handlers changed.
GameObject* Engine::WidgetAt(Vec2 p) const {
    for (GameObject* o : InputWidgets())
        if (o->GetComponent<Widget>()->Contains(p)) return o;
    return nullptr;
}

void Engine::ProcessInput() {
    std::vector<InputEvent> events;
    if (renderer_) renderer_->PollEvents(events);
    // Events queued in input_ follow those from the back end. The queue is emptied before any
    // handler runs, so what a handler queues waits for the next call.
    events.insert(events.end(), input_.begin(), input_.end());
    input_.clear();
    if (inputFilter) std::erase_if(events, [&](const InputEvent& ev) { return inputFilter(ev); });
    // Must stay above the early return, as it has to run on calls that bring no events too.
    ReleaseKeyPress();
    if (events.empty()) return;

    // The last match in objects_ wins, not the nearest one. A key has no position, so with keyFire
    // the point is ignored and only takesKeyFire decides.
    auto worldTargetAt = [&](Vec3 wp, bool keyFire) -> WorldPointerTarget* {
        WorldPointerTarget* best = nullptr;
        for (auto& o : objects_) {
            if (!o->alive_ || !o->activeInHierarchy()) continue;
            auto* t = o->GetComponent<WorldPointerTarget>();
            if (!t || !t->started()) continue;
            if (keyFire) {
                if (t->takesKeyFire) best = t;
                continue;
            }
            Vec3 d = o->position() - wp;
            // Distance is measured in the plane, so an object's depth does not shrink its touch
            // radius.
            d.z = 0;
            if (t->fullScreen || d.Length() <= t->radius) best = t;
        }
        return best;
    };
    // Undoes WorldView::ToScreen: with a scale of 72 and an offset of (640, 360), the point (712,
    // 504) becomes (1, 2).
    auto toWorld = [&](Vec2 p) {
        const WorldView v = ViewOf(*this);
        return Vec3{(p.x - v.offset.x) / v.scale.x, (p.y - v.offset.y) / v.scale.y, 0};
    };

    // blocked and modalUp are settled once here and hold for the whole batch of events.
    const auto overlays = ActiveOverlays(*this);
    const bool blocked =
        std::any_of(overlays.begin(), overlays.end(), [](Overlay* o) { return o->blocksInput; });
    bool modalUp = false;
    for (auto& o : objects_)
        if (o->alive_ && !o->parent_ && o->activeSelf())
            if (auto* l = o->GetComponent<CanvasLayer>(); l && l->modal) modalUp = true;

    for (const InputEvent& ev : events) {
        if (blocked &&
            (ev.type == InputEvent::Type::PointerDown || ev.type == InputEvent::Type::PointerUp ||
             ev.type == InputEvent::Type::KeyFire || ev.type == InputEvent::Type::KeyBack ||
             ev.type == InputEvent::Type::Navigate)) {
            // Drops the press under way, so that a release arriving after the overlay has gone
            // does not click what was pressed before it. Moves, pause, focus changes and quit
            // still pass.
            if (GameObject* prev = press_.widget.Get())
                if (auto* b = prev->GetComponent<Button>()) b->pressed = false;
            press_ = {};
            continue;
        }
        switch (ev.type) {
            case InputEvent::Type::PointerDown: {
                inputDevice_ = InputDevice::Pointer;
                focus_.shown = false;
                // A second press may come without a release between, so the earlier button must
                // lose its pressed look here.
                if (GameObject* prev = press_.widget.Get())
                    if (auto* b = prev->GetComponent<Button>()) b->pressed = false;
                press_.widget = {};
                press_.world = false;
                if (GameObject* w = WidgetAt(ev.pos)) {
                    // Kept as a ref, not a pointer, since the widget may be destroyed before the
                    // release; PointerUp looks it up again and tests the result.
                    press_.widget = w->ref();
                    if (auto* b = w->GetComponent<Button>())
                        b->pressed = b->interactable && w->GetComponent<Widget>()->Interactable();
                    w->GetComponent<Widget>()->onPointerDown.Invoke(ev.pos);
                    // Leaves press_.world false, so a press caught by a widget does not also reach
                    // the world.
                    break;
                }
                if (auto* t = worldTargetAt(toWorld(ev.pos), false)) {
                    press_.world = true;
                    t->onPointerDown.Invoke(toWorld(ev.pos));
                }
                break;
            }
            case InputEvent::Type::PointerUp: {
                // The press is copied out and cleared before any callback runs, so a click handler
                // already finds it finished.
                GameObject* pressed = press_.widget.Get();
                const bool world = press_.world;
                press_.widget = {};
                press_.world = false;
                if (pressed) {
                    auto* w = pressed->GetComponent<Widget>();
                    if (auto* b = pressed->GetComponent<Button>()) b->pressed = false;
                    // A click needs press and release on the same front-most widget; sliding off,
                    // or something opening on top, cancels it.
                    if (WidgetAt(ev.pos) != pressed || !w->Interactable()) break;
                    // Button comes before Toggle: on an object with both, even a disabled button
                    // keeps the toggle from changing.
                    if (auto* b = pressed->GetComponent<Button>()) {
                        if (b->interactable) b->onClick.Invoke();
                    } else if (auto* tg = pressed->GetComponent<Toggle>()) {
                        if (tg->interactable) tg->Set(!tg->isOn);
                    }
                } else if (world) {
                    // The target is looked up afresh at the point of release, so the tap may go to
                    // another target than the one pressed.
                    if (auto* t = worldTargetAt(toWorld(ev.pos), false))
                        t->onTap.Invoke(toWorld(ev.pos));
                }
                break;
            }
            case InputEvent::Type::PointerMove:
                HandlePointerMove(ev.pos);
                break;
            case InputEvent::Type::Navigate:
                HandleNavigate(ev);
                NoteKey(ev.device);
                break;
            case InputEvent::Type::KeyFire:
                // A screen with buttons to focus takes the key; the round has none, so there
                // it fires as it always did.
                if (WorldPointerTarget* t = modalUp ? nullptr : worldTargetAt({}, true);
                    !HandleFocusFire(t != nullptr) && t) {
                    // A key has no place of its own, so the target's position stands in. Press and
                    // tap follow at once, with no release to wait for.
                    const Vec3 at = t->gameObject().position();
                    t->onPointerDown.Invoke(at);
                    t->onTap.Invoke(at);
                }
                NoteKey(ev.device);
                break;
            case InputEvent::Type::KeyBack:
                // HandleBack gets the key first; a pause is asked for only if it did not use the
                // key and no modal layer is up.
                if (!HandleBack() && !modalUp) pauseRequested.Invoke();
                NoteKey(ev.device);
                break;
            case InputEvent::Type::KeyPause:
                if (!modalUp) pauseRequested.Invoke();
                NoteKey(ev.device);
                break;
            case InputEvent::Type::ToggleFullscreen:
                break;  // the back end switched already
            case InputEvent::Type::FocusLost:
                focusChanged.Invoke(false);
                break;
            case InputEvent::Type::FocusGained:
                focusChanged.Invoke(true);
                break;
            case InputEvent::Type::GamepadRemoved:
                gamepadRemoved.Invoke();
                break;
            case InputEvent::Type::Quit:
                // Only sets the flag: the rest of the batch is still handled, and the run loops
                // stop when they next test it.
                quitRequested = true;
                break;
        }
    }
}

}  // namespace eng
