#pragma once
#include <optional>
#include <string>
#include <vector>

// The line both the game (with --log -) and the bare program write to stderr right after their
// first SDL_RenderPresent.
inline constexpr const char* kFirstFrameMarker = "First frame presented";

// Starts argv[0] with argv (searched on PATH), waits for the marker on its stderr, then asks it
// to quit (SIGTERM) and reaps it. Returns the milliseconds from just before the process was
// created to the marker, as a player waits; nullopt when it never came (its output is
// then copied to stderr).
// peakMb, when given, gets the process's peak resident memory at that moment (MiB).
std::optional<double> MsToFirstFrame(const std::vector<std::string>& argv,
                                     double* peakMb = nullptr);
