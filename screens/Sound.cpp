/*
 * Copies the clip, volume and loop flag to an audio source when it is assigned; later field
 * changes need another AddSource.
 */
#include "screens/Sound.h"

void Sound::AddSource(eng::AudioSource* s) {
    source = s;
    if (!s) return;
    s->SetClip(clip);
    s->SetVolume(volume);
    s->SetLoop(loop);
}

void Sound::Play() {
    if (auto* s = source.Get()) s->Play();
}

void Sound::Stop() {
    if (auto* s = source.Get()) s->Stop();
}

void Sound::Pause() {
    if (auto* s = source.Get()) s->Pause();
}
