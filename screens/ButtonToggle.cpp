/*
 * Builds the icon object in Awake() and sets its sprite in IsOn(), which Toggle() calls with the
 * opposite state.
 */
#include "screens/ButtonToggle.h"

#include "engine/Engine.h"

void ButtonToggle::Awake() {
    eng::GameObject* icon = gameObject().engine().CreateObject("Image", &gameObject());
    icon->SetLocalPosition({});
    icon->SetLocalScale({1, 1, 1});
    icon->AddComponent<eng::Widget>()->size = {200, 200};
    eng::Image* image = icon->AddComponent<eng::Image>();
    image->tint = iconColor;
    _image = image;
}

void ButtonToggle::IsOn(bool value) {
    isOn = value;
    if (eng::Image* image = _image.Get()) image->sprite = value ? enable : disable;
    // Last, so listeners find isOn and the icon already changed.
    stateChanged.Invoke(value);
}

void ButtonToggle::Toggle() {
    IsOn(!isOn);
}
