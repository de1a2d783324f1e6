// A page may only make sound after the player's first touch, click or key; a device opened
// before it would start silenced, with a warning in the console. So the mixer opens in that
// first gesture, and until then the sources' settings wait here.
#include "engine/audio/Audio.h"

#include <emscripten.h>

#include <vector>

#include "engine/Log.h"

namespace eng {

namespace {

class GestureAudioDevice;
GestureAudioDevice* gDevice = nullptr;
bool gGestured = false;

class GestureAudioDevice : public AudioDevice {
  public:
    GestureAudioDevice() {
        gDevice = this;
        if (gGestured) Open();
    }
    ~GestureAudioDevice() override {
        if (gDevice == this) gDevice = nullptr;
    }

    void Open() {
        if (real_) return;
        real_ = OpenSdlAudioDevice();
        real_->SetMasterVolume(master_);
        for (Source& s : sources_) {
            s.id = real_->CreateSource();
            real_->SetClip(s.id, s.clip);
            real_->SetVolume(s.id, s.volume);
            real_->SetLoop(s.id, s.loop);
            // What loops (the music) goes on; a one-shot from before the touch is over.
            if (s.playing && s.loop) real_->Play(s.id);
        }
    }

    SourceId CreateSource() override {
        sources_.push_back({});
        if (real_) sources_.back().id = real_->CreateSource();
        return SourceId(sources_.size() - 1);
    }
    void SetClip(SourceId s, const AudioClip* clip) override {
        if (Source* src = At(s)) {
            src->clip = clip;
            if (real_) real_->SetClip(src->id, clip);
        }
    }
    void SetVolume(SourceId s, float v) override {
        if (Source* src = At(s)) {
            src->volume = v;
            if (real_) real_->SetVolume(src->id, v);
        }
    }
    void SetMasterVolume(float v) override {
        master_ = v;
        if (real_) real_->SetMasterVolume(v);
    }
    float MasterVolume() const override { return master_; }
    void SetLoop(SourceId s, bool loop) override {
        if (Source* src = At(s)) {
            src->loop = loop;
            if (real_) real_->SetLoop(src->id, loop);
        }
    }
    void Play(SourceId s) override {
        if (Source* src = At(s)) {
            src->playing = true;
            if (real_) real_->Play(src->id);
        }
    }
    void Stop(SourceId s) override {
        if (Source* src = At(s)) {
            src->playing = false;
            if (real_) real_->Stop(src->id);
        }
    }
    void Pause(SourceId s) override {
        if (Source* src = At(s)) {
            src->playing = false;
            if (real_) real_->Pause(src->id);
        }
    }
    bool IsPlaying(SourceId s) const override {
        const Source* src = s >= 0 && size_t(s) < sources_.size() ? &sources_[size_t(s)] : nullptr;
        if (!src) return false;
        if (real_) return real_->IsPlaying(src->id);
        return src->playing && src->loop;
    }

  private:
    struct Source {
        SourceId id = -1;  // on the real device, once open
        const AudioClip* clip = nullptr;
        float volume = 1;
        bool loop = false;
        bool playing = false;
    };
    Source* At(SourceId s) {
        return s >= 0 && size_t(s) < sources_.size() ? &sources_[size_t(s)] : nullptr;
    }

    std::unique_ptr<AudioDevice> real_;
    std::vector<Source> sources_;
    float master_ = 1;
};

}  // namespace

std::unique_ptr<AudioDevice> CreateAudioDevice() {
    return std::make_unique<GestureAudioDevice>();
}

}  // namespace eng

// Called by the page inside the player's first gesture.
extern "C" EMSCRIPTEN_KEEPALIVE void ringmerge_gesture() {
    if (eng::gGestured) return;
    eng::gGestured = true;
    if (eng::gDevice) eng::gDevice->Open();
}
