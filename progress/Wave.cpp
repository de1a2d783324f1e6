#include "progress/Wave.h"

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Tween.h"

void Wave::Start() {
    eng::Color c = eng::Color::Rgb255(29, 36, 58);
    c.a = 0.5f;
    // A world sprite or a canvas image, whichever the template carries.
    if (auto* img = gameObject().GetComponent<eng::Image>())
        img->tint = c;
    else if (auto* sprite = gameObject().GetComponent<eng::SpriteRenderer>())
        sprite->tint = c;
    gameObject().engine().tweens.Play(
        eng::tween::Scale(&gameObject(), {5, 5, 5}, 2).Unscaled(false).DestroyOnComplete());
}
