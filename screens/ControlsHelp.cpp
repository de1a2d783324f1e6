/*
 * Polls the input device each frame and rewrites three labels when it changes.
 */
#include "screens/ControlsHelp.h"

#include "engine/Engine.h"

// Keys and actions are matched by line, so both strings need the same number of breaks: for
// Gamepad, four lines each, with "B" beside "back".
ControlsHelp::Lines ControlsHelp::For(eng::InputDevice d) {
    switch (d) {
        case eng::InputDevice::Keyboard:
            return {"KEYBOARD", "Space, Enter\nArrows, Tab\nEsc\nP\nF11",
                    "fire, press\nmove between buttons\nback, pause\npause\nfull screen"};
        case eng::InputDevice::Gamepad:
            return {"GAMEPAD", "A\nD-pad, left stick\nB\nStart",
                    "fire, press\nmove between buttons\nback\npause"};
        case eng::InputDevice::Touch:  // a phone: no pointer to rest, no F11
            return {"TOUCH", "Tap the board\nTap a button\nPause button", "fire\npress it\npause"};
        case eng::InputDevice::Pointer:
            break;
    }
    return {"MOUSE", "Click the board\nClick a button\nPause button\nF11",
            "fire\npress it\npause\nfull screen"};
}

// Fills the labels without comparing: _shown starts as Pointer, so with a mouse Update alone would
// see no change and write nothing.
void ControlsHelp::Start() {
    Show(gameObject().engine().inputDevice());
}

void ControlsHelp::Update() {
    const eng::InputDevice d = gameObject().engine().inputDevice();
    if (d != _shown) Show(d);
}

void ControlsHelp::Show(eng::InputDevice d) {
    _shown = d;
    const Lines l = For(d);
    if (eng::Label* h = heading.Get()) h->text = std::string("CONTROLS \xC2\xB7 ") + l.heading;
    if (eng::Label* k = keys.Get()) k->text = l.keys;
    if (eng::Label* a = actions.Get()) a->text = l.actions;
}
