/*
 * Slides a group of widgets between their home positions and places beyond the screen edge.
 * UpdateStartPosition() must run while the widgets are still at home: it notes the homes and moves
 * the widgets out, and Animate() then brings them in or sends them out through Action().
 */
#include "screens/AnimateData.h"

#include <algorithm>

#include "engine/Engine.h"

eng::Vec3 AnimateData::GetOffset(const eng::Widget* w, UIADirection d) const {
    if (!w) return {};
    eng::Vec3 p = w->gameObject().position();
    const eng::Vec2 screen = w->gameObject().engine().ScreenSize();
    switch (d) {
        case UIADirection::UIAUp:
            // Clears the edge by the widget's full size: on a screen 1080 high, a widget 100 high
            // goes to y = 1180.
            p.y = screen.y + w->size.y;
            break;
        case UIADirection::UIARight:
            p.x = screen.x + w->size.x;
            break;
        case UIADirection::UIADown:
            p.y = -w->size.y;
            break;
        case UIADirection::UIALeft:
            p.x = -w->size.x;
            break;
        default:
            break;  // none, or a value outside the four directions
    }
    return p;
}

void AnimateData::UpdateStartPosition() {
    // A second call would record the off-screen places as homes, so it does nothing once homes are
    // noted.
    if (list.empty() || !startPositions.empty()) return;
    for (auto& ref : list) {
        eng::Widget* w = ref.Get();
        if (!w) continue;
        startPositions[w->gameObject().ref()] = w->gameObject().position();
        w->gameObject().SetPosition(GetOffset(w, dirStart));
    }
}

eng::TweenHandle AnimateData::Action(eng::Widget* w, eng::Vec3 end, float wait,
                                     const Shape& shape) {
    if (!w) return {};
    eng::GameObject& o = w->gameObject();
    o.engine().tweens.CancelAll(o.ref());
    eng::TweenDesc move = eng::tween::Move(&o, end, duration);
    move.Delay(wait).Unscaled();
    if (shape) shape(move);
    return o.engine().tweens.Play(std::move(move));
}

std::vector<eng::TweenHandle> AnimateData::Animate(UIAEvent e, const Shape& shape) {
    std::vector<eng::Ref<eng::Widget>> order = list;
    if (e == UIAEvent::UIAOut) std::reverse(order.begin(), order.end());
    std::vector<eng::TweenHandle> out;
    for (size_t i = 0; i < order.size(); ++i) {
        eng::Widget* w = order[i].Get();
        if (!w) continue;
        eng::Vec3 target;
        if (e == UIAEvent::UIAIn) {
            auto home = startPositions.find(w->gameObject().ref());
            // Without a noted home the widget stays where it is.
            target = home != startPositions.end() ? home->second : w->gameObject().position();
        } else {
            target = GetOffset(w, dirOut);
        }
        // An empty slot still takes its turn: with delay 0.1, the first and third widgets wait 0.1
        // and 0.3.
        out.push_back(Action(w, target, delay * float(i + 1), shape));
    }
    return out;
}
