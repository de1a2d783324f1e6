#include "play/NextObject.h"

#include "engine/Engine.h"
#include "play/CircleColor.h"

void NextObject::Start() {
    if (!_current) MakePreview();
}

void NextObject::MakePreview() {
    if (!previewTemplate) return;
    // Its number is drawn as it is made.
    eng::GameObject* o = gameObject().engine().Instantiate(previewTemplate);
    if (!o) return;
    if (auto* orb = o->GetComponent<CircleColor>(); orb && !plannedNumbers.empty()) {
        orb->number(plannedNumbers.front());
        plannedNumbers.pop_front();
    }
    AddChild(o);
}

void NextObject::AddChild(eng::GameObject* object) {
    if (!object) return;
    _current = object->GetComponent<CircleColor>();
    object->SetParent(&gameObject(), false);
    object->SetLocalScale(eng::Vec3::One());
    object->SetPosition(gameObject().position());
    object->SetLocalScale({1.14f, 1.14f, 1.14f});
}

CircleColor* NextObject::Convert(const CircleColor* node, const eng::Template& t, bool prev) {
    if (!node || !t) return nullptr;
    eng::GameObject* o = gameObject().engine().Instantiate(t, {0, 0, 0}, 0);
    CircleColor* orb = o ? o->GetComponent<CircleColor>() : nullptr;
    if (!orb) return nullptr;
    // The copy drew a number of its own as it was made; the node's replaces it.
    orb->number(node->number());
    if (prev) CircleColor::SetPreviousNumber(orb->number());
    return orb;
}

CircleColor* NextObject::Next() {
    if (!_current) MakePreview();  // asked before the holder's first frame
    CircleColor* preview = _current.Get();
    CircleColor* orb = Convert(preview, orbTemplate, true);
    if (preview) gameObject().engine().Destroy(&preview->gameObject());
    // Drawn after the launcher's number was set as the previous one, so it differs.
    MakePreview();
    return orb;
}

CircleColor* NextObject::Swap(CircleColor* current) {
    if (!current) return Next();
    if (!_current) MakePreview();
    CircleColor* preview = _current.Get();
    CircleColor* orb = Convert(preview, orbTemplate, false);
    eng::Engine& e = gameObject().engine();
    if (preview) e.Destroy(&preview->gameObject());
    _current = {};
    if (CircleColor* p = Convert(current, previewTemplate, true)) AddChild(&p->gameObject());
    e.Destroy(&current->gameObject());
    return orb;
}
