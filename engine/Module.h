#pragma once
// Modules of our own, opened at run time: what they link is loaded only when they are first
// needed, not at every start.
#include <string>

namespace eng {

// The table that the module FILE's extern "C" function ENTRY returns, when the table's first
// member (an int) equals version. FILE is looked for next to the program (a build), then in
// ../lib/ringmerge (an install); the module stays loaded for the run. Null with why set when
// no place has a module of this build.
const void* OpenModule(const char* file, const char* entry, int version, std::string* why);

}  // namespace eng
