/*
 * Start hooks a logger to the press event of a widget and of a world pointer target; an object
 * with both gets both, one with neither gets none.
 */
#include "screens/TestAction.h"

#include "engine/Components.h"
#include "engine/Log.h"

void TestAction::Start() {
    const eng::ObjectRef owner = gameObject().ref();
    if (auto* w = gameObject().GetComponent<eng::Widget>())
        w->onPointerDown.Subscribe([](eng::Vec2) { eng::Log::Line("OnPointerDown"); }, owner);
    if (auto* t = gameObject().GetComponent<eng::WorldPointerTarget>())
        t->onPointerDown.Subscribe([](eng::Vec3) { eng::Log::Line("OnPointerDown"); }, owner);
}
