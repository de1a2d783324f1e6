/*
 * Shows the new-round question and hides it through its widget group, where blocksInput doubles as
 * the open flag. The box stays visible while Exit plays and turns transparent a second later.
 */
#include "screens/NewRound.h"

#include "engine/Engine.h"

void NewRound::Start() {
    _group = gameObject().GetComponent<eng::WidgetGroup>();
}

void NewRound::Init() {
    Group(true);
    UIAnimation::Init();
    Enter();
}

void NewRound::Close() {
    Exit();
    // Untouchable at once, so the modes behind answer again while the box slides away.
    if (eng::WidgetGroup* g = _group.Get()) {
        g->interactable = false;
        g->blocksInput = false;
    }
    const eng::Ref<NewRound> self(this);
    gameObject().engine().tweens.DelayedCall(
        1,
        [self] {
            // If Init reopens the box within that second, open() is true again and this late hide
            // is skipped.
            if (self && !self->open()) self->Group(false);
        },
        gameObject().ref(), true);
}

bool NewRound::open() const {
    const eng::WidgetGroup* g = _group.Get();
    return g && g->blocksInput;
}

void NewRound::Group(bool value) {
    eng::WidgetGroup* g = _group.Get();
    if (!g) return;
    g->alpha = value ? 1.f : 0.f;
    g->interactable = value;
    g->blocksInput = value;
}
