#pragma once

namespace eng {
class Engine;
}

// Until the game's own screens exist: the board laid out with a few orbs
// popping in, a title and an arc — proof that drawing, text, tweens and
// layers work.
void BuildShowcase(eng::Engine& e);

// Classic and Infinity: set the mode of the next round and start it.
void BuildModeButtons(eng::Engine& e);
