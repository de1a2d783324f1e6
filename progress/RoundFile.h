#pragma once
#include <optional>
#include <string>

#include "progress/KeptRound.h"

// "round.json" in the data folder: the round in play, so that a closed window, a crash or a
// power cut never costs it. Off until the app turns it on: tools and tests that play rounds
// leave the player's kept round alone.
class RoundFile {
  public:
    static void Enable(bool on);
    static bool enabled();
    static std::string Path();

    // The kept round, read from the file the first time it is asked for. A file that cannot
    // be read is kept aside as "round.json.corrupt-N", which one log line says.
    static const std::optional<KeptRound>& Kept();
    // Replaces the kept round; the file is written atomically off the main thread.
    static void Keep(const KeptRound& round);
    // No kept round any more: the file goes, before this returns.
    static void Drop();
    // Returns once every write and removal asked for so far is done.
    static void Flush();
    // Tests: the worker takes no job until someone flushes, as on the slowest disk.
    static void HoldWritesUntilFlush(bool on);
    // Reads a file without touching it; nullopt with error set when there is none to show.
    static std::optional<KeptRound> Read(const std::string& path, std::string* error);

    // The next round screen continues the kept round instead of starting a new one.
    static void ContinueNext(bool on);
    static bool TakeContinue();

    // Forgets what was read, so the next Kept() reads the file again (a new data folder).
    static void Forget();
};
