#pragma once
#include <string>

#include "engine/Components.h"
#include "engine/Object.h"
#include "engine/audio/Audio.h"

// One sound of the game, played by its clip's name on a source of its own.
class Sound {
  public:
    const eng::AudioClip* clip = nullptr;  // outlives the sound
    bool loop = false;
    float volume = 1;  // 0 to 1

    std::string name() const { return clip ? clip->name : std::string(); }
    // Takes s as this sound's only source and sets it up; nothing plays yet.
    void AddSource(eng::AudioSource* s);
    // Each does nothing while the sound has no source.
    void Play();  // from the start, also when already playing
    void Stop();
    void Pause();

    eng::AudioSource* audioSource() const { return source.Get(); }

  private:
    eng::Ref<eng::AudioSource> source;
};
