/*
 * Replaces the main camera's projection once, at the start of the scene.
 */
#include "screens/CameraScale.h"

#include "engine/Engine.h"
#include "engine/Log.h"

void CameraScale::Start() {
    eng::Camera* main = gameObject().engine().mainCamera;
    if (!main) {
        eng::Log::Line("CameraScale: the scene has no main camera");
        return;
    }
    const eng::Camera* clips = cam.Get() ? cam.Get() : main;
    // Half sizes: 5 and 1.33333 give a view 10 high and about 13.33 wide.
    const float h = orthographicSize, w = orthographicSize * aspect;
    main->projection =
        eng::OrthoProjection{-w, w, -h, h, clips->nearClipPlane, clips->farClipPlane};
}
