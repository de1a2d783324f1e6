#pragma once
#include <optional>
#include <string>

#include "engine/Event.h"

// The player's choices that are not progress: the orbs' palette, reduced motion and where the
// window was. They live in "preferences.json" in the data folder, apart from the settings
// file, and are written whole (atomically) on every change.
class Preferences {
  public:
    struct Window {
        int width = 0, height = 0;  // 0: never saved
        std::optional<int> x, y;
        bool fullscreen = false;
        friend bool operator==(const Window&, const Window&) = default;
    };
    struct Values {
        bool colourBlind = false;
        bool reducedMotion = false;
        Window window;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // The run's preferences; defaults until Load, and never written before it.
    static Preferences& Get();

    // Reads the file at path, which later changes are written to. A missing file gives the
    // defaults; an unreadable one is kept aside as path.corrupt-N, said once in the log.
    void Load(const std::string& path);
    // Back to defaults and to no file (tests).
    void Reset();

    const Values& values() const { return _values; }
    bool colourBlind() const { return _values.colourBlind; }
    void colourBlind(bool v);
    bool reducedMotion() const { return _values.reducedMotion; }
    void reducedMotion(bool v);
    const Window& window() const { return _values.window; }
    // Clamped into what the file accepts.
    void window(const Window& w);

    // After any change of a value.
    eng::Event<> changed;

    // The file's text, and back; nullopt with error set for anything but a whole, valid file.
    // A window size or place out of range is clamped into it; a window entry that is not one
    // is left out (the defaults' window), saying why in windowIgnored.
    static std::string Serialize(const Values& v);
    static std::optional<Values> Parse(const std::string& text, std::string* error,
                                       std::string* windowIgnored = nullptr);
    static std::string FileName() { return "preferences.json"; }

  private:
    void Store(const Values& v);

    Values _values;
    std::string _path;
    bool _handsOff = false;  // an unreadable file that could not be moved aside stays put
};
