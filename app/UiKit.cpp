/*
 * Makes widgets in layers of helpers: Node creates the object and its size, the panel, text and
 * icon builders add what is drawn, and the pill button and the switch are assembled from those.
 * Builders return the component a caller is likely to adjust or subscribe to, and its object is
 * reached through it. Pictures are registered by fixed names at the point of use, so no setup call
 * has to come first. Press feedback sits on the button's own object and animates its scale.
 */
#include "app/UiKit.h"

#include <algorithm>
#include <string>

#include "screens/ButtonToggle.h"

namespace ui {

using namespace eng;

void PressFeedback::Start() {
    // Later scaling multiplies this value, so a scale set from outside after Start is overwritten
    // at the next press or hover.
    rest_ = gameObject().localScale();
}

void PressFeedback::Update() {
    const Button* b = gameObject().GetComponent<Button>();
    const bool live = b && b->interactable;
    // Pressed wins over hovered, and hover counts only while the button is interactable. Without a
    // Button the target is 1.
    const float target = b && b->pressed ? pressedScale : live && b->hovered ? hoverScale : 1.f;
    if (k_ == target) return;
    // About 60 ms from rest to pressed, whatever the frame rate and the time scale.
    const float step =
        float(gameObject().engine().time.unscaledDeltaTime) / 0.06f * (1 - pressedScale);
    // Clamping lands exactly on the target, which lets the equality test above end the motion. At
    // 60 frames a second a step is about 0.022, so a press from 1 to 0.92 takes four frames.
    // pressedScale must stay below 1, or the step is zero.
    k_ = k_ < target ? std::min(k_ + step, target) : std::max(k_ - step, target);
    gameObject().SetLocalScale(rest_ * k_);
}

PictureId RoundedPicture() {
    return Pictures::Register("ui_rounded", {PictureKind::RoundedRect, 128, 128, 0.5f});
}
PictureId PanelPicture() {
    return Pictures::Register("ui_panel", {PictureKind::RoundedRect, 256, 256, 0.16f});
}
PictureId DiscPicture() {
    return Pictures::Register("ui_disc", {PictureKind::Disc, 256, 256, 0});
}
PictureId IconPicture(IconShape s) {
    // The shape's number is part of the name, so each shape has an entry of its own.
    return Pictures::Register("icon_" + std::to_string(int(s)), IconDesc(s, 128));
}

GameObject* Node(Engine& e, GameObject* parent, const std::string& name, Vec2 at, Vec2 size) {
    GameObject* o = e.CreateObject(name, parent);
    o->SetLocalPosition({at.x, at.y, 0});
    o->AddComponent<Widget>()->size = size;
    return o;
}

Image* Panel(Engine& e, GameObject* parent, const std::string& name, Vec2 at, Vec2 size, Color c) {
    GameObject* o = Node(e, parent, name, at, size);
    auto* img = o->AddComponent<Image>();
    img->sprite = {"ui_panel", PanelPicture(), Color::White()};
    // The colour goes in the tint over a white sprite, so a caller can recolour the widget later
    // without replacing its picture.
    img->tint = c;
    return img;
}

Label* Text(Engine& e, GameObject* parent, const std::string& name, Vec2 at, Vec2 box, float px,
            const std::string& text, Color c, bool bold) {
    GameObject* o = Node(e, parent, name, at, box);
    auto* l = o->AddComponent<Label>();
    l->text = text;
    l->size = px;
    l->color = c;
    l->bold = bold;
    return l;
}

Button* IconButton(Engine& e, GameObject* parent, const std::string& name, Vec2 at, float d,
                   IconShape icon, Color bg) {
    GameObject* o = Node(e, parent, name, at, {d, d});
    auto* img = o->AddComponent<Image>();
    img->sprite = {"ui_disc", DiscPicture(), Color::White()};
    img->tint = bg;
    // Switch looks this child up by the name "Icon" to remove it; renaming it here would leave two
    // icons on a switch.
    GameObject* i = Node(e, o, "Icon", {}, {d * 0.5f, d * 0.5f});
    i->AddComponent<Image>()->sprite = {"icon", IconPicture(icon), Color::White()};
    // The Button may be added afterwards, because the feedback looks it up on every update.
    o->AddComponent<PressFeedback>();
    return o->AddComponent<Button>();
}

Button* TextButton(Engine& e, GameObject* parent, const std::string& name, Vec2 at, Vec2 size,
                   const std::string& caption, Color bg, float px) {
    Image* img = Panel(e, parent, name, at, size, bg);
    img->sprite = {"ui_rounded", RoundedPicture(), Color::White()};
    GameObject* o = &img->gameObject();
    Text(e, o, "Text", {}, size, px, caption);
    o->AddComponent<PressFeedback>();
    return o->AddComponent<Button>();
}

ButtonToggle* Switch(Engine& e, GameObject* parent, const std::string& name, Vec2 at,
                     float diameter, IconShape on, IconShape off, Button** button) {
    // Dividing by the scale cancels the shrinking: a diameter of 100 builds a 200 px button that
    // is drawn at 100.
    constexpr float kScale = 0.5f;
    *button = IconButton(e, parent, name, at, diameter / kScale, on, colour::kNeutral);
    GameObject* o = &(*button)->gameObject();
    // This must be in place before PressFeedback::Start reads the resting scale, or the first
    // press would bring the button to full size.
    o->SetLocalScale({kScale, kScale, 1});
    // The toggle draws its own icon; the button's fixed one goes.
    if (GameObject* fixed = o->FindChild("Icon")) e.Destroy(fixed);
    auto* t = o->AddComponent<ButtonToggle>();
    t->enable = {"icon_on", IconPicture(on), Color::White()};
    t->disable = {"icon_off", IconPicture(off), Color::White()};
    t->iconColor = Color::White();
    return t;
}

WidgetGroup* Layer(Engine& e, GameObject* parent, const std::string& name, float alpha,
                   bool interactive) {
    const Vec2 s = e.ScreenSize();
    // The position is relative to the parent, so the layer covers the screen when it has no parent
    // or one at the origin. Children then measure from the screen's centre.
    GameObject* o = Node(e, parent, name, {s.x / 2, s.y / 2}, s);
    auto* g = o->AddComponent<WidgetGroup>();
    g->alpha = alpha;
    g->interactable = interactive;
    g->blocksInput = interactive;
    return g;
}

}  // namespace ui
