#pragma once
#include <string>

namespace eng {

// The app's persistent data folder ($XDG_DATA_HOME/ringmerge unless set).
class Paths {
  public:
    static void SetDataDir(const std::string& dir);
    static const std::string& DataDir();  // set by the app before any scene loads
    static std::string DefaultDataDir();  // $XDG_DATA_HOME/ringmerge or ~/.local/share/ringmerge
    // $XDG_STATE_HOME/ringmerge/game.log or ~/.local/state/ringmerge/game.log; "" where the
    // platform has no such file (the page's console is its log).
    static std::string DefaultLogFile();
    // The folder of the running program, "" when it cannot be told.
    static std::string ProgramDir();
    // The data an installed game carries: "../share/ringmerge" beside its program's folder,
    // when that folder holds marker; else "".
    static std::string InstalledDataDir(const std::string& marker);
};

}  // namespace eng
