/*
 * Shows the on or off picture, provided the image is set.
 */
#include "screens/ButtonImageState.h"

void ButtonImageState::StateChanged(bool isOn) {
    if (eng::Image* i = image.Get()) i->sprite = isOn ? states.highlighted : states.disabled;
}
