#pragma once
#include <vector>

#include "engine/Object.h"
#include "engine/render/Renderer.h"

namespace eng {

// Drawn over everything else, widgets included, in creation order: a full-screen video.
// While one that blocks input is active, presses and the fire key reach nothing.
class Overlay : public Component {
  public:
    bool blocksInput = true;
    virtual void Draw(std::vector<DrawCmd>& out) = 0;
};

}  // namespace eng
