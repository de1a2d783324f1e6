#pragma once
#include <string>

#include "engine/Object.h"

// Plays the game's effects and music by name.
class SoundManager : public eng::Component {
public:
    void PlayEffect(const std::string& name);
};
