#include "engine/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/audio/synth/Synth.h"

namespace eng {
namespace {

std::vector<std::string> Ops(const NullAudioDevice& d) {
    std::vector<std::string> out;
    for (const auto& c : d.log) out.push_back(c.op + ":" + c.clip);
    return out;
}

TEST(AudioNullDevice, RecordsCallsWithClipNamesAndRestartsOnPlay) {
    AudioClip tap{"tap", {1, 2, 3}};
    NullAudioDevice d;
    SourceId a = d.CreateSource();
    SourceId b = d.CreateSource();
    ASSERT_NE(a, b);
    d.SetClip(a, &tap);
    d.SetVolume(a, 0.25f);
    d.SetLoop(a, true);

    d.Play(a);
    EXPECT_TRUE(d.IsPlaying(a));
    EXPECT_FALSE(d.IsPlaying(b));
    d.Pause(a);
    EXPECT_FALSE(d.IsPlaying(a));
    EXPECT_TRUE(d.sources[a].paused);
    d.Play(a);  // from the start again, no longer paused
    EXPECT_TRUE(d.IsPlaying(a));
    EXPECT_FALSE(d.sources[a].paused);
    d.Play(a);  // while already playing
    d.Stop(a);
    EXPECT_FALSE(d.IsPlaying(a));
    d.Play(b);  // a source without a clip

    EXPECT_EQ(d.sources[a].plays, 3);
    EXPECT_FLOAT_EQ(d.sources[a].volume, 0.25f);
    EXPECT_TRUE(d.sources[a].loop);
    EXPECT_EQ(Ops(d), (std::vector<std::string>{"play:tap", "pause:tap", "play:tap", "play:tap",
                                                "stop:tap", "play:"}));
}

// A headless run plays sounds for ever: the log keeps only the latest calls, in order.
TEST(AudioNullDevice, LogStaysBoundedAndKeepsTheLatestCalls) {
    AudioClip tap{"tap", {1}}, move{"move", {1}};
    NullAudioDevice d;
    d.logLimit = 8;
    const SourceId a = d.CreateSource(), b = d.CreateSource();
    d.SetClip(a, &tap);
    d.SetClip(b, &move);
    for (int i = 0; i < 1000; ++i) {
        d.Play(a);
        d.Stop(b);
        EXPECT_LE(d.log.size(), 8u);
    }
    d.Play(b);
    ASSERT_GE(d.log.size(), 3u);
    const auto ops = Ops(d);
    EXPECT_EQ(std::vector<std::string>(ops.end() - 3, ops.end()),
              (std::vector<std::string>{"play:tap", "stop:move", "play:move"}));
    EXPECT_EQ(d.sources[size_t(a)].plays, 1000);  // counts are kept whole
}

TEST(AudioNullDevice, IgnoresInvalidSources) {
    AudioClip tap{"tap", {1}};
    NullAudioDevice d;
    d.CreateSource();
    for (SourceId bad : {-1, 1, 1000}) {
        d.SetClip(bad, &tap);
        d.SetVolume(bad, 1);
        d.SetLoop(bad, true);
        d.Play(bad);
        d.Pause(bad);
        d.Stop(bad);
        EXPECT_FALSE(d.IsPlaying(bad));
    }
    EXPECT_TRUE(d.log.empty());
    ASSERT_EQ(d.sources.size(), 1u);
    EXPECT_EQ(d.sources[0].plays, 0);
    EXPECT_EQ(d.sources[0].clip, nullptr);
}

class AudioSynth : public testing::Test {
  protected:
    // The clips as the game ships them, embedded by the build.
    static void SetUpTestSuite() { clips_ = new std::vector<AudioClip>(PrebuiltGameClips()); }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    static const AudioClip* Find(const std::string& name) {
        for (const auto& c : *clips_)
            if (c.name == name) return &c;
        return nullptr;
    }
    static std::vector<AudioClip>* clips_;
};
std::vector<AudioClip>* AudioSynth::clips_ = nullptr;

TEST_F(AudioSynth, ClipsHaveTheirLengthsAndAreLoudButNeverClip) {
    struct Case {
        const char* name;
        float minSeconds, maxSeconds;
    };
    const Case cases[] = {
        {"tap", 0.06f, 0.09f},
        {"move", 0.18f, 0.25f},
        {"combo", 0.4f, 0.6f},
        {"background_music", 20.f, 60.f},
    };
    EXPECT_EQ(clips_->size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip* clip = Find(c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->Seconds(), c.minSeconds);
        EXPECT_LE(clip->Seconds(), c.maxSeconds);
        int peak = 0;
        double sum = 0;
        for (int16_t s : clip->samples) {
            peak = std::max(peak, std::abs(int(s)));
            sum += double(s) * s;
        }
        EXPECT_LT(peak, 32767);
        EXPECT_GT(peak, 8000);  // not left near silent by a wrong gain
        EXPECT_GT(std::sqrt(sum / clip->samples.size()), 500.0);
        // Starting or stopping mid-wave clicks.
        EXPECT_LT(std::abs(int(clip->samples.front())), 200);
        EXPECT_LT(std::abs(int(clip->samples.back())), 200);
    }
}

TEST_F(AudioSynth, MusicLoopsWithoutAJump) {
    const AudioClip* music = Find("background_music");
    ASSERT_NE(music, nullptr);
    const auto& s = music->samples;
    // A step across the seam clicks on every loop.
    int seam = std::abs(int(s.front()) - int(s.back()));
    EXPECT_LT(seam, 100);
    // And the music is not silent for long around it: the loop must not feel like a stop.
    auto rms = [&](size_t from, size_t n) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i) sum += double(s[i]) * s[i];
        return std::sqrt(sum / n);
    };
    EXPECT_GT(rms(kAudioRate / 2, kAudioRate / 2), 300.0);
    EXPECT_GT(rms(s.size() - kAudioRate, kAudioRate / 2), 300.0);
}

// The build made them in another process: same names, order and every sample.
TEST_F(AudioSynth, ShippedClipsAreExactlyTheSynthesis) {
    std::vector<AudioClip> fresh = SynthesizeGameClips();
    ASSERT_EQ(fresh.size(), clips_->size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(fresh[i].name);
        EXPECT_EQ((*clips_)[i].name, fresh[i].name);
        EXPECT_EQ((*clips_)[i].samples, fresh[i].samples);
    }
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<std::string> CaptureLog(const std::function<void()>& body) {
    std::vector<std::string> lines;
    Log::Sink old = Log::SetSink([&](const std::string& l) { lines.push_back(l); });
    body();
    Log::SetSink(old);
    return lines;
}

TEST(AudioDevice, FallsBackToNullWithOneLogLineWhenNoDeviceOpens) {
    struct Case {
        const char* driver;
        const char* file;     // where the disk driver would write
        bool holdsSubsystem;  // until the device goes
    };
    const Case cases[] = {
        {"nonexistent", "", false},
        // The disk driver starts, but cannot open a device in a missing folder. Quitting the
        // subsystem then waits for the driver's thread, which belongs to the end of the run.
        {"disk", "/nonexistent/ringmerge/audio.raw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ScopedEnv file("SDL_DISKAUDIOFILE", c.file);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        std::unique_ptr<AudioDevice> d;
        auto lines = CaptureLog([&] { d = CreateAudioDevice(); });
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->IsNull());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("sound is off"), std::string::npos) << lines[0];
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.holdsSubsystem);
        d.reset();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

// The dummy driver mixes without hardware, so the mixer path runs on CI too.
TEST(AudioDevice, MixerDevicePlaysPausesAndStops) {
    // Declared first: sounds play from their clips' samples, so clips outlive the device.
    AudioClip loop{"loop", std::vector<int16_t>(kAudioRate)};
    for (size_t i = 0; i < loop.samples.size(); ++i) loop.samples[i] = int16_t(i * 7919);
    AudioClip empty{"empty", {}};
    ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    std::unique_ptr<AudioDevice> d;
    CaptureLog([&] { d = CreateAudioDevice(); });
    if (d->IsNull()) GTEST_SKIP() << "the dummy audio driver did not open";

    SourceId a = d->CreateSource();
    SourceId b = d->CreateSource();
    SourceId c = d->CreateSource();
    d->SetClip(a, &loop);
    d->SetLoop(a, true);
    d->SetVolume(a, 0.5f);
    d->SetClip(c, &empty);

    d->Play(a);
    EXPECT_TRUE(d->IsPlaying(a));
    // The mixer runs in the clips' format and gets the clip sample for sample (source i is
    // mixer channel i).
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
    EXPECT_EQ(freq, kAudioRate);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 1);
    const Mix_Chunk* chunk = Mix_GetChunk(a);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->alen, loop.samples.size() * sizeof(int16_t));
    std::vector<int16_t> played(loop.samples.size());
    std::memcpy(played.data(), chunk->abuf, chunk->alen);
    EXPECT_EQ(played, loop.samples);
    d->Pause(a);
    EXPECT_FALSE(d->IsPlaying(a));
    d->Play(a);
    EXPECT_TRUE(d->IsPlaying(a));
    d->Play(b);  // no clip
    d->Play(c);  // nothing to play
    EXPECT_FALSE(d->IsPlaying(b));
    EXPECT_FALSE(d->IsPlaying(c));
    d->Play(99);
    EXPECT_FALSE(d->IsPlaying(99));
    d->Stop(a);
    EXPECT_FALSE(d->IsPlaying(a));
}

}  // namespace
}  // namespace eng
