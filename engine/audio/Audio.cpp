/*
 * Keeps a silent device's state in a vector of sources, where a source's id is its index and calls
 * with an id out of range do nothing. Play, Stop and Pause update the flags that IsPlaying reads,
 * then log themselves through Record. No clock runs here, so even a source that does not loop
 * counts as playing until Stop or Pause.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/Log.h"

namespace eng {
namespace {

float ClampVolume(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return std::min(v, 1.f);
}

}  // namespace

// ---- NullAudioDevice ----

SourceId NullAudioDevice::CreateSource() {
    sources.emplace_back();
    return SourceId(sources.size() - 1);
}

void NullAudioDevice::SetClip(SourceId s, const AudioClip* clip) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    sources[s].clip = clip;
}

void NullAudioDevice::SetVolume(SourceId s, float v) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    sources[s].volume = ClampVolume(v);
}

void NullAudioDevice::SetMasterVolume(float v) {
    master = ClampVolume(v);
}

void NullAudioDevice::SetLoop(SourceId s, bool loop) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    sources[s].loop = loop;
}

void NullAudioDevice::Play(SourceId s) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    Source& src = sources[s];
    src.plays++;
    src.playing = true;
    src.paused = false;
    Record("play", src);
}

void NullAudioDevice::Stop(SourceId s) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    Source& src = sources[s];
    src.playing = false;
    src.paused = false;
    Record("stop", src);
}

void NullAudioDevice::Pause(SourceId s) {
    if (s < 0 || size_t(s) >= sources.size()) return;
    Source& src = sources[s];
    // Nothing to hold when it is not sounding.
    src.paused = src.playing;
    Record("pause", src);
}

void NullAudioDevice::Record(const char* op, const Source& src) {
    // Trims before appending: at a logLimit of 4096, a log of 4096 drops 2048 entries and ends at
    // 2049. A logLimit of 0 turns trimming off.
    if (logLimit > 0 && log.size() >= logLimit)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - logLimit / 2));
    // The name is copied, so the entry does not depend on the clip's lifetime.
    log.push_back({op, src.clip ? src.clip->name : ""});
}

bool NullAudioDevice::IsPlaying(SourceId s) const {
    if (s < 0 || size_t(s) >= sources.size()) return false;
    // Pause leaves playing set, so both flags count.
    return sources[s].playing && !sources[s].paused;
}

}  // namespace eng
