#include "progress/Wave.h"

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Tween.h"
#include "progress/Preferences.h"

void Wave::Start() {
    // Reduced motion: a fainter ripple that spreads half as far.
    const bool calm = Preferences::Get().reducedMotion();
    eng::Color c = eng::Color::Rgb255(29, 36, 58);
    c.a = calm ? 0.25f : 0.5f;
    // A world sprite or a canvas image, whichever the template carries.
    if (auto* img = gameObject().GetComponent<eng::Image>())
        img->tint = c;
    else if (auto* sprite = gameObject().GetComponent<eng::SpriteRenderer>())
        sprite->tint = c;
    gameObject().engine().tweens.Play(
        eng::tween::Scale(&gameObject(), eng::Vec3::One() * (calm ? 2.5f : 5.f), 2)
            .Unscaled(false)
            .DestroyOnComplete());
}
