#include "screens/CPProgressBar.h"

void CPProgressBar::Start() {
    _image = gameObject().GetComponent<eng::Image>();
}

eng::TweenDesc CPProgressBar::Animate() {
    // The offer may open in the frame the bar was made, before its first frame.
    if (!_image) _image = gameObject().GetComponent<eng::Image>();
    return eng::tween::Value(&gameObject(), 1, 0, duration, [image = _image](float v) {
        if (eng::Image* i = image.Get()) i->fill = v;
    });
}
