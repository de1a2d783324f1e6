#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

// Mono 16-bit PCM at kAudioRate; clips are synthesised at build time, not loaded.
constexpr int kAudioRate = 44100;

struct AudioClip {
    std::string name;  // the clip's asset name; sounds are played by it
    std::vector<int16_t> samples;
    float Seconds() const { return float(samples.size()) / kAudioRate; }
};

using SourceId = int;

// One source plays one clip at a time on its own channel.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual SourceId CreateSource() = 0;
    // The clip outlives the source: it plays from the clip's own samples.
    virtual void SetClip(SourceId s, const AudioClip* clip) = 0;
    virtual void SetVolume(SourceId s, float v) = 0;  // 0..1
    // Scales every source at once (ducking under something louder); 0..1, 1 at start.
    virtual void SetMasterVolume(float v) = 0;
    virtual float MasterVolume() const = 0;
    virtual void SetLoop(SourceId s, bool loop) = 0;
    virtual void Play(SourceId s) = 0;  // from the start, also when already playing
    virtual void Stop(SourceId s) = 0;
    virtual void Pause(SourceId s) = 0;
    virtual bool IsPlaying(SourceId s) const = 0;
    virtual bool IsNull() const { return false; }
};

// Records every call; used by tests, --headless and when no device opens.
class NullAudioDevice : public AudioDevice {
  public:
    struct Source {
        const AudioClip* clip = nullptr;
        float volume = 1;
        bool loop = false;
        bool playing = false;
        bool paused = false;
        int plays = 0;  // Play() calls
    };
    struct Call {
        std::string op;    // "play", "stop", "pause"
        std::string clip;  // clip name or ""
    };
    SourceId CreateSource() override;
    void SetClip(SourceId s, const AudioClip* clip) override;
    void SetVolume(SourceId s, float v) override;
    void SetMasterVolume(float v) override;
    float MasterVolume() const override { return master; }
    void SetLoop(SourceId s, bool loop) override;
    void Play(SourceId s) override;
    void Stop(SourceId s) override;
    void Pause(SourceId s) override;
    bool IsPlaying(SourceId s) const override;
    bool IsNull() const override { return true; }

    std::vector<Source> sources;  // volume: the source's own, before the master volume
    float master = 1;
    // The latest calls, oldest first. A long headless run plays sounds for ever, so once
    // the log reaches logLimit its older half goes.
    std::vector<Call> log;
    size_t logLimit = 4096;

  private:
    void Record(const char* op, const Source& src);
};

// Opens SDL_mixer now; on failure logs one line and returns a NullAudioDevice.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice();

// The platform's device: SDL_mixer, opened now on the desktop; in a browser, which lets a
// page sound only after the player's first touch, a device that opens it then.
std::unique_ptr<AudioDevice> CreateAudioDevice();

// The game's clips, synthesised by the build: "tap", "move", "combo", "background_music".
std::vector<AudioClip> PrebuiltGameClips();

}  // namespace eng
