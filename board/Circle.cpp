/*
 * Keeps one slot's occupancy, its links to bordering slots and its show and hide animations.
 * Occupancy is looked up in the object tree on every call, so GetChildNumber, HasEmptyNeighbor and
 * the rest follow a reparented orb with nothing to update. Links made here are one-sided: whoever
 * joins two slots must call AddNeighbor on both. Appear and Disappear stagger their start by idx,
 * which therefore has to be set first.
 */
#include "board/Circle.h"

#include <algorithm>

#include "board/Extentions.h"
#include "engine/Engine.h"
#include "play/CircleColor.h"
#include "progress/Preferences.h"

CircleColor* Circle::GetChild() const {
    eng::GameObject* o = Extentions::FindByTag(&gameObject(), "CircleColor");
    return o ? o->GetComponent<CircleColor>() : nullptr;
}

int Circle::GetChildNumber() const {
    const CircleColor* c = GetChild();
    return c ? c->number() : -1;
}

// A null orb or an occupied slot changes nothing, and the caller is not told.
void Circle::AddChild(CircleColor* child) {
    if (!child || hasChild()) return;
    child->gameObject().SetParent(&gameObject(), true);
}

void Circle::DestroyChild() {
    if (CircleColor* c = GetChild()) gameObject().engine().Destroy(&c->gameObject());
}

void Circle::AddNeighbor(Circle* neighbor) {
    if (!neighbor || ContainsNeighbor(neighbor)) return;
    neighbors.emplace_back(neighbor);
}

// Drops this side of the link only; the neighbour keeps its own entry.
void Circle::RemoveNeighbor(Circle* neighbor) {
    std::erase_if(neighbors, [&](const eng::Ref<Circle>& n) { return n.Get() == neighbor; });
}

bool Circle::ContainsNeighbor(const Circle* neighbor) const {
    return std::any_of(neighbors.begin(), neighbors.end(),
                       [&](const eng::Ref<Circle>& n) { return n.Get() == neighbor; });
}

// A null target costs 0, the same as one lying exactly on the slot, so rule out null before
// comparing costs.
float Circle::CostTo(const eng::GameObject* t) const {
    return t ? CostTo(t->position()) : 0;
}

float Circle::CostTo(eng::Vec3 world) const {
    return eng::Vec3::Distance(gameObject().position(), world);
}

bool Circle::HasEmptyNeighbor() const {
    for (const auto& n : neighbors)
        if (n && !n->hasChild()) return true;
    return false;
}

void Circle::Appear(float delay) {
    auto& tweens = gameObject().engine().tweens;
    // Slots with the same idx start together whatever their ring: with a delay of 0.1, idx 5 waits
    // 0.5 s.
    const double start = idx * double(delay);
    // A new animation replaces one still running, so the slot never ends half shown.
    tweens.CancelAll(gameObject().ref());
    // Reduced motion: no wobble, and done in 0.3 s.
    const bool calm = Preferences::Get().reducedMotion();
    tweens.Play(eng::tween::Scale(&gameObject(), eng::Vec3::One(), 1)
                    .Easing(calm ? eng::Ease::Settle : eng::Ease::OutElastic, 1, calm ? 0.3f : 0)
                    .Delay(start));
    // The tint runs on a separate object, so its old tweens have to be cancelled under that
    // object's own ref.
    if (eng::GameObject* bg = bgSprite.Get()) {
        tweens.CancelAll(bg->ref());
        tweens.Play(eng::tween::Colorize(bg, eng::Color::White(), 0.9).Delay(start));
    }
}

void Circle::Disappear(float delay) {
    auto& tweens = gameObject().engine().tweens;
    const double start = idx * double(delay);
    tweens.CancelAll(gameObject().ref());
    const bool calm = Preferences::Get().reducedMotion();
    // 0.4 s times 0.75 gives the same 0.3 s under reduced motion as 1 s times 0.3 in Appear.
    tweens.Play(eng::tween::Scale(&gameObject(), {0, 0, 0}, 0.4)
                    .Easing(calm ? eng::Ease::Settle : eng::Ease::InBack, 1, calm ? 0.75f : 0)
                    .Delay(start));
    if (eng::GameObject* bg = bgSprite.Get()) {
        tweens.CancelAll(bg->ref());
        tweens.Play(eng::tween::Colorize(bg, eng::Color::Clear(), 0.3).Delay(start));
    }
}
