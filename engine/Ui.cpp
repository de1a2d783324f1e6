// Drawing order and pointer routing: what the player sees and presses.
#include <algorithm>
#include <cmath>

#include "engine/Components.h"
#include "engine/Engine.h"

namespace eng {

namespace {

struct WorldView {
    Vec2 canvas;
    Vec3 camPos;
    float ppu;
    Vec2 ToScreen(Vec3 w) const {
        return {(w.x - camPos.x) * ppu + canvas.x / 2, (w.y - camPos.y) * ppu + canvas.y / 2};
    }
};

WorldView ViewOf(const Engine& e) {
    WorldView v{e.ScreenSize(), {}, 0};
    if (e.mainCamera) {
        v.camPos = e.mainCamera->gameObject().position();
        v.ppu = e.mainCamera->PixelsPerUnit();
    } else {
        v.ppu = v.canvas.y / 10;
    }
    return v;
}

void CollectWidgets(GameObject* o, std::vector<GameObject*>& out) {
    if (!o->alive() || !o->activeSelf()) return;
    if (o->GetComponent<Widget>()) out.push_back(o);
    for (auto* c : o->children()) CollectWidgets(c, out);
}

int LayerOrder(const GameObject* root) {
    const auto* l = root->GetComponent<CanvasLayer>();
    return l ? l->order : 0;
}

Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}
Color Mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace

void Engine::SortRoots(std::vector<GameObject*>& roots) {
    std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
        const int la = LayerOrder(a), lb = LayerOrder(b);
        if (la != lb) return la < lb;
        return a->seq_ < b->seq_;
    });
}

void Camera::Awake() {
    if (!gameObject().engine().mainCamera) gameObject().engine().mainCamera = this;
}
void Camera::OnDestroy() {
    if (gameObject().engine().mainCamera == this) gameObject().engine().mainCamera = nullptr;
}
float Camera::PixelsPerUnit() const {
    return gameObject().engine().ScreenSize().y / (2 * std::max(orthographicSize, 1e-4f));
}
Vec2 Camera::WorldToScreen(Vec3 w) const {
    Vec3 c = gameObject().position();
    Vec2 s = gameObject().engine().ScreenSize();
    float ppu = PixelsPerUnit();
    return {(w.x - c.x) * ppu + s.x / 2, (w.y - c.y) * ppu + s.y / 2};
}
Vec3 Camera::ScreenToWorld(Vec2 p) const {
    Vec3 c = gameObject().position();
    Vec2 s = gameObject().engine().ScreenSize();
    float ppu = PixelsPerUnit();
    return {(p.x - s.x / 2) / ppu + c.x, (p.y - s.y / 2) / ppu + c.y, 0};
}

bool Widget::Contains(Vec2 p) const {
    Vec3 c = gameObject().position();
    Vec3 sc = gameObject().lossyScale();
    return std::fabs(p.x - c.x) <= size.x * std::fabs(sc.x) / 2 &&
           std::fabs(p.y - c.y) <= size.y * std::fabs(sc.y) / 2;
}

float Widget::EffectiveAlpha() const {
    float a = 1;
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>()) a *= g->alpha;
    return a;
}

bool Widget::BlockedFromInput() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>())
            if (!g->blocksInput) return true;
    return false;
}

bool Widget::Interactable() const {
    for (GameObject* o = &gameObject(); o; o = o->parent())
        if (auto* g = o->GetComponent<WidgetGroup>())
            if (!g->interactable) return false;
    return true;
}

std::vector<DrawCmd> Engine::CollectDrawCommands() {
    std::vector<DrawCmd> out;
    const WorldView v = ViewOf(*this);

    struct Item {
        int layer, order;
        uint64_t seq;
        WorldDrawable* d;
    };
    std::vector<Item> items;
    std::vector<GameObject*> roots;
    for (auto& o : objects_) {
        if (!o->alive_) continue;
        if (!o->parent_) roots.push_back(o.get());
        if (o->GetComponent<Widget>() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components_)
            if (auto* d = dynamic_cast<WorldDrawable*>(c.get()))
                items.push_back({SortingLayerOrder(d->sortingLayer), d->orderInLayer, c->seq_, d});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });

    for (const Item& it : items) {
        GameObject& o = it.d->gameObject();
        const Vec3 sc = o.lossyScale();
        if (auto* s = dynamic_cast<SpriteRenderer*>(it.d)) {
            const Color c = Mul(s->sprite.color, s->tint);
            if (c.a <= 0) continue;
            out.push_back(QuadCmd{s->sprite.picture,
                                  v.ToScreen(o.position()),
                                  {s->size.x * sc.x * v.ppu, s->size.y * sc.y * v.ppu},
                                  o.rotationZ(),
                                  c,
                                  1});
        } else if (auto* l = dynamic_cast<Label*>(it.d)) {
            if (l->text.empty() || l->color.a <= 0) continue;
            TextCmd t;
            t.text = l->text;
            t.pos = v.ToScreen(o.position());
            t.sizePx = l->size * v.ppu;
            t.color = l->color;
            t.align = l->align;
            t.rotationDeg = o.rotationZ();
            t.scale = {sc.x, sc.y};
            t.bold = l->bold;
            out.push_back(std::move(t));
        } else if (auto* line = dynamic_cast<LineRenderer*>(it.d)) {
            if (line->points.size() < 2) continue;
            PolylineCmd p;
            for (Vec3 q : line->points) p.points.push_back(v.ToScreen(q));
            p.width = line->width * v.ppu;
            p.color = line->color;
            out.push_back(std::move(p));
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(it.d)) {
            for (auto& pt : ps->particles()) {
                float k = std::min(pt.age / std::max(ps->lifetime, 1e-4f), 1.f);
                Color c = Color::Lerp(ps->startColor, ps->endColor, k);
                float sz = ps->particleSize * (1 - 0.5f * k) * v.ppu;
                out.push_back(QuadCmd{ps->picture, v.ToScreen(pt.pos), {sz, sz}, 0, c, 1});
            }
        }
    }

    SortRoots(roots);
    std::vector<GameObject*> widgets;
    for (GameObject* r : roots) CollectWidgets(r, widgets);
    for (GameObject* o : widgets) {
        if (!o->activeInHierarchy()) continue;
        auto* w = o->GetComponent<Widget>();
        const float alpha = w->EffectiveAlpha();
        if (alpha <= 0) continue;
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
                                      img->fill});
        if (auto* l = o->GetComponent<Label>()) {
            if (l->text.empty() || l->color.a <= 0) continue;
            TextCmd t;
            t.text = l->text;
            t.pos = {p.x, p.y};
            if (l->align == TextAlign::Left) t.pos.x -= size.x / 2;
            if (l->align == TextAlign::Right) t.pos.x += size.x / 2;
            t.sizePx = l->size;
            t.color = WithAlpha(l->color, alpha);
            t.align = l->align;
            t.rotationDeg = o->rotationZ();
            t.scale = {sc.x, sc.y};
            t.bold = l->bold;
            out.push_back(std::move(t));
        }
    }
    return out;
}

void Engine::ProcessInput() {
    std::vector<InputEvent> events;
    if (renderer_) renderer_->PollEvents(events);
    events.insert(events.end(), input_.begin(), input_.end());
    input_.clear();
    if (events.empty()) return;

    // Front-most first: the reverse of the drawing order.
    auto widgetAt = [&](Vec2 p) -> GameObject* {
        std::vector<GameObject*> roots, widgets;
        for (auto& o : objects_)
            if (o->alive_ && !o->parent_) roots.push_back(o.get());
        SortRoots(roots);
        for (GameObject* r : roots) CollectWidgets(r, widgets);
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
            GameObject* o = *it;
            if (!o->activeInHierarchy()) continue;
            auto* w = o->GetComponent<Widget>();
            const bool takes =
                w->raycastTarget || o->GetComponent<Button>() || o->GetComponent<Toggle>();
            if (!takes || w->BlockedFromInput() || !w->Contains(p)) continue;
            return o;
        }
        return nullptr;
    };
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
            d.z = 0;
            if (t->fullScreen || d.Length() <= t->radius) best = t;
        }
        return best;
    };
    auto toWorld = [&](Vec2 p) {
        if (mainCamera) return mainCamera->ScreenToWorld(p);
        const Vec2 s = ScreenSize();
        const float ppu = s.y / 10;
        return Vec3{(p.x - s.x / 2) / ppu, (p.y - s.y / 2) / ppu, 0};
    };

    bool modalUp = false;
    for (auto& o : objects_)
        if (o->alive_ && !o->parent_ && o->activeSelf())
            if (auto* l = o->GetComponent<CanvasLayer>(); l && l->modal) modalUp = true;

    for (const InputEvent& ev : events) {
        switch (ev.type) {
            case InputEvent::Type::PointerDown: {
                if (GameObject* prev = press_.widget.Get())
                    if (auto* b = prev->GetComponent<Button>()) b->pressed = false;
                press_.widget = {};
                press_.world = false;
                if (GameObject* w = widgetAt(ev.pos)) {
                    press_.widget = w->ref();
                    if (auto* b = w->GetComponent<Button>())
                        b->pressed = b->interactable && w->GetComponent<Widget>()->Interactable();
                    break;
                }
                if (auto* t = worldTargetAt(toWorld(ev.pos), false)) {
                    press_.world = true;
                    t->onPointerDown.Invoke(toWorld(ev.pos));
                }
                break;
            }
            case InputEvent::Type::PointerUp: {
                GameObject* pressed = press_.widget.Get();
                const bool world = press_.world;
                press_.widget = {};
                press_.world = false;
                if (pressed) {
                    auto* w = pressed->GetComponent<Widget>();
                    if (auto* b = pressed->GetComponent<Button>()) b->pressed = false;
                    if (widgetAt(ev.pos) != pressed || !w->Interactable()) break;
                    if (auto* b = pressed->GetComponent<Button>()) {
                        if (b->interactable) b->onClick.Invoke();
                    } else if (auto* tg = pressed->GetComponent<Toggle>()) {
                        if (tg->interactable) tg->Set(!tg->isOn);
                    }
                } else if (world) {
                    if (auto* t = worldTargetAt(toWorld(ev.pos), false))
                        t->onTap.Invoke(toWorld(ev.pos));
                }
                break;
            }
            case InputEvent::Type::KeyFire:
                if (modalUp) break;
                if (auto* t = worldTargetAt({}, true)) {
                    const Vec3 at = t->gameObject().position();
                    t->onPointerDown.Invoke(at);
                    t->onTap.Invoke(at);
                }
                break;
            case InputEvent::Type::KeyPause:
                if (!modalUp) pauseRequested.Invoke();
                break;
            case InputEvent::Type::ToggleFullscreen:
                break;  // the back end switched already
            case InputEvent::Type::FocusLost:
                focusChanged.Invoke(false);
                break;
            case InputEvent::Type::FocusGained:
                focusChanged.Invoke(true);
                break;
            case InputEvent::Type::Quit:
                quitRequested = true;
                break;
        }
    }
}

}  // namespace eng
