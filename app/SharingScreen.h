#pragma once
#include <string>

#include "engine/Engine.h"
#include "sdk/Recorder.h"

// The recorder's sharing screen in the game's look: the clip's first picture, its length
// and where it was saved, with buttons to open the folder, play the clip and close.
eng::GameObject* BuildSharingScreen(eng::Engine& e, const sdk::SharingView& view);

// "m:ss", rounded to the second.
std::string ClipLength(double seconds);
// A long path broken after its slashes into lines of about maxChars.
std::string WrapPath(const std::string& path, size_t maxChars);
