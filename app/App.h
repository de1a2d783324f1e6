#pragma once

namespace eng {
class Engine;
}

// The app's scenes, by name.
void RegisterScenes(eng::Engine& e);

// The whole program: parses the command line, starts the engine and runs it.
int RunApp(int argc, char** argv);
