#include "screens/Continue.h"

#include "engine/Engine.h"
#include "play/Contour.h"
#include "play/GamePlay.h"
#include "play/PivotRotation.h"

void Continue::Awake() {
    _group = gameObject().GetComponent<eng::WidgetGroup>();
}
void Continue::Init() {}
void Continue::Animate(UIAEvent) {}
void Continue::SetGroup(bool) {}
void Continue::OnCancel() {
    eng::Engine& e = gameObject().engine();
    e.tweens.DelayedCall(
        1,
        [c = contour, &e] {
            if (Contour* k = c.Get()) k->Disappear([&e] { e.LoadScene("GameOver"); });
        },
        gameObject().ref());
}
void Continue::Disappear() {
    if (GamePlay* g = gameplay.Get())
        if (PivotRotation* p = g->pivotRotation.Get()) p->ContinuePlay();
}
void Continue::OnContinue() {}
