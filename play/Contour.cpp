#include "play/Contour.h"

#include "board/GameLevel.h"
#include "engine/Engine.h"
#include "play/PivotRotation.h"
#include "screens/HudAnimation.h"

void Contour::Start() {
    if (eng::GameObject* p = gameObject().FindChild("Pivot"))
        _pivot = p->GetComponent<PivotRotation>();
}

void Contour::Appear() {
    if (GameLevel* level = gameLevel.Get()) level->Appear();
    if (PivotRotation* p = _pivot.Get()) p->Appear();
}

void Contour::Disappear(std::function<void()> action) {
    if (GameLevel* level = gameLevel.Get()) level->Disappear();
    if (PivotRotation* p = _pivot.Get()) p->Disappear();
    if (HudAnimation* hud = hudAnimation.Get())
        hud->Disappear(std::move(action));
    else if (action)
        action();
}

void Contour::ContinueGame() {
    if (PivotRotation* p = _pivot.Get()) p->ContinuePlay();
}
