// Keyboard and gamepad focus: a ring over the button that Enter, Space or gamepad A presses.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Overlay.h"
#include "engine/render/Picture.h"

namespace eng {

namespace {

// A new screen or panel that turns up this long after the last key shows the ring at once;
// later it is hidden until a key is used, and that key already acts on it.
constexpr double kKeyGrace = 1.0;
constexpr size_t kRemembered = 8;
// How far aside of the pressed direction a button may lie and still be "that way": the gap
// between the two boxes aside at most this times the gap along (45 degrees).
constexpr float kCone = 1;
// What a step aside (this button's centre line to the other's box) counts against a step
// along: as much, so a button straight that way wins over an equally near one off to the side.
constexpr float kAsideWeight = 1;
constexpr double kKeyPressSeconds = 0.1;

struct Box {
    Vec2 centre, half;
};

Box BoxOf(const GameObject* o) {
    const Vec3 p = o->position(), sc = o->lossyScale();
    const Vec2 size = o->GetComponent<Widget>()->size;
    return {{p.x, p.y}, {size.x * std::fabs(sc.x) / 2, size.y * std::fabs(sc.y) / 2}};
}

const FocusRole* RoleOf(const GameObject* o) {
    if (const auto* b = o->GetComponent<Button>()) return &b->focus;
    if (const auto* t = o->GetComponent<Toggle>()) return &t->focus;
    return nullptr;
}

bool CanPress(const GameObject* o) {
    if (!o->GetComponent<Widget>()->Interactable()) return false;
    if (const auto* b = o->GetComponent<Button>()) return b->interactable;
    if (const auto* t = o->GetComponent<Toggle>()) return t->interactable;
    return false;
}

void Press(GameObject* o) {
    if (auto* b = o->GetComponent<Button>()) {
        b->pressed = true;  // shown held down a moment, as a click would
        b->onClick.Invoke();
    } else if (auto* t = o->GetComponent<Toggle>())
        t->Set(!t->isOn);
}

// Rows from the top, each from the left: two buttons share a row when their centres lie
// within half the shorter one's height of each other.
void SortReadingOrder(std::vector<GameObject*>& v) {
    std::stable_sort(v.begin(), v.end(), [](GameObject* a, GameObject* b) {
        return a->position().y > b->position().y;
    });
    for (size_t i = 0; i < v.size();) {
        const Box first = BoxOf(v[i]);
        size_t j = i + 1;
        while (j < v.size()) {
            const Box b = BoxOf(v[j]);
            if (first.centre.y - b.centre.y > std::min(first.half.y, b.half.y)) break;
            ++j;
        }
        std::stable_sort(
            v.begin() + long(i), v.begin() + long(j),
            [](GameObject* a, GameObject* b) { return a->position().x < b->position().x; });
        i = j;
    }
}

bool Contains(const std::vector<GameObject*>& v, const GameObject* o) {
    return o && std::find(v.begin(), v.end(), o) != v.end();
}

using Nav = InputEvent::Nav;

// The nearest button that way, or null: its centre lies ahead of this one's, its box within
// the cone, and it is nearest by the gap along plus the weighted step aside from this
// button's centre line to its box. Sizes count, so a wide button just below is nearer than
// a small one far below that happens to sit straight under the centre.
GameObject* Nearest(const std::vector<GameObject*>& order, GameObject* cur, Nav nav) {
    const bool vertical = nav == Nav::Up || nav == Nav::Down;
    const float sign = nav == Nav::Up || nav == Nav::Right ? 1.f : -1.f;
    const Box from = BoxOf(cur);
    GameObject* best = nullptr;
    std::pair<long, long> bestKey;
    for (GameObject* o : order) {
        if (o == cur) continue;
        const Box to = BoxOf(o);
        const Vec2 d = to.centre - from.centre;
        const float along = sign * (vertical ? d.y : d.x);
        const float aside = std::fabs(vertical ? d.x : d.y);
        if (along < 1) continue;
        const float halfAlong = vertical ? from.half.y + to.half.y : from.half.x + to.half.x;
        const float halfAside = vertical ? from.half.x + to.half.x : from.half.y + to.half.y;
        const float gapAlong = std::max(0.f, along - halfAlong);
        const float gapAside = std::max(0.f, aside - halfAside);
        if (gapAside > kCone * gapAlong) continue;
        const float toBox = std::max(0.f, aside - (vertical ? to.half.x : to.half.y));
        // Even: the one nearer the centre line, then the first in reading order.
        const std::pair<long, long> key{std::lround(gapAlong + kAsideWeight * toBox),
                                        std::lround(aside)};
        if (!best || key < bestKey) best = o, bestKey = key;
    }
    return best;
}

// The outline of a rounded rectangle (a circle when the radius is half of a square), closed.
std::vector<Vec2> Outline(Box b, float radius) {
    radius = std::clamp(radius, 0.f, std::min(b.half.x, b.half.y));
    constexpr int kArc = 10;
    const Vec2 corners[4] = {{b.half.x - radius, b.half.y - radius},
                             {-(b.half.x - radius), b.half.y - radius},
                             {-(b.half.x - radius), -(b.half.y - radius)},
                             {b.half.x - radius, -(b.half.y - radius)}};
    std::vector<Vec2> pts;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= kArc; ++i) {
            const float a = (float(c) + float(i) / kArc) * 1.5707964f;
            pts.push_back(b.centre + corners[c] + Vec2{std::cos(a), std::sin(a)} * radius);
        }
    // Start and end halfway along the first step, where both ends are cut square to the same
    // line and so meet without a seam.
    const Vec2 mid = (pts[0] + pts[1]) * 0.5f;
    std::vector<Vec2> loop{mid};
    loop.insert(loop.end(), pts.begin() + 1, pts.end());
    loop.push_back(pts[0]);
    loop.push_back(mid);
    return loop;
}

// How round the widget's own picture is, as a corner radius in canvas px.
float CornerRadius(const GameObject* o, Box b) {
    const float shorter = 2 * std::min(b.half.x, b.half.y);
    const auto* img = o->GetComponent<Image>();
    if (!img || img->sprite.picture < 0) return 0;
    const PictureDesc& d = Pictures::Desc(img->sprite.picture);
    if (d.kind == PictureKind::Disc || d.kind == PictureKind::Ring) return shorter / 2;
    if (d.kind == PictureKind::RoundedRect) return d.param * shorter;
    return 0;
}

void Ring(std::vector<DrawCmd>& out, const GameObject* o, float margin, float width, Color c,
          float haloAlpha) {
    Box b = BoxOf(o);
    const float radius = CornerRadius(o, b) + margin;
    b.half = b.half + Vec2{margin, margin};
    const std::vector<Vec2> pts = Outline(b, radius);
    if (haloAlpha > 0)  // a dark edge keeps the ring clear on light buttons too
        out.push_back(PolylineCmd{pts, width + 8, Color{0.02f, 0.03f, 0.06f, haloAlpha}});
    out.push_back(PolylineCmd{pts, width, c});
}

}  // namespace

std::vector<GameObject*> Engine::FocusOrder() const {
    for (Overlay* ov : Overlays())
        if (ov->blocksInput && ov->gameObject().activeInHierarchy()) return {};
    const std::vector<GameObject*> widgets = InputWidgets();
    std::vector<GameObject*> order;
    for (GameObject* o : widgets) {
        const FocusRole* role = RoleOf(o);
        if (!role || !role->focusable || !CanPress(o)) continue;
        if (o->GetComponent<Widget>()->EffectiveAlpha() <= 0.01f) continue;
        // Only what a panel on top does not hide: a backdrop that stops presses over its
        // centre. Buttons of one screen do not hide each other, though they may cross while
        // they slide in.
        const Vec2 c = BoxOf(o).centre;
        const auto self = std::find(widgets.begin(), widgets.end(), o);
        const bool hidden = std::any_of(widgets.begin(), self, [&](GameObject* w) {
            return !RoleOf(w) && w->GetComponent<Widget>()->Contains(c);
        });
        if (!hidden) order.push_back(o);
    }
    // What only joins a screen's own buttons (an ad's) does not make a screen of buttons.
    if (std::all_of(order.begin(), order.end(), [](GameObject* o) { return RoleOf(o)->extra; }))
        return {};
    SortReadingOrder(order);
    return order;
}

GameObject* Engine::SettleFocus(const std::vector<GameObject*>& order) {
    GameObject* cur = focus_.current.Get();
    if (Contains(order, cur)) return cur;
    std::erase_if(focus_.remembered, [](ObjectRef r) { return !r.Get(); });
    // Kept to come back to only while a panel on top hides it; one whose own panel closed
    // is forgotten, so that panel opens on its default again next time.
    if (cur && CanPress(cur) && Contains(InputWidgets(), cur)) {
        focus_.remembered.push_back(cur->ref());
        if (focus_.remembered.size() > kRemembered)
            focus_.remembered.erase(focus_.remembered.begin());
    }
    focus_.current = {};
    if (order.empty()) return nullptr;
    // Back from a panel: the ring returns to the button it left.
    for (auto it = focus_.remembered.rbegin(); it != focus_.remembered.rend(); ++it)
        if (GameObject* o = it->Get(); Contains(order, o)) {
            focus_.remembered.erase(std::next(it).base());
            focus_.current = o->ref();
            return o;
        }
    GameObject* pick = order.front();
    for (GameObject* o : order)
        if (RoleOf(o)->isDefault) {
            pick = o;
            break;
        }
    focus_.current = pick->ref();
    if (time.unscaledTime - focus_.lastKey > kKeyGrace) focus_.shown = false;
    return pick;
}

GameObject* Engine::FocusTarget() {
    return SettleFocus(FocusOrder());
}

GameObject* Engine::FocusedObject() {
    GameObject* o = FocusTarget();
    return focus_.shown ? o : nullptr;
}

void Engine::ReleaseKeyPress() {
    GameObject* o = focus_.keyPressed.Get();
    if (!o || time.unscaledTime < focus_.releaseAt) return;
    // Unless the pointer holds it down by now.
    if (auto* b = o->GetComponent<Button>(); b && press_.widget.Get() != o) b->pressed = false;
    focus_.keyPressed = {};
}

void Engine::DropGoneFocus() {
    GameObject* o = focus_.current.Get();
    if (o &&
        (!o->activeInHierarchy() || !CanPress(o) || o->GetComponent<Widget>()->BlockedFromInput()))
        focus_.current = {};
}

void Engine::NoteKey(InputDevice d) {
    inputDevice_ = d;
    focus_.lastKey = time.unscaledTime;
    focus_.shown = true;
}

void Engine::HandleNavigate(const InputEvent& ev) {
    const std::vector<GameObject*> order = FocusOrder();
    // The first key already moves, from where the ring appears.
    GameObject* cur = SettleFocus(order);
    if (!cur) return;
    const auto at = std::find(order.begin(), order.end(), cur) - order.begin();
    const long n = long(order.size());
    GameObject* next = nullptr;
    switch (ev.nav) {
        case Nav::Next:  // Tab goes round, as in any dialog
            next = order[size_t((at + 1) % n)];
            break;
        case Nav::Previous:
            next = order[size_t((at + n - 1) % n)];
            break;
        case Nav::Up:
        case Nav::Down:
        case Nav::Left:
        case Nav::Right:
            next = Nearest(order, cur, ev.nav);  // nothing that way: the ring stays
            break;
        case Nav::None:
            break;
    }
    if (next) focus_.current = next->ref();
}

bool Engine::HandleFocusFire() {
    const std::vector<GameObject*> order = FocusOrder();
    GameObject* cur = SettleFocus(order);
    if (!cur) return false;
    // The first key presses the button the ring appears on.
    Press(cur);
    focus_.keyPressed = cur->ref();
    focus_.releaseAt = time.unscaledTime + kKeyPressSeconds;
    return true;
}

bool Engine::HandleBack() {
    const std::vector<GameObject*> order = FocusOrder();
    SettleFocus(order);
    for (GameObject* o : order)
        if (RoleOf(o)->isCancel) {
            Press(o);
            focus_.keyPressed = o->ref();
            focus_.releaseAt = time.unscaledTime + kKeyPressSeconds;
            return true;
        }
    return false;
}

void Engine::HandlePointerMove(Vec2 p) {
    inputDevice_ = InputDevice::Pointer;
    focus_.shown = false;
    GameObject* now = p.x < 0 ? nullptr : WidgetAt(p);
    if (now && !RoleOf(now)) now = nullptr;  // a backdrop that only stops presses
    GameObject* was = hovered_.Get();
    if (now == was) return;
    auto set = [](GameObject* o, bool on) {
        if (!o) return;
        if (auto* b = o->GetComponent<Button>()) b->hovered = on;
        if (auto* t = o->GetComponent<Toggle>()) t->hovered = on;
    };
    set(was, false);
    set(now, true);
    hovered_ = now ? now->ref() : ObjectRef{};
}

void Engine::DrawFocus(std::vector<DrawCmd>& out) {
    GameObject* hover = hovered_.Get();
    if (hover && !focus_.shown && hover->activeInHierarchy() && CanPress(hover))
        // Opaque: a see-through line would show where its ends overlap.
        Ring(out, hover, 10, 4, Color{0.42f, 0.47f, 0.62f, 1}, 0);
    if (!focus_.shown) return;
    GameObject* o = FocusedObject();
    if (!o) return;
    // A slow breath, on unscaled time so it also runs while the game is paused.
    const float pulse = 0.5f + 0.5f * float(std::sin(time.unscaledTime * 2 * 3.14159265 * 0.7));
    Ring(out, o, 14 + 4 * pulse, 8, Color{1, 1, 1, 0.92f}, 0.45f);
}

}  // namespace eng
