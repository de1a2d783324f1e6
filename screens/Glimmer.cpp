#include "screens/Glimmer.h"

#include "engine/Engine.h"

void Glimmer::Start() {
    eng::Engine& e = gameObject().engine();
    _rt = gameObject().GetComponent<eng::Widget>();
    if (glimmerTemplate) {
        eng::Engine::BuildScope scope(e);
        if (eng::GameObject* g = glimmerTemplate(e)) {
            // Its own turn and scale, as the template made them.
            g->SetParent(&gameObject(), false);
            g->SetSiblingIndex(0);
            _glimmer = g->ref();
        }
    }
    animate(true);
}

void Glimmer::animate(bool value) {
    if (value == _animate) return;
    _animate = value;
    if (value)
        Animate();
    else
        gameObject().engine().tweens.Cancel(_id);
}

eng::Vec3 Glimmer::GetPostion(float mult) const {
    const eng::Widget* rt = _rt.Get();
    if (!rt) return {};
    return eng::Vec3{-rt->size.x, rt->size.y * 0.5f, 0} * mult;
}

void Glimmer::Animate() {
    eng::GameObject* g = _glimmer.Get();
    if (!g || !_rt) return;
    // Local to the button, so a pressed (scaled) button keeps the shine on its own path.
    g->SetLocalPosition(GetPostion(1));
    const eng::Ref<Glimmer> self(this);
    eng::Sequence sweep;
    sweep.Target(g->ref())
        .Wait(delay)
        .Append(eng::tween::MoveLocal(g, GetPostion(-1), 1))
        .Call([self] {
            if (Glimmer* s = self.Get()) s->Animate();
        });
    _id = gameObject().engine().tweens.Play(std::move(sweep));
}
