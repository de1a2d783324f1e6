#pragma once

// The whole program: parses the command line, starts the engine and runs it.
int RunApp(int argc, char** argv);
