#include "progress/GameHud.h"

#include "engine/Components.h"
#include "engine/Engine.h"

void GameHud::AddRewardLabel(const eng::GameObject* t, int32_t /*score*/) {
    if (!t || !rewardText) return;
    eng::Engine& e = gameObject().engine();
    if (!e.mainCamera) return;
    const eng::Vec2 p = e.mainCamera->WorldToScreen(t->position());
    e.Instantiate(rewardText, {p.x, p.y, 0}, 0, &gameObject());
}
