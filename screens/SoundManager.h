#pragma once
#include <string>
#include <vector>

#include "engine/Object.h"
#include "screens/Sound.h"

// Plays the game's effects and music by name. Effects follow the sound switch, music
// the music switch, both read at the moment of playing.
class SoundManager : public eng::Component {
  public:
    std::vector<Sound> sounds;  // set in the scene

    void Awake() override;

    void Tap();
    void PlayEffect(const std::string& name);
    // Never restarts the music it last started and has not stopped since.
    void PlayMusic(const std::string& name);
    void StopMusic(const std::string& name);
    void PauseMusic(const std::string& name);

    const std::string& playingBg() const { return _playingBg; }
    // First sound with exactly this name, or null.
    Sound* Find(const std::string& name);

  private:
    std::string _playingBg;
};
