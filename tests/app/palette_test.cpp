// The orb palettes, checked by computation: colour-vision deficiencies simulated with Machado,
// Oliveira and Fernandes (2009) at full severity, differences in CIEDE2000, and the digits'
// contrast by WCAG's relative luminance.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "app/App.h"
#include "app/AppObjects.h"
#include "app/GameArt.h"
#include "progress/Preferences.h"
#include "progress/SettingsFixture.h"
#include "screens/Settings.h"
#include "services/GameManager.h"

namespace {

using Vec = std::array<double, 3>;

// Undoes the sRGB transfer curve for one channel in 0..1, because the matrices and the luminance
// weights hold for linear light only. For example 0.5 becomes about 0.214.
double ToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The order is fixed: the value less one picks the matrix in kMachado, and the value itself picks
// the name in kVisions.
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };

// The paper's matrices for severity 1, applied to linear RGB.
const double kMachado[3][3][3] = {
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}},
};

// Returns linear RGB, not sRGB, ready for Lab. The rows of each matrix sum to about 1, so greys
// stay grey.
Vec Seen(eng::Color c, Vision v) {
    const Vec lin{ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
    if (v == Vision::Normal) return lin;
    // Normal has no matrix and has returned above, so Protanopia, value 1, takes matrix 0.
    const auto& m = kMachado[int(v) - 1];
    Vec out;
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0., 1.);
    return out;
}

// Linear sRGB to CIELAB, D65 white.
Vec Lab(Vec l) {
    // X and Z are divided by those of the white point; Y of white is already 1. White thus comes
    // out as L 100 with a and b near 0.
    const double x = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047;
    const double y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.0721750 * l[2];
    const double z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883;
    auto f = [](double t) {
        // The cube root is too steep near black, so small values take a straight line. Both
        // branches give 6/29 at the limit, so there is no jump.
        return t > 216. / 24389 ? std::cbrt(t) : (24389. / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Sharma, Wu and Dalal's formulation of CIEDE2000.
double Ciede2000(Vec a, Vec b) {
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](double d) { return d * kPi / 180; };
    auto pow7 = [](double v) { return std::pow(v, 7); };
    // The mean chroma uses the unscaled a values; the scaled ones below depend on it.
    const double cBar = (std::hypot(a[1], a[2]) + std::hypot(b[1], b[2])) / 2;
    // Stretches the a axis for colours near grey: g is 0.5 at zero chroma, about 0.146 at chroma
    // 25, and goes to 0 for vivid colours.
    const double g = 0.5 * (1 - std::sqrt(pow7(cBar) / (pow7(cBar) + pow7(25))));
    const double a1 = (1 + g) * a[1], a2 = (1 + g) * b[1];
    const double c1 = std::hypot(a1, a[2]), c2 = std::hypot(a2, b[2]);
    auto hue = [&](double x, double y) {
        // A grey has no hue angle; 0 stands in, which the sum of hues further down relies on.
        if (x == 0 && y == 0) return 0.;
        const double h = std::atan2(y, x) * 180 / kPi;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(a1, a[2]), h2 = hue(a2, b[2]);
    // The shorter way round the hue circle, in degrees. From 350 to 10 the plain difference is
    // -340, which becomes 20. With a grey on either side it stays 0.
    double dh = 0;
    if (c1 * c2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dL = b[0] - a[0], dC = c2 - c1;
    const double dH = 2 * std::sqrt(c1 * c2) * std::sin(rad(dh / 2));
    const double lBar = (a[0] + b[0]) / 2, cpBar = (c1 + c2) / 2;
    // The mean hue has to lie on the shorter arc too. For 350 and 10 the sum is 360, so the mean
    // is 0 and not 180; for 300 and 20 it is 340. If one colour is grey its hue is 0, so the plain
    // sum is the other one's hue.
    double hBar = h1 + h2;
    if (c1 * c2 != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hBar = (h1 + h2) / 2;
        else
            hBar = (h1 + h2 + (h1 + h2 < 360 ? 360 : -360)) / 2;
    }
    const double t = 1 - 0.17 * std::cos(rad(hBar - 30)) + 0.24 * std::cos(rad(2 * hBar)) +
                     0.32 * std::cos(rad(3 * hBar + 6)) - 0.20 * std::cos(rad(4 * hBar - 63));
    // Peaks at hue 275 and fades quickly on both sides, so the rotation term below matters only
    // for blues.
    const double dTheta = 30 * std::exp(-std::pow((hBar - 275) / 25, 2));
    const double rc = 2 * std::sqrt(pow7(cpBar) / (pow7(cpBar) + pow7(25)));
    const double sl = 1 + 0.015 * std::pow(lBar - 50, 2) / std::sqrt(20 + std::pow(lBar - 50, 2));
    const double sc = 1 + 0.045 * cpBar, sh = 1 + 0.015 * cpBar * t;
    const double rt = -std::sin(rad(2 * dTheta)) * rc;
    // The last term can be negative, as it joins the signed chroma and hue differences; it is what
    // tilts the tolerance among blues.
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

// Both colours pass through the same simulation first, so the result is the difference as that
// viewer would see it.
double Difference(eng::Color a, eng::Color b, Vision v) {
    return Ciede2000(Lab(Seen(a, v)), Lab(Seen(b, v)));
}

const char* kVisions[] = {"normal", "protanopia", "deuteranopia", "tritanopia"};

// The starting difference is larger than any real one, so the first pair compared replaces it. The
// indices a and b are exponents: the orb's number is 1 << a.
struct Closest {
    double difference = 1e9;
    int a = 0, b = 0;
    int below10 = 0;  // pairs closer than 10
};

// Compares all 66 pairs of the twelve exponents, for any callable that turns an exponent into a
// colour. On a tie the pair found first stays.
template <class Palette>
Closest ClosestPair(Palette colour, Vision v) {
    Closest c;
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j) {
            const double d = Difference(colour(i), colour(j), v);
            // Counted before the possible replacement, which rewrites the whole struct and
            // therefore has to carry the count along.
            c.below10 += d < 10;
            if (d < c.difference) c = {d, i, j, c.below10};
        }
    return c;
}

}  // namespace

TEST(Palette, TheColourDifferenceMatchesSharmasReferencePairs) {
    struct Pair {
        Vec a, b;
        double expected;
    };
    // These are Lab values and go straight into the formula, so the test is independent of the RGB
    // conversion. The second pair has a pure grey and takes the branches for zero chroma.
    const Pair pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Pair& p : pairs) {
        EXPECT_NEAR(Ciede2000(p.a, p.b), p.expected, 1e-4);
        // The difference must not depend on the order of the two colours, though the signs of its
        // parts do.
        EXPECT_NEAR(Ciede2000(p.b, p.a), p.expected, 1e-4);
    }
}

TEST(Palette, TheSimulationFindsWhatWasWrongWithTheFormerColours) {
    // The first twelve colours: the faults that called for a colour-blind palette.
    const std::array<eng::Color, 12> former = {
        eng::Color::Rgb255(84, 118, 228), eng::Color::Rgb255(22, 150, 140),
        eng::Color::Rgb255(76, 166, 80),  eng::Color::Rgb255(222, 140, 30),
        eng::Color::Rgb255(232, 96, 50),  eng::Color::Rgb255(222, 52, 88),
        eng::Color::Rgb255(160, 64, 180), eng::Color::Rgb255(96, 84, 204),
        eng::Color::Rgb255(0, 132, 196),  eng::Color::Rgb255(120, 144, 24),
        eng::Color::Rgb255(146, 92, 56),  eng::Color::Rgb255(196, 146, 0)};
    auto colour = [&](int e) { return former[size_t(e)]; };
    const Closest protan = ClosestPair(colour, Vision::Protanopia);
    EXPECT_NEAR(protan.difference, 0.3, 0.1);
    // Exponents 3 and 11: to a protanope the orange 8 and the yellow 2048 looked almost the same.
    EXPECT_EQ(1 << protan.a, 8);
    EXPECT_EQ(1 << protan.b, 2048);
    EXPECT_EQ(ClosestPair(colour, Vision::Deuteranopia).below10, 16);
    // White on the old orange fell short of the ratio of 3 that the digits test below asks for.
    EXPECT_NEAR(art::ContrastRatio(eng::Color::White(), former[3]), 2.7, 0.05);
}

TEST(Palette, TheColourBlindOrbsStayApartForEveryKindOfVision) {
    auto colour = [](int e) { return art::OrbColor(e, true); };
    for (Vision v :
         {Vision::Normal, Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia}) {
        const Closest c = ClosestPair(colour, v);
        // The same limit of 10 that below10 counts against; the former colours had 16 pairs under
        // it for deuteranopia alone.
        EXPECT_GE(c.difference, 10)
            << kVisions[int(v)] << ": " << (1 << c.a) << " and " << (1 << c.b);
    }
}

TEST(Palette, DigitsReadOnEveryOrbOfBothPalettes) {
    for (bool colourBlind : {false, true})
        for (int e = 0; e < 12; ++e) {
            const eng::Color orb = art::OrbColor(e, colourBlind);
            EXPECT_GE(art::ContrastRatio(art::DigitColor(orb), orb), 3)
                << (colourBlind ? "colour-blind " : "standard ") << (1 << e);
        }
    // The standard orbs keep their white digits.
    for (int e = 0; e < 12; ++e)
        EXPECT_EQ(art::DigitColor(art::OrbColor(e, false)), eng::Color::White()) << (1 << e);
    // The palette repeats after 2048, for negative exponents too.
    EXPECT_EQ(art::OrbColor(12, true), art::OrbColor(0, true));
    // In C++ the remainder -1 % 12 is -1, so a plain remainder would not land on entry 11.
    EXPECT_EQ(art::OrbColor(-1, true), art::OrbColor(11, true));
}

namespace {
class PaletteSwitch : public testutil::SettingsFixture {};
}  // namespace

TEST_F(PaletteSwitch, TheSettingsSwitchRepaintsTheMenuAndTheOrbsToCome) {
    RegisterScenes(*engine);
    BuildAdNetworks(*engine, DefaultConstantsPath(), 7, false);
    engine->LoadScene("MainMenu");
    for (int i = 0; i < 64; ++i) engine->Step(1.0 / 64);
    // Finds the image of the orb whose number reads 8, or null if there is none. It searches
    // afresh on each call, so it holds even if a repaint replaces the objects.
    auto emblemEight = [&] {
        for (eng::Image* img : engine->FindComponents<eng::Image>())
            if (img->gameObject().name == "Orb")
                if (eng::GameObject* n = img->gameObject().FindChild("Number");
                    n && n->GetComponent<eng::Label>()->text == "8")
                    return img;
        // The cast gives both returns the same type, without which the lambda's return type could
        // not be deduced.
        return static_cast<eng::Image*>(nullptr);
    };
    ASSERT_NE(emblemEight(), nullptr);
    // The number 8 is 2 to the power 3, hence exponent 3.
    EXPECT_EQ(emblemEight()->sprite.color, art::OrbColor(3, false));

    engine->FindComponent<Settings>()->OnPalette();
    engine->Step(1.0 / 64);
    EXPECT_TRUE(Preferences::Get().colourBlind());
    EXPECT_EQ(emblemEight()->sprite.color, art::OrbColor(3, true));
    EXPECT_EQ(GameManager::SpriteForNumber(3).color, art::OrbColor(3, true));
    EXPECT_EQ(art::DigitColor(art::OrbColor(3, true)), art::kInk) << "a light orb, dark digits";

    engine->FindComponent<Settings>()->OnPalette();
    // Read without a step in between: the sprites for new orbs follow the switch at once.
    EXPECT_EQ(GameManager::SpriteForNumber(3).color, art::OrbColor(3, false));
}
