/*
 * Makes sure its object can receive pointer taps, then passes each tap to the game's OnClick, as
 * long as this component and gamePlay still exist.
 */
#include "play/Background.h"

#include "engine/Components.h"
#include "play/GamePlay.h"

void Background::Start() {
    auto* target = gameObject().GetComponent<eng::WorldPointerTarget>();
    if (!target) target = gameObject().AddComponent<eng::WorldPointerTarget>();
    const eng::Ref<Background> self(this);
    target->onTap.Subscribe(
        [self](eng::Vec3) {
            if (!self) return;
            if (GamePlay* g = self->gamePlay.Get()) g->OnClick();
        },
        gameObject().ref());
}
