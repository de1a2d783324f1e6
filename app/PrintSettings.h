#pragma once
#include <iosfwd>

// --print-settings: the record of "settings.dat" in the data folder as JSON on out.
// Read-only. 0 on success; 1 with a message on err when the file is missing or unreadable.
int PrintSettings(std::ostream& out, std::ostream& err);
