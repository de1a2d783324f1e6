/*
 * Enters the panel once the base set-up is done, and on closing switches off its input before the
 * exit starts.
 */
#include "progress/Levelingup.h"

#include "engine/Components.h"
#include "screens/SoundManager.h"
#include "services/GameManager.h"

void Levelingup::Init() {
    UIAnimation::Init();
    Enter();
}

void Levelingup::OnClose() {
    if (GameManager::instance && GameManager::instance->soundManager)
        GameManager::instance->soundManager->Tap();
    if (auto* g = gameObject().GetComponent<eng::WidgetGroup>()) {
        g->interactable = false;
        g->blocksInput = false;
    }
    Exit();
}
