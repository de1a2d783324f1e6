#pragma once
#include <optional>

#include "engine/Engine.h"
#include "replay/Replay.h"

namespace eng {
class Button;
}

// The replay of the round the screen is about: the one just finished, when it is.
std::optional<Replay> FinishedRoundReplay();

// "COPY LINK": puts the link to the page that plays the replay (WEB_URL + "#replay=...") on the
// clipboard; its caption then says whether it could.
eng::Button* CopyLinkButton(eng::Engine& e, eng::GameObject* parent, eng::Vec2 at, eng::Vec2 size,
                            const Replay& replay);
