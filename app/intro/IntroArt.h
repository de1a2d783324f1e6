#pragma once
#include "engine/Math.h"
#include "engine/audio/Audio.h"
#include "engine/render/Renderer.h"

// The intro: our animated logo, drawn frame by frame with no randomness, so the same
// frame index always gives the same pixels. The build encodes it into the video file.
namespace intro {

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kFps = 30;
constexpr int kFrames = 90;  // 3 s

// Where the board sits in a frame (pixels, y down) and how large an orb is drawn.
constexpr float kBoardX = 360, kBoardY = 560;
constexpr float kOrbRadius = 40;
// From this frame on the merged orb sits in the centre, in its full colour.
constexpr int kMergedFrom = 52;
// Colour of the merged orb (the palette's "4").
eng::Color MergedOrbColor();

eng::Bitmap DrawFrame(int index);

// The sting under it: pops as the orbs land and a chime at the merge.
eng::AudioClip MakeSound();

}  // namespace intro
