#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/audio/Audio.h"

// The SDL_mixer device lives apart from the null one so that a program without sound (the
// leaderboard server) links the engine without SDL.
namespace eng {
namespace {

float ClampVolume(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return std::min(v, 1.f);
}

}  // namespace

namespace {

// Mixer channel i belongs to source i. Only one of these is open at a time. The mixer runs in
// the clips' own format and SDL converts its output for the hardware, so a sound plays straight
// from its clip's samples: nothing is copied or converted when it first plays.
class MixerAudioDevice : public AudioDevice {
  public:
    ~MixerAudioDevice() override {
        Mix_HaltChannel(-1);
        for (auto& [clip, cached] : chunks_) Mix_FreeChunk(cached.chunk);
        chunks_.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    SourceId CreateSource() override {
        sources_.emplace_back();
        int n = int(sources_.size());
        if (Mix_AllocateChannels(-1) < n) Mix_AllocateChannels(n);
        ApplyVolume(n - 1);
        return n - 1;
    }

    void SetClip(SourceId s, const AudioClip* clip) override {
        if (Valid(s)) sources_[s].clip = clip;
    }

    void SetVolume(SourceId s, float v) override {
        if (!Valid(s)) return;
        sources_[s].volume = ClampVolume(v);
        ApplyVolume(s);
    }

    void SetMasterVolume(float v) override {
        master_ = ClampVolume(v);
        for (int s = 0; s < int(sources_.size()); ++s) ApplyVolume(s);
    }
    float MasterVolume() const override { return master_; }

    void SetLoop(SourceId s, bool loop) override {
        if (Valid(s)) sources_[s].loop = loop;
    }

    void Play(SourceId s) override {
        if (!Valid(s)) return;
        Mix_HaltChannel(s);
        Mix_Chunk* chunk = ChunkFor(sources_[s].clip);
        if (!chunk) return;
        if (Mix_PlayChannel(s, chunk, sources_[s].loop ? -1 : 0) < 0)
            Log::Warn(std::string("Audio: cannot play ") + sources_[s].clip->name + " (" +
                      Mix_GetError() + ")");
    }

    void Stop(SourceId s) override {
        if (Valid(s)) Mix_HaltChannel(s);
    }

    void Pause(SourceId s) override {
        if (!Valid(s)) return;
        Mix_Pause(s);
        // The mixer stamps a pause with SDL_GetTicks(), so one in the first millisecond after
        // SDL starts is lost. Play restarts anyway, so halting sounds the same.
        if (Mix_Playing(s) && !Mix_Paused(s)) Mix_HaltChannel(s);
    }

    bool IsPlaying(SourceId s) const override {
        return Valid(s) && Mix_Playing(s) && !Mix_Paused(s);
    }

  private:
    struct SourceState {
        const AudioClip* clip = nullptr;
        bool loop = false;
        float volume = 1;
    };
    struct Cached {
        Mix_Chunk* chunk = nullptr;  // reads the clip's samples in place
        const int16_t* from = nullptr;
        size_t count = 0;
    };

    bool Valid(SourceId s) const { return s >= 0 && size_t(s) < sources_.size(); }
    void ApplyVolume(SourceId s) {
        Mix_Volume(s, int(std::lround(sources_[s].volume * master_ * MIX_MAX_VOLUME)));
    }

    Mix_Chunk* ChunkFor(const AudioClip* clip) {
        if (!clip || clip->samples.empty()) return nullptr;
        auto it = chunks_.find(clip);
        if (it != chunks_.end()) {
            Cached& c = it->second;
            if (c.from == clip->samples.data() && c.count == clip->samples.size()) return c.chunk;
            // A new clip now lives at a dead clip's address: drop the stale chunk.
            for (int ch = 0; ch < int(sources_.size()); ++ch)
                if (Mix_GetChunk(ch) == c.chunk) Mix_HaltChannel(ch);
            Mix_FreeChunk(c.chunk);
            chunks_.erase(it);
        }
        Mix_Chunk* chunk =
            Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(clip->samples.data())),
                              Uint32(clip->samples.size() * sizeof(int16_t)));
        if (!chunk) {
            Log::Warn("Audio: cannot prepare " + clip->name + " (" + Mix_GetError() + ")");
            return nullptr;
        }
        chunks_[clip] = {chunk, clip->samples.data(), clip->samples.size()};
        return chunk;
    }

    std::vector<SourceState> sources_;
    float master_ = 1;
    std::unordered_map<const AudioClip*, Cached> chunks_;
};

// Silent, but keeps SDL's audio subsystem until the run ends: quitting it waits for the
// driver's device thread (ALSA's wakes every 100 ms), which would hold up the first frame.
class UnopenedAudioDevice : public NullAudioDevice {
  public:
    ~UnopenedAudioDevice() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        Log::Warn(std::string("Audio: no audio device (") + SDL_GetError() + "), sound is off");
        return std::make_unique<NullAudioDevice>();
    }
    // No format changes allowed: SDL then converts for the hardware as it plays.
    if (Mix_OpenAudioDevice(kAudioRate, AUDIO_S16SYS, 1, 1024, nullptr, 0) < 0) {
        Log::Warn(std::string("Audio: no audio device (") + Mix_GetError() + "), sound is off");
        return std::make_unique<UnopenedAudioDevice>();
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Line(std::string("Audio: ") + (driver ? driver : "?") + " driver, " +
              std::to_string(kAudioRate) + " Hz mono mix");
    return std::make_unique<MixerAudioDevice>();
}

}  // namespace eng
