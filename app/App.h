#pragma once
#include <string>

namespace eng {
class Engine;
}

// The app's scenes, by name. With a video path, "MainMenu" opens with that intro once.
void RegisterScenes(eng::Engine& e, const std::string& introVideo = {});

// The whole program: parses the command line, starts the engine and runs it.
int RunApp(int argc, char** argv);
