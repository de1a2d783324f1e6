#pragma once
#include "engine/Components.h"

// Fixes the visible area of the world: 2 x orthographicSize high and aspect times that wide,
// whatever the shape of the screen (a screen of another shape stretches the picture).
class CameraScale : public eng::Component {
  public:
    float orthographicSize = 5;  // half the visible height, world units
    float aspect = 1.33333f;     // width over height of the visible area
    eng::Ref<eng::Camera> cam;   // whose near and far clip distances are taken

    // Gives the main camera its projection, for the life of the scene.
    void Start() override;
};
