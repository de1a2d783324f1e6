#pragma once
#include <functional>
#include <map>
#include <vector>

#include "engine/Components.h"
#include "engine/Math.h"
#include "engine/Tween.h"

enum class UIAEvent { UIAIn = 0, UIAOut = 1 };

// One group of screen widgets that slide in and out together, one after another.
class AnimateData {
  public:
    enum class UIADirection { UIANone = 0, UIAUp = 1, UIARight = 2, UIADown = 3, UIALeft = 4 };
    // Lets the caller give each move its easing before it starts.
    using Shape = std::function<void(eng::TweenDesc&)>;

    std::vector<eng::Ref<eng::Widget>> list;  // in stagger order
    UIADirection dirStart = UIADirection::UIANone;
    UIADirection dirOut = UIADirection::UIANone;
    float delay = 0.1f;
    float duration = 0.7f;
    struct RefLess {
        bool operator()(eng::ObjectRef a, eng::ObjectRef b) const {
            return a.index != b.index ? a.index < b.index : a.gen < b.gen;
        }
    };
    std::map<eng::ObjectRef, eng::Vec3, RefLess> startPositions;  // home of each widget, once

    // The widget's position with one coordinate moved just off the screen edge.
    eng::Vec3 GetOffset(const eng::Widget* w, UIADirection d) const;
    void UpdateStartPosition();
    // Cancels what runs on the widget, then moves it to end on unscaled time.
    eng::TweenHandle Action(eng::Widget* w, eng::Vec3 end, float delay, const Shape& shape = {});
    std::vector<eng::TweenHandle> Animate(UIAEvent e, const Shape& shape = {});
};
