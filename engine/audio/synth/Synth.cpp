#include "engine/audio/synth/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace eng {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;
constexpr int kFracBits = 32 - kTableBits;

const float* SineTable() {
    static const std::array<float, kTableSize + 1> table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i) t[i] = float(std::sin(2 * kPi * i / kTableSize));
        return t;
    }();
    return table.data();
}

// Table sine with a wrapping 32-bit phase: the music runs dozens of these for a million samples.
struct Osc {
    uint32_t phase = 0;
    uint32_t inc = 0;
    void SetFreq(double hz) { inc = uint32_t(std::llround(hz / kAudioRate * 4294967296.0)); }
    float Next() {
        const float* t = SineTable();
        uint32_t i = phase >> kFracBits;
        float f = float(phase & ((1u << kFracBits) - 1)) * (1.f / float(1u << kFracBits));
        phase += inc;
        return t[i] + (t[i + 1] - t[i]) * f;
    }
};

int Samples(double seconds) {
    return int(std::lround(seconds * kAudioRate));
}

// Per-sample factor that makes an exponential fall by 1/e in tau seconds.
float DecayFactor(double tau) {
    return float(std::exp(-1.0 / (tau * kAudioRate)));
}

double MidiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Partial {
    double ratio;
    float amp;
    float tauScale;  // higher partials die sooner, as in struck things
};

// All times in seconds; decay 0 holds the level until the release.
struct Env {
    double attack;
    double decay;
    double releaseAt;
    double release;
    double length;
};

// Adds a note; samples past the end of out are dropped.
void AddTone(std::vector<float>& out, double start, double freq, float amp, const Env& e,
             std::initializer_list<Partial> partials) {
    const int s0 = Samples(start);
    const int n = std::min(Samples(e.length), int(out.size()) - s0);
    const int a = std::max(1, Samples(e.attack));
    const int r = Samples(e.releaseAt);
    const int fade = Samples(0.004);  // never cut a wave off mid-swing
    const int total = Samples(e.length);
    const float rk = DecayFactor(e.release);
    for (const Partial& p : partials) {
        Osc osc;
        osc.SetFreq(freq * p.ratio);
        const float dk = e.decay > 0 ? DecayFactor(e.decay * p.tauScale) : 1.f;
        const float gain = amp * p.amp;
        float level = 1, rel = 1;
        for (int i = 0; i < n; ++i) {
            float att = i < a ? float(i) / a : 1.f;
            if (i >= a) level *= dk;
            if (i >= r) rel *= rk;
            float tail = i + fade > total ? float(total - i) / fade : 1.f;
            float env = att * level * rel * tail;
            if (i > a && env < 1e-5f) break;
            out[s0 + i] += gain * env * osc.Next();
        }
    }
}

// Raised-cosine ramps at both ends so a clip starts and stops at silence.
void FadeEnds(std::vector<float>& x, double inSeconds, double outSeconds) {
    const int in = std::min(Samples(inSeconds), int(x.size()));
    const int out = std::min(Samples(outSeconds), int(x.size()));
    for (int i = 0; i < in; ++i) x[i] *= float(0.5 - 0.5 * std::cos(kPi * i / in));
    for (int i = 0; i < out; ++i) x[x.size() - 1 - i] *= float(0.5 - 0.5 * std::cos(kPi * i / out));
}

AudioClip ToClip(std::string name, const std::vector<float>& x, float peak) {
    float max = 0;
    for (float v : x) max = std::max(max, std::abs(v));
    const float gain = max > 0 ? peak * 32767.f / max : 0.f;
    AudioClip clip{std::move(name), {}};
    clip.samples.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        clip.samples[i] = int16_t(std::clamp(std::lround(x[i] * gain), -32766L, 32766L));
    return clip;
}

// A soft wooden tick: a dropping sine with a quick fall.
AudioClip Tap() {
    std::vector<float> x(Samples(0.080));
    const float body = DecayFactor(0.013), click = DecayFactor(0.004), glide = DecayFactor(0.010);
    const int attack = Samples(0.0015);
    double phase = 0, phase2 = 0;
    float level = 1, level2 = 1, bend = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        double hz = 950 + 300 * bend;
        phase += hz / kAudioRate;
        phase2 += 2.01 * hz / kAudioRate;
        float att = int(i) < attack ? float(i) / attack : 1.f;
        x[i] = att * (level * float(std::sin(2 * kPi * phase)) +
                      0.15f * level2 * float(std::sin(2 * kPi * phase2)));
        level *= body;
        level2 *= click;
        bend *= glide;
    }
    FadeEnds(x, 0, 0.010);
    return ToClip("tap", x, 0.45f);
}

// An airy launch: noise through a rising band-pass, over a faint rising glide.
AudioClip Move() {
    std::vector<float> x(Samples(0.220));
    const double n = double(x.size());
    uint32_t seed = 0x9E3779B9u;
    // Two band-pass stages: one alone leaves too much hiss around the sweep.
    float low[2] = {0, 0}, band[2] = {0, 0};
    const float damp = 0.5f;
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / n;
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        float in = float(seed) * (2.f / 4294967296.f) - 1.f;
        const double fc = 400 * std::exp(std::log(7.0) * t);  // 400 Hz to 2.8 kHz
        const float f = float(2 * std::sin(kPi * fc / kAudioRate));
        for (int k = 0; k < 2; ++k) {
            low[k] += f * band[k];
            const float high = in - low[k] - damp * band[k];
            band[k] += f * high;
            in = band[k];
        }
        phase += (300 + 420 * t * t) / kAudioRate;
        const double shape = std::sin(kPi * std::pow(t, 0.6));
        x[i] = float(shape * shape) * (in + 0.12f * float(std::sin(2 * kPi * phase)));
    }
    return ToClip("move", x, 0.5f);
}

// The merge chime: a C major triad of little bells, rolled upwards.
AudioClip Combo() {
    std::vector<float> x(Samples(0.550));
    const Env bell{0.006, 0.16, 1, 1, 0.55};
    const std::initializer_list<Partial> partials = {
        {1.0, 1.f, 1.f}, {2.0, 0.35f, 0.4f}, {2.76, 0.1f, 0.25f}};
    AddTone(x, 0.000, MidiHz(84), 1.0f, bell, partials);  // C6
    AddTone(x, 0.030, MidiHz(88), 0.8f, bell, partials);  // E6
    AddTone(x, 0.060, MidiHz(91), 0.7f, bell, partials);  // G6
    FadeEnds(x, 0, 0.060);
    return ToClip("combo", x, 0.6f);
}

// Eight bars of I-vi-IV-V at 80 BPM; the second four add a melody. The last bar winds down so
// the loop point is a short breath from silence back into the first chord.
AudioClip Music() {
    constexpr double kBeat = 60.0 / 80;
    constexpr double kBar = 4 * kBeat;
    constexpr int kBars = 8;
    std::vector<float> x(Samples(kBars * kBar));

    struct Chord {
        int pad[3];
        int arp[4];
        int bass;
    };
    // Close voicings so the pad barely moves from chord to chord.
    const Chord chords[4] = {
        {{60, 64, 67}, {72, 76, 79, 84}, 48},  // C
        {{60, 64, 69}, {69, 72, 76, 81}, 45},  // Am
        {{60, 65, 69}, {69, 72, 77, 81}, 41},  // F
        {{59, 62, 67}, {67, 71, 74, 79}, 43},  // G
    };
    const int patternA[8] = {0, 1, 2, 1, 3, 2, 1, 2};
    const int patternB[8] = {0, 2, 3, 2, 1, 2, 3, 1};

    const std::initializer_list<Partial> padVoice = {{0.9975, 0.5f, 1}, {1.0025, 0.5f, 1}};
    const std::initializer_list<Partial> pluck = {
        {1.0, 1.f, 1.f}, {2.0, 0.25f, 0.45f}, {3.0, 0.08f, 0.3f}};
    const std::initializer_list<Partial> bassVoice = {{1.0, 1.f, 1.f}, {2.0, 0.3f, 0.6f}};
    const std::initializer_list<Partial> flute = {{1.0, 1.f, 1.f}, {2.0, 0.12f, 0.7f}};

    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& c = chords[bar % 4];
        const double t0 = bar * kBar;
        const bool last = bar == kBars - 1;

        const double padRelease = last ? 2.0 : kBar + 0.15;
        const Env pad{0.9, 0, padRelease, last ? 0.18 : 0.35, padRelease + 2.0};
        for (int note : c.pad) AddTone(x, t0, MidiHz(note), 0.06f, pad, padVoice);

        const Env bass{0.02, 1.2, 1.35, 0.08, 1.45};
        AddTone(x, t0, MidiHz(c.bass), 0.28f, bass, bassVoice);
        if (!last) AddTone(x, t0 + 2 * kBeat, MidiHz(c.bass), 0.22f, bass, bassVoice);

        const int* pattern = bar < 4 ? patternA : patternB;
        const Env pl{0.004, 0.35, 1.6, 0.1, 1.6};
        for (int k = 0; k < (last ? 6 : 8); ++k) {
            const float accent = k % 4 == 0 ? 1.f : 0.75f;
            AddTone(x, t0 + k * kBeat / 2, MidiHz(c.arp[pattern[k]]), 0.22f * accent, pl, pluck);
        }
    }

    struct Tune {
        double beat, beats;
        int note;
    };
    const Tune melody[] = {
        {16, 2, 76}, {18, 2, 79},     // E G
        {20, 3, 81}, {23, 1, 79},     // A . . G
        {24, 2, 77}, {26, 2, 81},     // F . A .
        {28, 2, 79}, {30, 0.75, 74},  // G . D
    };
    for (const Tune& m : melody) {
        const double len = m.beats * kBeat;
        const Env e{0.04, 0.9, len, 0.15, len + 0.8};
        AddTone(x, m.beat * kBeat, MidiHz(m.note), 0.16f, e, flute);
    }

    FadeEnds(x, 0.005, 0.4);
    return ToClip("background_music", x, 0.708f);  // -3 dBFS
}

}  // namespace

std::vector<AudioClip> SynthesizeGameClips() {
    std::vector<AudioClip> clips;
    clips.push_back(Tap());
    clips.push_back(Move());
    clips.push_back(Combo());
    clips.push_back(Music());
    return clips;
}

}  // namespace eng
