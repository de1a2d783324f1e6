/*
 * Finds sounds by name in the scene's list and plays, pauses or stops the first match; a name with
 * no match makes no sound. Awake gives each sound an audio source of its own.
 */
#include "screens/SoundManager.h"

#include "engine/Engine.h"
#include "progress/GameSettings.h"

namespace {
// Without a store the record's defaults apply: both switches on.
bool SoundOn() {
    return !GameSettings::settings || GameSettings::settings->sound();
}
bool MusicOn() {
    return !GameSettings::settings || GameSettings::settings->music();
}
}  // namespace

void SoundManager::Awake() {
    // A copy that its GameManager has already destroyed must not take audio channels.
    if (!gameObject().alive()) return;
    for (Sound& s : sounds) s.AddSource(gameObject().AddComponent<eng::AudioSource>());
}

Sound* SoundManager::Find(const std::string& name) {
    for (Sound& s : sounds)
        if (s.name() == name) return &s;
    return nullptr;
}

void SoundManager::Tap() {
    PlayEffect("tap");
}

void SoundManager::PlayEffect(const std::string& name) {
    if (!SoundOn()) return;
    if (Sound* s = Find(name)) s->Play();
}

void SoundManager::PlayMusic(const std::string& name) {
    // _playingBg stays as it was when the music switch is off, so the same call works once the
    // switch is on.
    if (!MusicOn() || name == _playingBg) return;
    _playingBg = name;
    if (Sound* s = Find(name)) s->Play();
}

// Stopping does not ask the music switch, so music that is already playing can still be silenced
// after the switch goes off.
void SoundManager::StopMusic(const std::string& name) {
    Sound* s = Find(name);
    if (!s) return;
    _playingBg.clear();
    s->Stop();
}

void SoundManager::PauseMusic(const std::string& name) {
    if (Sound* s = Find(name)) s->Pause();
}
