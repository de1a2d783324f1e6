/*
 * Records a switch's state and shows it at once, tinting the track and moving the knob to +travel
 * or -travel.
 */
#include "screens/OptionSwitch.h"

void OptionSwitch::IsOn(bool value) {
    isOn = value;
    if (eng::Image* t = track.Get()) t->tint = value ? onColor : offColor;
    if (eng::Image* k = knob.Get()) {
        eng::GameObject& o = k->gameObject();
        const eng::Vec3 p = o.localPosition();
        o.SetLocalPosition({value ? travel : -travel, p.y, p.z});
    }
}
