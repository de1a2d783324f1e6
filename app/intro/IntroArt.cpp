/*
 * Draws the animation's frames in software and synthesises its sound, with no state carried from
 * one frame to the next. DrawFrame turns the index into seconds; most elements take their progress
 * from Phase with their own start and length, then paint onto a float RGB Canvas, later layers
 * over earlier ones. Shapes and letters are distance functions passed through Coverage, and
 * Canvas::Finish applies the fade and converts to 8-bit RGBA. MakeSound repeats the same start
 * times as literals, so a change of timing has to be made in both.
 */
#include "app/intro/IntroArt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Easing.h"
#include "engine/render/Picture.h"
#include "services/GameManager.h"

namespace intro {

namespace {

constexpr float kPi = 3.14159265358979f;
// Six slots at radius 100 stand 100 px apart, so discs of radius 44 leave a 12 px gap; twelve at
// radius 200 stand about 103.5 px apart.
constexpr float kRing1 = 100, kRing2 = 200, kSlotRadius = 44;
// The launcher's orb is drawn at 0.8 of kOrbRadius, 32 px, so from the orbit at 290 it reaches
// 322, the middle line of the lap arc.
constexpr float kOrbit = 290, kArcRadius = 322;

using eng::Clamp01;
using eng::Coverage;
using eng::Smooth;

// 0 before start, 1 after start + length, linear between.
float Phase(float t, float start, float length) {
    // length is a divisor and must be positive. Phase(1.4, 1.2, 0.4) gives 0.5.
    return Clamp01((t - start) / length);
}
// This curve overshoots 1 before settling, so things scaled by it swell past full size for a
// moment.
float OutBack(float t) {
    return eng::Evaluate(eng::Ease::OutBack, t);
}

struct V {
    float x, y;
};

float Len(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Stroke primitives in glyph units (y up), as distance functions.
struct Stroke {
    enum Kind { Line, Arc } kind;
    V a, b;           // line ends, or the arc's centre in a
    float r = 0;      // arc radius
    float from = 0;   // arc start, degrees counter-clockwise from +x
    float sweep = 0;  // degrees, signed
};

// h is the foot of the perpendicular from p, clamped to the segment, so past an end the distance
// is to that end and strokes get round caps. The 1e-9 floor keeps a zero-length segment from
// dividing by zero: h is 0 and the result is the distance to a, a plain dot.
float SegmentDistance(V p, V a, V b) {
    const float bx = b.x - a.x, by = b.y - a.y;
    const float h =
        Clamp01(((p.x - a.x) * bx + (p.y - a.y) * by) / std::max(bx * bx + by * by, 1e-9f));
    return Len(p.x - a.x - bx * h, p.y - a.y - by * h);
}

float ArcDistance(V p, const Stroke& s) {
    const float dx = p.x - s.a.x, dy = p.y - s.a.y;
    // The angle from the arc's start, measured in the direction of the sweep. For an arc from 90
    // sweeping -180, a point at 0 degrees gives 90 and lies on it; a point at 180 degrees gives
    // 270 and lies beyond its end.
    float along = std::atan2(dy, dx) * 180 / kPi - s.from;
    if (s.sweep < 0) along = -along;
    // fmod keeps the sign of its input, so -90 stays -90; adding 360 and reducing again brings it
    // to 270, within 0 to 360.
    along = std::fmod(std::fmod(along, 360.f) + 360.f, 360.f);
    if (along <= std::abs(s.sweep)) return std::abs(Len(dx, dy) - s.r);
    auto end = [&](float deg) {
        const float a = deg * kPi / 180;
        return Len(p.x - (s.a.x + std::cos(a) * s.r), p.y - (s.a.y + std::sin(a) * s.r));
    };
    // Outside the sweep the nearer end point counts, which rounds the arc's ends as well.
    return std::min(end(s.from), end(s.from + s.sweep));
}

Stroke L(float x0, float y0, float x1, float y1) {
    return {Stroke::Line, {x0, y0}, {x1, y1}};
}
Stroke A(float cx, float cy, float r, float from, float sweep) {
    return {Stroke::Arc, {cx, cy}, {}, r, from, sweep};
}

struct Glyph {
    float width;
    std::vector<Stroke> strokes;
};

// A small stroke alphabet: just the letters of the title and the orbs' digits. Units are
// the cap height, baseline at 0.
const Glyph& GlyphFor(char c) {
    // Any character without a glyph, a space included, advances by 0.4 and draws nothing. The
    // glyphs are static, so the returned references stay valid between calls.
    static const Glyph none{0.4f, {}};
    static const Glyph R{0.62f,
                         {L(0, 0, 0, 1), L(0, 1, 0.33f, 1), A(0.33f, 0.75f, 0.25f, 90, -180),
                          L(0.33f, 0.5f, 0, 0.5f), L(0.3f, 0.5f, 0.6f, 0)}};
    // The second stroke has equal ends and becomes the dot of the letter.
    static const Glyph i{0.1f, {L(0.05f, 0, 0.05f, 0.62f), L(0.05f, 0.88f, 0.05f, 0.88f)}};
    static const Glyph n{
        0.52f, {L(0, 0, 0, 0.62f), A(0.26f, 0.36f, 0.26f, 180, -180), L(0.52f, 0.36f, 0.52f, 0)}};
    static const Glyph g{0.54f,
                         {A(0.26f, 0.32f, 0.27f, 0, 360), L(0.53f, 0.62f, 0.53f, -0.08f),
                          A(0.27f, -0.08f, 0.26f, 0, -165)}};
    static const Glyph M{
        0.82f,
        {L(0, 0, 0, 1), L(0, 1, 0.41f, 0.32f), L(0.41f, 0.32f, 0.82f, 1), L(0.82f, 1, 0.82f, 0)}};
    static const Glyph e{0.54f, {L(0.02f, 0.31f, 0.54f, 0.31f), A(0.27f, 0.31f, 0.27f, 0, 315)}};
    static const Glyph r{0.36f, {L(0, 0, 0, 0.62f), A(0.32f, 0.3f, 0.32f, 180, -90)}};
    static const Glyph d1{0.3f, {L(0.2f, 0, 0.2f, 1), L(0.2f, 1, 0, 0.8f)}};
    static const Glyph d2{
        0.56f, {A(0.28f, 0.72f, 0.28f, 160, -200), L(0.52f, 0.58f, 0, 0), L(0, 0, 0.56f, 0)}};
    static const Glyph d3{0.52f,
                          {A(0.25f, 0.76f, 0.24f, 150, -240), A(0.25f, 0.27f, 0.27f, 90, -240)}};
    static const Glyph d4{0.6f,
                          {L(0.45f, 0, 0.45f, 1), L(0.45f, 1, 0, 0.3f), L(0, 0.3f, 0.6f, 0.3f)}};
    // The upper stroke belongs to a larger circle centred to the right: it starts at (0, 0.3), the
    // left edge of the bowl, and ends near (0.28, 0.76).
    static const Glyph d6{0.54f, {A(0.27f, 0.3f, 0.27f, 0, 360), A(0.52f, 0.3f, 0.52f, 180, -62)}};
    static const Glyph d8{0.52f, {A(0.26f, 0.76f, 0.22f, 0, 360), A(0.26f, 0.27f, 0.27f, 0, 360)}};
    switch (c) {
        case 'R':
            return R;
        case 'i':
            return i;
        case 'n':
            return n;
        case 'g':
            return g;
        case 'M':
            return M;
        case 'e':
            return e;
        case 'r':
            return r;
        case '1':
            return d1;
        case '2':
            return d2;
        case '3':
            return d3;
        case '4':
            return d4;
        case '6':
            return d6;
        case '8':
            return d8;
        default:
            return none;
    }
}

constexpr float kTracking = 0.16f;  // gap between glyphs, in cap heights

// The gap after the last glyph is taken off again, so centring is not shifted. "16" gives 0.3 +
// 0.16 + 0.54 = 1.0 cap heights.
float TextWidth(const std::string& s) {
    float w = 0;
    for (char c : s) w += GlyphFor(c).width + kTracking;
    return s.empty() ? 0 : w - kTracking;
}

eng::Color Rgb(int r, int g, int b) {
    return eng::Color::Rgb255(r, g, b);
}

class Canvas {
  public:
    // Pixels are three floats each, row by row from the top. Blending at alpha 1 replaces the
    // zeros, so the gradient is the opaque base for all later shapes.
    Canvas() : px_(size_t(kWidth) * kHeight * 3) {
        // A quiet vertical gradient: deep blue at the top to near black.
        const eng::Color top = Rgb(26, 30, 56), bottom = Rgb(10, 11, 24);
        for (int y = 0; y < kHeight; ++y) {
            const eng::Color c = eng::Color::Lerp(top, bottom, float(y) / (kHeight - 1));
            for (int x = 0; x < kWidth; ++x) Put(x, y, c, 1);
        }
    }

    // Fills every pixel of the box whose coverage the function gives.
    template <class F>
    void Shape(float x0, float y0, float x1, float y1, eng::Color c, float alpha, F coverage) {
        if (alpha <= 0) return;
        // The box is clipped to the picture here because Put does no bounds check; shapes may
        // therefore hang over an edge or miss the picture entirely.
        const int ax = std::max(int(std::floor(x0)), 0), ay = std::max(int(std::floor(y0)), 0);
        const int bx = std::min(int(std::ceil(x1)), kWidth - 1);
        const int by = std::min(int(std::ceil(y1)), kHeight - 1);
        // Coverage is sampled at pixel centres, hence the half-pixel offset.
        for (int y = ay; y <= by; ++y)
            for (int x = ax; x <= bx; ++x)
                if (const float a = coverage(x + 0.5f, y + 0.5f) * alpha; a > 0) Put(x, y, c, a);
    }

    void Disc(float cx, float cy, float r, eng::Color c, float alpha = 1) {
        if (r <= 0) return;
        Shape(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, c, alpha,
              [&](float x, float y) { return Coverage(Len(x - cx, y - cy) - r); });
    }
    void Ring(float cx, float cy, float r, float width, eng::Color c, float alpha = 1) {
        if (r <= 0) return;
        const float o = r + width;
        // The line is centred on r, half of the width on either side.
        Shape(cx - o - 1, cy - o - 1, cx + o + 1, cy + o + 1, c, alpha, [&](float x, float y) {
            return Coverage(std::abs(Len(x - cx, y - cy) - r) - width / 2);
        });
    }
    // r is a divisor here and has to be positive; the calls in DrawFrame pass at least 110.
    void Glow(float cx, float cy, float r, eng::Color c, float alpha) {
        Shape(cx - r, cy - r, cx + r, cy + r, c, alpha, [&](float x, float y) {
            const float s = Smooth(1 - Len(x - cx, y - cy) / r);
            return s * s;
        });
    }
    // An arc in screen degrees, clockwise from straight up.
    void ArcUp(float cx, float cy, float r, float width, float sweepDeg, eng::Color c) {
        if (sweepDeg <= 0) return;
        // Strokes measure angles counter-clockwise with y up, so straight up is 90 and a clockwise
        // sweep is negative; the lambda flips y to match. A sweep of 135 ends at -45, the lower
        // right on screen.
        const Stroke s = A(0, 0, r, 90, -sweepDeg);
        const float o = r + width;
        Shape(cx - o, cy - o, cx + o, cy + o, c, 1, [&](float x, float y) {
            return Coverage(ArcDistance({x - cx, cy - y}, s) - width / 2);
        });
    }
    // Text centred on (cx, baseline); each glyph gets its own colour and alpha.
    void Text(const std::string& s, float cx, float baseline, float capPx, float strokePx,
              const std::vector<eng::Color>& colors, const std::vector<float>& alphas,
              const std::vector<float>& lifts) {
        float left = cx - TextWidth(s) * capPx / 2;
        for (size_t k = 0; k < s.size(); ++k) {
            const Glyph& gl = GlyphFor(s[k]);
            // Short or empty lists are allowed: a missing lift is 0, a missing alpha is 1, colours
            // repeat in turn, and no colours at all means white. Orb relies on this for its
            // numbers.
            const float lift = k < lifts.size() ? lifts[k] : 0;
            const float alpha = k < alphas.size() ? alphas[k] : 1;
            const eng::Color col = colors.empty() ? eng::Color::White() : colors[k % colors.size()];
            // Screen y grows downwards, so a positive lift raises the glyph and a negative one
            // lowers it.
            const float ox = left, oy = baseline - lift;
            const float pad = strokePx + 2;
            // The 0.4 below the baseline makes room for the tail of the g, which reaches down to
            // 0.34 cap heights; pad covers half the stroke and its soft edge.
            Shape(ox - pad, oy - capPx * 1.0f - pad, ox + gl.width * capPx + pad,
                  oy + capPx * 0.4f + pad, col, alpha, [&](float x, float y) {
                      const V p{(x - ox) / capPx, (oy - y) / capPx};
                      float d = 1e9f;
                      // Taking the smallest distance joins the strokes into one shape, so a
                      // half-transparent letter is blended once per pixel and shows no denser
                      // spots where strokes cross.
                      for (const Stroke& st : gl.strokes)
                          d = std::min(d, st.kind == Stroke::Line ? SegmentDistance(p, st.a, st.b)
                                                                  : ArcDistance(p, st));
                      // The distance is in cap heights; scaling it to pixels before taking off
                      // half the stroke keeps the line width independent of the letter size.
                      return Coverage(d * capPx - strokePx / 2);
                  });
            left += (gl.width + kTracking) * capPx;
        }
    }

    // Blending stays in floats until this point, so stacked translucent layers are rounded to
    // bytes just once. The result is fully opaque.
    eng::Bitmap Finish(float brightness) const {
        eng::Bitmap bm;
        bm.width = kWidth;
        bm.height = kHeight;
        bm.rgba.resize(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0, n = size_t(kWidth) * kHeight; i < n; ++i) {
            for (int ch = 0; ch < 3; ++ch)
                bm.rgba[i * 4 + ch] =
                    uint8_t(std::lround(Clamp01(px_[i * 3 + ch] * brightness) * 255));
            bm.rgba[i * 4 + 3] = 255;
        }
        return bm;
    }

  private:
    // Blends c over the stored pixel, weighting by the colour's own alpha times a. The caller must
    // keep x and y inside the picture.
    void Put(int x, int y, eng::Color c, float a) {
        float* p = &px_[(size_t(y) * kWidth + x) * 3];
        a = Clamp01(a * c.a);
        p[0] += (c.r - p[0]) * a;
        p[1] += (c.g - p[1]) * a;
        p[2] += (c.b - p[2]) * a;
    }
    std::vector<float> px_;
};

// Index 0 is straight up and indices run clockwise. Ring 1, index 2 is at 120 degrees, about
// (446.6, 610). Any ring other than 0 or 1 counts as the outer one.
V SlotAt(int ring, int idx) {
    if (ring == 0) return {kBoardX, kBoardY};
    const int n = ring == 1 ? 6 : 12;
    const float a = float(idx) * 2 * kPi / float(n);
    const float r = ring == 1 ? kRing1 : kRing2;
    return {kBoardX + std::sin(a) * r, kBoardY - std::cos(a) * r};
}

// Indices past the end wrap round; i must not be negative, and the colour list must not be empty.
eng::Color Palette(int i) {
    return GameManager::Colors[size_t(i) % GameManager::Colors.size()];
}

void Orb(Canvas& c, V at, float scale, int colorIndex, const std::string& number) {
    if (scale <= 0) return;
    const float r = kOrbRadius * scale;
    c.Disc(at.x, at.y, r, Palette(colorIndex));
    // Two digits get a smaller cap height to fit the disc. At scale 1 a "2" is 32.8 px high, and a
    // baseline 16.4 px below the centre puts it in the middle.
    const float cap = r * (number.size() > 1 ? 0.62f : 0.82f);
    c.Text(number, at.x, at.y + cap / 2, cap, std::max(r * 0.16f, 1.f), {}, {}, {});
}

}  // namespace

eng::Color MergedOrbColor() {
    return Palette(1);
}

eng::Bitmap DrawFrame(int index) {
    const float t = float(index) / kFps;
    Canvas c;
    const eng::Color white = eng::Color::White();

    // The board: two ring guides, then the 19 slots popping in.
    const float grow = eng::Evaluate(eng::Ease::OutSine, Phase(t, 0, 0.6f));
    c.Ring(kBoardX, kBoardY, kRing1 * grow, 3, white, 0.14f);
    c.Ring(kBoardX, kBoardY, kRing2 * grow, 3, white, 0.14f);
    c.Glow(kBoardX, kBoardY, 330, Rgb(90, 110, 230), 0.25f * grow);
    int slot = 0;
    // slot runs on across the rings, so the slots appear from the centre outwards: the last,
    // number 18, starts at 0.59 s and is full at 0.89 s.
    for (int ring = 0; ring < 3; ++ring)
        for (int i = 0; i < (ring == 0 ? 1 : ring * 6); ++i, ++slot) {
            const float s = OutBack(Phase(t, 0.05f + 0.03f * slot, 0.3f));
            const V p = SlotAt(ring, i);
            c.Disc(p.x, p.y, kSlotRadius * s, white, 0.1f);
        }

    // The outer ring's orbs.
    const int outer[][2] = {{1, 2}, {4, 3}, {7, 4}, {10, 5}};
    // Matched by k with the pairs above, which hold an outer-ring index and a palette index. The
    // last of these orbs is full at 1.14 s, just before the inner ones take off.
    const char* outerNumbers[] = {"8", "16", "32", "64"};
    for (int k = 0; k < 4; ++k) {
        const float s = OutBack(Phase(t, 0.6f + 0.08f * k, 0.3f));
        Orb(c, SlotAt(2, outer[k][0]), s, outer[k][1], outerNumbers[k]);
    }

    // Three 2s land on the inner ring, fly into the centre and merge into a 4.
    const float fly = Phase(t, 1.2f, 0.4f);
    // Squaring makes the flight start slowly and speed up: halfway through its time an orb has
    // covered a quarter of the way.
    const float flyEase = fly * fly;
    for (int k = 0; k < 3; ++k) {
        // The flight ends at 1.6 s, which is frame 48; from that frame the block below draws the
        // single merged orb instead of these three.
        if (t >= 1.6f) break;
        const V from = SlotAt(1, k * 2);
        const V at{from.x + (kBoardX - from.x) * flyEase, from.y + (kBoardY - from.y) * flyEase};
        const float s = OutBack(Phase(t, 0.35f + 0.1f * k, 0.3f)) * (1 - 0.25f * flyEase);
        Orb(c, at, s, 0, "2");
    }
    if (t >= 1.6f) {
        const float burst = Phase(t, 1.6f, 0.5f);
        c.Glow(kBoardX, kBoardY, 110 + 60 * burst, Palette(1), 0.9f * (1 - burst));
        const float wave = Phase(t, 1.6f, 0.6f);
        c.Ring(kBoardX, kBoardY, kOrbRadius + 220 * wave, 6 * (1 - wave) + 1, white,
               0.6f * (1 - wave));
        // Drawn after the glow and the wave so that it covers them. It reaches full size at 1.72
        // s, between frames 51 and 52, and kMergedFrom depends on this length.
        Orb(c, {kBoardX, kBoardY}, OutBack(Phase(t, 1.6f, 0.12f)), 1, "4");
    }

    // The launcher circles the board clockwise, and the lap arc grows at the merge.
    const float show = Phase(t, 0.3f, 0.3f);
    c.Ring(kBoardX, kBoardY, kOrbit, 2, white, 0.08f * show);
    // The launcher starts 20 degrees clockwise from the top and moves 110 degrees a second. Both
    // the negated angle and the subtracted sine flip the direction, so together they give
    // clockwise motion.
    const float ang = -(20 + 110 * t) * kPi / 180;
    const V launcher{kBoardX - std::sin(ang) * kOrbit, kBoardY - std::cos(ang) * kOrbit};
    Orb(c, launcher, 0.8f * OutBack(show), 3, "2");
    const float arc = eng::Evaluate(eng::Ease::OutSine, Phase(t, 1.6f, 0.8f));
    c.ArcUp(kBoardX, kBoardY, kArcRadius, 9, 135 * arc, Rgb(255, 217, 89));

    // The title, letter by letter.
    const std::string title = "RingMerge";
    std::vector<float> alphas, lifts;
    for (size_t k = 0; k < title.size(); ++k) {
        // The last of the nine letters starts at 2.18 s and is complete at 2.48 s, before the
        // fade-out begins at 2.65 s.
        const float p = Phase(t, 1.7f + 0.06f * float(k), 0.3f);
        alphas.push_back(p);
        // Each letter starts 40 px below its place and rises into it.
        lifts.push_back(-40 * (1 - eng::Evaluate(eng::Ease::OutSine, p)));
    }
    // Four white letters and five palette colours match the nine letters of the title; a longer
    // title would start the list again.
    std::vector<eng::Color> colors(4, white);
    for (int k = 0; k < 5; ++k) colors.push_back(Palette(k));
    c.Text(title, kWidth / 2.f, 1010, 110, 15, colors, alphas, lifts);

    // In from black and back out, so the cut to the menu is soft.
    const float brightness = Smooth(Phase(t, 0, 0.3f)) * (1 - Smooth(Phase(t, 2.65f, 0.35f)));
    return c.Finish(brightness);
}

eng::AudioClip MakeSound() {
    eng::AudioClip clip;
    clip.name = "intro";
    // Multiplying before dividing keeps the integer result exact: 90 frames at 30 a second make
    // three seconds of samples.
    const int n = eng::kAudioRate * kFrames / kFps;
    std::vector<float> mix(size_t(n), 0.f);
    // Adds a note and a quieter octave above it to the mix, so overlapping notes sum. Whatever
    // would run past the end of the clip is cut off.
    auto tone = [&](float at, float freq, float length, float gain, float decay) {
        const int start = int(at * eng::kAudioRate);
        const int count = int(length * eng::kAudioRate);
        for (int i = 0; i < count && start + i < n; ++i) {
            const float s = float(i) / eng::kAudioRate;
            // A 4 ms ramp from zero avoids the click of a note starting abruptly.
            const float attack = std::min(s / 0.004f, 1.f);
            const float env = attack * std::exp(-s * decay);
            mix[size_t(start + i)] +=
                gain * env *
                (std::sin(2 * kPi * freq * s) + 0.3f * std::sin(2 * kPi * 2 * freq * s));
        }
    };
    // Soft pops as the orbs come in, then a bright chord for the merge.
    for (int k = 0; k < 3; ++k) tone(0.35f + 0.1f * k, 660 + 110 * k, 0.15f, 0.18f, 30);
    // These starts equal those of the four outer orbs in DrawFrame, with the pitch rising from one
    // to the next.
    for (int k = 0; k < 4; ++k) tone(0.6f + 0.08f * k, 440 + 55 * k, 0.12f, 0.12f, 35);
    tone(1.6f, 523.25f, 1.3f, 0.22f, 3.2f);
    tone(1.6f, 659.25f, 1.3f, 0.18f, 3.2f);
    // The upper two notes enter 80 ms apart after the first pair, spreading the chord upwards.
    tone(1.68f, 783.99f, 1.2f, 0.16f, 3.4f);
    tone(1.76f, 1046.5f, 1.1f, 0.12f, 3.6f);
    clip.samples.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Faded with the picture at the end.
        const float t = float(i) / eng::kAudioRate;
        const float fade = 1 - Smooth(Phase(t, 2.65f, 0.35f));
        // Clamping comes before scaling, so a loud sum flattens at 32000 instead of overflowing
        // the 16-bit sample.
        clip.samples[size_t(i)] =
            int16_t(std::lround(std::clamp(mix[size_t(i)] * fade, -1.f, 1.f) * 32000));
    }
    return clip;
}

}  // namespace intro
