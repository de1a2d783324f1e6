#include "engine/render/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ThirdPartyLeaks.h"

namespace eng {
namespace {

// Rows follow each other without padding, and alpha is the fourth byte of a pixel. There is no
// range check, so x and y must lie inside the bitmap.
int Alpha(const Bitmap& b, int x, int y) {
    return b.rgba[(size_t(y) * b.width + x) * 4 + 3];
}

// Compares alpha only, left with right and, if asked, top with bottom. A failed ASSERT leaves just
// this helper at the first bad pixel; the calling test goes on.
void ExpectMirrorSymmetric(const Bitmap& b, bool vertically) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            ASSERT_EQ(Alpha(b, x, y), Alpha(b, b.width - 1 - x, y)) << x << "," << y;
            if (vertically) {
                ASSERT_EQ(Alpha(b, x, y), Alpha(b, x, b.height - 1 - y)) << x << "," << y;
            }
        }
}

TEST(PictureRaster, EveryKindIsWhiteOfTheRequestedSizeWithClearBorder) {
    for (PictureKind k : {PictureKind::Disc, PictureKind::Ring, PictureKind::Glow,
                          PictureKind::RoundedRect, PictureKind::Triangle}) {
        SCOPED_TRACE(int(k));
        // Width and height differ, so a rasterizer that swaps them is caught.
        const Bitmap b = RasterizePicture({k, 48, 30, 0.3f});
        ASSERT_EQ(b.width, 48);
        ASSERT_EQ(b.height, 30);
        ASSERT_EQ(b.rgba.size(), size_t(48 * 30 * 4));
        int opaque = 0;
        for (size_t i = 0; i < b.rgba.size(); i += 4) {
            ASSERT_EQ(b.rgba[i], 255);
            ASSERT_EQ(b.rgba[i + 1], 255);
            ASSERT_EQ(b.rgba[i + 2], 255);
            // Adds 1 for each pixel more than half covered.
            opaque += b.rgba[i + 3] > 128;
        }
        EXPECT_GT(opaque, 0);
        // Linear filtering clamps at the edge texels; they must be empty or the shape
        // smears to the quad's border.
        for (int x = 0; x < b.width; ++x) {
            EXPECT_EQ(Alpha(b, x, 0), 0);
            EXPECT_EQ(Alpha(b, x, b.height - 1), 0);
        }
        for (int y = 0; y < b.height; ++y) {
            EXPECT_EQ(Alpha(b, 0, y), 0);
            EXPECT_EQ(Alpha(b, b.width - 1, y), 0);
        }
    }
}

TEST(PictureRaster, DiscIsSolidInsideClearOutsideWithSoftSymmetricRim) {
    // With an even size the centre falls between pixels, with an odd one in the middle of a pixel;
    // rounding can go wrong in either.
    for (int size : {64, 33}) {
        SCOPED_TRACE(size);
        const Bitmap b = RasterizePicture({PictureKind::Disc, size, size, 0});
        const int c = size / 2;
        EXPECT_GE(Alpha(b, c, c), 254);
        EXPECT_EQ(Alpha(b, 2, 2), 0);
        EXPECT_EQ(Alpha(b, size - 3, size - 3), 0);
        // Solid a pixel inside the radius, clear a pixel outside, partial only between.
        const float radius = size / 2.f - 1;
        int partial = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Measured from the pixel's centre, hence the 0.5: in the bitmap of 64, pixel 32
                // lies 0.5 from the middle, not 0.
                const float r = std::hypot(x + 0.5f - size / 2.f, y + 0.5f - size / 2.f);
                const int a = Alpha(b, x, y);
                if (r < radius - 1) {
                    ASSERT_EQ(a, 255) << x << "," << y;
                }
                if (r > radius + 1) {
                    ASSERT_EQ(a, 0) << x << "," << y;
                }
                partial += a > 0 && a < 255;
            }
        // For size 64 the radius is 31 and the bound 93, against a rim about 2 * pi * 31 = 195
        // pixels long.
        EXPECT_GT(partial, int(3 * radius));  // most of the rim is blended
        ExpectMirrorSymmetric(b, true);
        // Swapping x and y may change nothing either, so the disc is as wide as it is high.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) ASSERT_EQ(Alpha(b, x, y), Alpha(b, y, x));
    }
}

TEST(PictureRaster, DiscOnAWideBitmapFillsItAsAnEllipse) {
    const Bitmap b = RasterizePicture({PictureKind::Disc, 128, 32, 0});
    EXPECT_EQ(Alpha(b, 4, 16), 255);  // reaches the ends of the long axis
    EXPECT_EQ(Alpha(b, 64, 3), 255);
    // With half axes of 63 and 15 this pixel gives (55.5 / 63)^2 + (11.5 / 15)^2 = 1.36, outside
    // the ellipse. A bar with round ends of radius 15 would cover it, so this point tells the two
    // apart.
    EXPECT_EQ(Alpha(b, 8, 4), 0);
    ExpectMirrorSymmetric(b, true);
}

TEST(PictureRaster, GlowPeaksInTheMiddleAndFallsOffSmoothly) {
    const Bitmap b = RasterizePicture({PictureKind::Glow, 101, 101, 0});
    const int c = 50;
    EXPECT_GE(Alpha(b, c, c), 250);
    // Equal neighbours are allowed, since a slow fall can round to the same byte twice.
    for (int x = c; x + 1 < b.width; ++x) ASSERT_GE(Alpha(b, x, c), Alpha(b, x + 1, c)) << x;
    EXPECT_LT(Alpha(b, c + 25, c), 128);  // soft, not a disc with a blurred rim
    EXPECT_GT(Alpha(b, c + 25, c), 10);
    EXPECT_EQ(Alpha(b, 100, c), 0);
    ExpectMirrorSymmetric(b, true);
}

TEST(PictureRaster, RingIsHollowWithItsBandAtTheRequestedThickness) {
    // A thickness of 0.2 makes the band about a fifth of the outer radius. The probes at 30 and 44
    // from the centre then fall in the hole and in the middle of the band.
    const Bitmap b = RasterizePicture({PictureKind::Ring, 100, 100, 0.2f});
    // Outer radius 49: the band spans about 39..49 from the centre.
    EXPECT_EQ(Alpha(b, 50, 50), 0);
    EXPECT_EQ(Alpha(b, 50 + 30, 50), 0);
    EXPECT_EQ(Alpha(b, 50 + 44, 50), 255);
    EXPECT_EQ(Alpha(b, 50, 50 - 44), 255);
    EXPECT_EQ(Alpha(b, 3, 3), 0);
    // No thickness given still draws a ring.
    const Bitmap d = RasterizePicture({PictureKind::Ring, 100, 100, 0});
    EXPECT_EQ(Alpha(d, 50, 50), 0);
    // The probe sits close to the outer edge, so the test leaves open how thick the default band
    // is.
    EXPECT_EQ(Alpha(d, 50 + 46, 50), 255);
}

TEST(PictureRaster, RoundedRectHasClearCornersAndSolidSides) {
    const Bitmap b = RasterizePicture({PictureKind::RoundedRect, 120, 60, 0.25f});
    EXPECT_EQ(Alpha(b, 60, 30), 255);
    for (auto [x, y] : {std::pair{2, 2}, {117, 2}, {2, 57}, {117, 57}})
        EXPECT_EQ(Alpha(b, x, y), 0);
    EXPECT_EQ(Alpha(b, 60, 2), 255);  // straight edges run to the border
    EXPECT_EQ(Alpha(b, 2, 30), 255);
    ExpectMirrorSymmetric(b, true);

    // With param 0 the corner is all but square, and pixel (2, 2), clear in the rounded case
    // above, is solid.
    const Bitmap square = RasterizePicture({PictureKind::RoundedRect, 40, 40, 0});
    EXPECT_EQ(Alpha(square, 2, 2), 255);
}

TEST(PictureRaster, RoundedRectIsUniformBetweenItsCornerInsets) {
    // The renderer stretches everything between the insets when it nine-slices.
    for (float param : {0.f, 0.2f, 0.5f}) {
        SCOPED_TRACE(param);
        const PictureDesc d{PictureKind::RoundedRect, 96, 48, param};
        const Bitmap b = RasterizePicture(d);
        // The inset is the size of the corner pieces that are not stretched. It may be at most 24,
        // half the height of 48, or the upper and lower corners would overlap.
        const int in = RoundedRectInset(d);
        ASSERT_GE(in, 1);
        ASSERT_LE(in, 24);
        for (int y = 0; y < b.height; ++y)
            for (int x = in; x < b.width - in; ++x)
                ASSERT_EQ(Alpha(b, x, y), Alpha(b, in, y)) << x << "," << y;
        // The same check along the other axis: each row between the insets has to equal the first
        // one. With an inset of 24 no rows are left between them and the loop has nothing to
        // compare.
        for (int x = 0; x < b.width; ++x)
            for (int y = in; y < b.height - in; ++y)
                ASSERT_EQ(Alpha(b, x, y), Alpha(b, x, in)) << x << "," << y;
    }
}

TEST(PictureRaster, TrianglePointsUp) {
    // Row 0 is the top of a bitmap, so the narrow end is at small y. The canvas of the renderer
    // tests counts y upwards instead.
    const Bitmap b = RasterizePicture({PictureKind::Triangle, 64, 64, 0});
    EXPECT_EQ(Alpha(b, 32, 60), 255);  // wide base
    EXPECT_EQ(Alpha(b, 4, 60), 255);
    EXPECT_EQ(Alpha(b, 32, 8), 255);  // narrow top
    EXPECT_EQ(Alpha(b, 20, 8), 0);
    EXPECT_EQ(Alpha(b, 4, 4), 0);
    int partial = 0;
    // Looks at the left half of the middle row, which crosses just one slanted side.
    for (int x = 0; x < 32; ++x) partial += Alpha(b, x, 32) > 0 && Alpha(b, x, 32) < 255;
    EXPECT_GE(partial, 1);  // slanted sides are anti-aliased
    ExpectMirrorSymmetric(b, false);
}

TEST(PictureRegistry, RegisteringIsIdempotentAndLookupsAreStable) {
    const PictureDesc disc{PictureKind::Disc, 64, 64, 0};
    const PictureId id = Pictures::Register("picture_test.disc", disc);
    // The count is taken after the first registration, because tests run earlier may have added
    // pictures of their own.
    const int count = Pictures::Count();
    EXPECT_EQ(Pictures::Register("picture_test.disc", disc), id);
    EXPECT_EQ(Pictures::Count(), count);
    const PictureId other =
        Pictures::Register("picture_test.ring", {PictureKind::Ring, 32, 32, .1f});
    EXPECT_NE(other, id);
    EXPECT_EQ(Pictures::Find("picture_test.disc"), id);
    EXPECT_EQ(Pictures::Find("picture_test.ring"), other);
    EXPECT_EQ(Pictures::Find("picture_test.none"), -1);
    EXPECT_EQ(Pictures::Name(id), "picture_test.disc");
    EXPECT_EQ(Pictures::Desc(other).kind, PictureKind::Ring);
    EXPECT_EQ(Pictures::Desc(other).width, 32);

    // A changed shape under the same name keeps the id so existing sprites follow it.
    EXPECT_EQ(Pictures::Register("picture_test.disc", {PictureKind::Disc, 16, 16, 0}), id);
    EXPECT_EQ(Pictures::Desc(id).width, 16);
    // Ids just outside the range at either end give an empty name. -1 is also what Find returns
    // for an unknown name, so its result can be passed on to Name unchecked.
    EXPECT_EQ(Pictures::Name(-1), "");
    EXPECT_EQ(Pictures::Name(Pictures::Count()), "");
}

// Points into the bitmap's own storage, so the pointer is good only until rgba is resized or
// replaced. Filling 3 bytes from it sets the colour, 4 the alpha as well.
uint8_t* Px(Bitmap& b, int x, int y) {
    return &b.rgba[(size_t(y) * b.width + x) * 4];
}
int Red(const Bitmap& b, int x, int y) {
    return b.rgba[(size_t(y) * b.width + x) * 4];
}

TEST(PictureBlur, SpreadsAPointEvenlyAndKeepsTheTotal) {
    // The ground is opaque black and the point is white, so only colour varies here; the block
    // further down tests alpha.
    Bitmap b = MakeBitmap(41, 41, Color{0, 0, 0, 1});
    std::fill(Px(b, 20, 20), Px(b, 20, 20) + 3, 255);
    const Bitmap out = GaussianBlur(b, 2);
    ASSERT_EQ(out.width, 41);
    ASSERT_EQ(out.height, 41);
    EXPECT_LT(Red(out, 20, 20), 255 / 4);
    EXPECT_GT(Red(out, 23, 20), 0);
    // The blurred point has to look the same in all four directions and never rise on the way out.
    // Equal neighbours pass, as the faint outer values round to the same byte.
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(Red(out, 20 - k, 20), Red(out, 20 + k, 20)) << k;
        EXPECT_EQ(Red(out, 20, 20 - k), Red(out, 20, 20 + k)) << k;
        EXPECT_EQ(Red(out, 20 + k, 20), Red(out, 20, 20 + k)) << k;
        EXPECT_LE(Red(out, 20 + k, 20), Red(out, 20 + k - 1, 20)) << k;
    }

    // The cover of a block on clear: the faint rim that each pixel rounds away is small beside
    // the whole.
    Bitmap block = MakeBitmap(41, 41);
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x) std::fill(Px(block, x, y), Px(block, x, y) + 4, 255);
    const Bitmap spread = GaussianBlur(block, 2);
    long total = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) total += Alpha(spread, x, y);
    // The block has 5 * 5 pixels of 255, 6375 in all, and 1 percent of that, 63, may be lost to
    // rounding. It lies 18 pixels from each border, which leaves the blur room to spread.
    EXPECT_NEAR(total, 25 * 255, 25 * 255 / 100);
}

TEST(PictureBlur, ColourSpreadsIntoTransparencyWithoutDarkening) {
    Bitmap b = MakeBitmap(21, 21);
    uint8_t* p = Px(b, 10, 10);
    // A plain average would mix the colour of the clear pixels around into this one. Weighted by
    // alpha, the colour stays 255, 40, 0 next to the point and only the cover fades.
    p[0] = 255, p[1] = 40, p[2] = 0, p[3] = 255;
    Bitmap out = GaussianBlur(b, 1.5f);
    const uint8_t* q = Px(out, 12, 10);
    EXPECT_GT(q[3], 0);
    EXPECT_LT(q[3], 255);
    // One step of slack, because the colour is worked out again from rounded values at partial
    // cover.
    EXPECT_NEAR(q[0], 255, 1);
    EXPECT_NEAR(q[1], 40, 1);
    EXPECT_EQ(q[2], 0);
}

TEST(PictureBitmap, RegisteredPixelsComeBackAndAverageByCoverageWhenSmaller) {
    Bitmap b = MakeBitmap(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = Px(b, x, y);
            p[0] = 255, p[3] = 255;  // red
        }
        std::fill(Px(b, 3, y), Px(b, 3, y) + 4, 255);  // white; column 2 stays clear
    }
    const PictureId id = Pictures::RegisterBitmap("picture_test.bitmap", b);
    EXPECT_EQ(Pictures::Desc(id).kind, PictureKind::Bitmap);
    EXPECT_EQ(Pictures::Desc(id).width, 4);
    EXPECT_EQ(Pictures::Desc(id).height, 2);
    EXPECT_EQ(RenderPicture(id, 4, 2).rgba, b.rgba);

    // Each new pixel stands for 2 by 2 old ones. On the right, two are clear and two white: alpha
    // is 510 / 4 = 127.5, rounded to 128, and the colour counts only the white ones.
    Bitmap half = RenderPicture(id, 2, 1);
    ASSERT_EQ(half.rgba.size(), 8u);
    EXPECT_EQ(std::vector<int>(half.rgba.begin(), half.rgba.begin() + 4),
              (std::vector<int>{255, 0, 0, 255}));
    // Half clear, half white: white at half cover, not grey.
    EXPECT_EQ(std::vector<int>(half.rgba.begin() + 4, half.rgba.end()),
              (std::vector<int>{255, 255, 255, 128}));

    // New pixels under the name: the same id, and a description a renderer sees as changed.
    const PictureDesc before = Pictures::Desc(id);
    EXPECT_EQ(Pictures::RegisterBitmap("picture_test.bitmap", half), id);
    EXPECT_EQ(Pictures::Desc(id).width, 2);
    // param has to differ as well, not just the size, so that comparing descriptions is enough to
    // notice new pixels.
    EXPECT_NE(Pictures::Desc(id).param, before.param);
}

// PNG signature plus IHDR width and height (big-endian).
bool ReadPngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream f(path, std::ios::binary);
    // The 24 bytes are 8 of signature, 4 of chunk length, 4 of chunk type, then the width at 16
    // and the height at 20. A shorter file returns false and leaves w and h alone.
    std::vector<unsigned char> head(24);
    if (!f.read(reinterpret_cast<char*>(head.data()), 24)) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(sig, sig + 8, head.begin())) return false;
    auto be = [&](int at) {
        // Each byte is widened to uint32_t before the shift, so a high byte of 0x80 or more cannot
        // run into the sign bit of an int.
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    w = be(16);
    h = be(20);
    return true;
}

TEST(PictureSdlRenderer, OffscreenFrameScreenshotsTheCanvasArea) {
    // Declared before the renderer, so it is destroyed after it and also covers the renderer's own
    // shutdown.
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    SdlRendererOptions o;
    o.offscreen = true;
    o.windowW = 600;  // wider than the canvas: bars left and right
    o.windowH = 960;
    std::unique_ptr<Renderer> r;
    try {
        r = CreateSdlRenderer(o);
    } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        // Only a message that begins with "SDL " counts as a machine without a usable SDL and
        // skips the test; any other error fails it.
        if (why.rfind("SDL ", 0) == 0) GTEST_SKIP() << "SDL cannot start here: " << why;
        FAIL() << why;
    }
    EXPECT_EQ(r->CanvasSize(), (Vec2{1080, 1920}));
    const std::string path = testing::TempDir() + "picture_test_shot.png";
    // Removes a shot left by an earlier run, which could otherwise pass for this one.
    std::filesystem::remove(path);
    EXPECT_FALSE(r->SaveScreenshot(path)) << "nothing rendered yet";

    const PictureId disc = Pictures::Register("picture_test.shot_disc", {PictureKind::Disc});
    TextCmd text;
    text.text = "128";
    text.pos = {540, 960};
    text.sizePx = 90;
    text.bold = true;
    PolylineCmd line;
    line.points = {{100, 200}, {500, 400}, {900, 200}};
    line.width = 12;
    line.color = Color::Rgb255(250, 200, 80);
    r->Render(
        {QuadCmd{disc, {540, 960}, {300, 300}, 15, Color::Rgb255(235, 78, 106), 1, {}}, text, line},
        Color::Rgb255(30, 28, 48));

    ASSERT_TRUE(r->SaveScreenshot(path));
    ASSERT_GT(std::filesystem::file_size(path), 1000u);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPngSize(path, w, h));
    // The canvas is fitted in at min(600 / 1080, 960 / 1920) = 0.5 and so covers 540 by 960. The
    // bars of 30 pixels on either side are not part of the shot.
    EXPECT_EQ(w, 540u);
    EXPECT_EQ(h, 960u);
    // A directory that does not exist has to give false, not an exception.
    EXPECT_FALSE(r->SaveScreenshot(testing::TempDir() + "no/such/dir/shot.png"));
    std::filesystem::remove(path);
}

// A full-canvas picture is drawn without what it covers: opaque, nothing before it shows; seen
// through, it is laid over the clear colour just as blending would, and follows its fades.
TEST(PictureSdlRenderer, AFullCanvasPictureHidesWhatItCoversAndBlendsOverTheClearColour) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    SdlRendererOptions o;
    o.offscreen = true;
    std::unique_ptr<Renderer> r;
    try {
        r = CreateSdlRenderer(o);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "SDL cannot start here: " << e.what();
    }
    Bitmap solid = MakeBitmap(6, 10, Color::Rgb255(200, 100, 0));
    const PictureId pic = Pictures::RegisterBitmap("picture_test.full_canvas", solid);
    const Color clear = Color::Rgb255(0, 0, 255);
    // Returns the middle pixel as red, green, blue, though the frame is stored as BGRA. pitch is
    // the length of a row in bytes and has to be used in place of width * 4. The quads below are
    // all centred on (540, 960), so each covers this pixel.
    auto centre = [&](const std::vector<DrawCmd>& cmds) {
        FramePixels px;
        EXPECT_TRUE(r->RenderAndReadBack(cmds, clear, px));
        const uint8_t* p = &px.bgra[size_t(px.height / 2) * px.pitch + size_t(px.width / 2) * 4];
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    // Allows 2 steps per channel for the rounding in scaling and blending.
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    };
    // Picture -1 means no picture: the quad shows its plain colour.
    const QuadCmd red{-1, {540, 960}, {400, 400}, 0, Color{1, 0, 0, 1}, 1, {}};
    auto full = [&](float alpha) {
        return QuadCmd{pic, {540, 960}, {1080, 1920}, 0, Color{1, 1, 1, alpha}, 1, {}};
    };
    EXPECT_TRUE(near(centre({red, full(1)}), {200, 100, 0}));
    // Half of (200, 100, 0) over half of the clear colour (0, 0, 255) gives (100, 50, 127.5).
    EXPECT_TRUE(near(centre({full(0.5f)}), {100, 50, 128}));
    // A quarter of the picture and three quarters of the clear colour: 0.75 * 255 = 191.25 for
    // blue.
    EXPECT_TRUE(near(centre({full(0.25f)}), {50, 25, 191}));  // a fade goes on
    // Drawn on top of it, as ever.
    EXPECT_TRUE(near(centre({full(0.5f), red}), {255, 0, 0}));
    // New pixels under the same name show at once.
    Pictures::RegisterBitmap("picture_test.full_canvas",
                             MakeBitmap(6, 10, Color::Rgb255(0, 200, 0)));
    EXPECT_TRUE(near(centre({full(1)}), {0, 200, 0}));
    // A picture with holes in it hides nothing.
    Bitmap holed = MakeBitmap(6, 10, Color::Rgb255(0, 0, 0));
    // Starts at 3 and steps by 4, so only alpha is cleared and the black stays in the colour
    // bytes. Were the picture taken for an opaque one, the red quad would vanish.
    for (size_t i = 3; i < holed.rgba.size(); i += 4) holed.rgba[i] = 0;
    const PictureId clearPic = Pictures::RegisterBitmap("picture_test.holed", holed);
    EXPECT_TRUE(near(centre({red, QuadCmd{clearPic, {540, 960}, {1080, 1920}, 0, Color{}, 1, {}}}),
                     {255, 0, 0}));
}

// Drawn in software, a copy that repeats is made once at its size, tint and angle: later frames
// look as the first did, and new pixels behind a picture or a text show at once.
TEST(PictureSdlRenderer, RepeatedFramesLookAsTheFirstAndFollowNewPixels) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    SdlRendererOptions o;
    o.offscreen = true;  // SDL's software renderer
    std::unique_ptr<Renderer> r;
    try {
        r = CreateSdlRenderer(o);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "SDL cannot start here: " << e.what();
    }
    Bitmap halves = MakeBitmap(32, 32, Color::Rgb255(250, 250, 250));
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 32; ++x) halves.rgba[(size_t(y) * 32 + x) * 4 + 1] = 0;  // magenta
    const PictureId pic = Pictures::RegisterBitmap("picture_test.repeated", halves);
    const PictureId live =
        Pictures::Register("picture_test.repeated_live", {PictureKind::Dynamic, 8, 8});
    // The registry knows only the kind and size of a Dynamic picture; its pixels go to this
    // renderer through UpdatePicture.
    r->UpdatePicture(live, MakeBitmap(8, 8, Color::Rgb255(0, 0, 250)));
    const PictureId button =
        Pictures::Register("picture_test.repeated_button", {PictureKind::RoundedRect, 64, 64, 16});
    TextCmd text;
    text.text = "2048";
    text.pos = {540, 1500};
    text.sizePx = 120;
    text.color = Color{1, 0.8f, 0.2f, 0.9f};
    // Mixes the ways a picture can be drawn: stretched with a tint, turned, fed with live pixels,
    // a small rounded box widened to 640 by 160, and a text.
    const std::vector<DrawCmd> frame = {
        QuadCmd{pic, {300, 500}, {333, 333}, 0, Color{0.9f, 0.6f, 1, 0.8f}, 1, {}},
        QuadCmd{pic, {780, 500}, {250, 400}, 25, Color{1, 1, 1, 0.7f}, 1, {}},
        QuadCmd{live, {540, 1000}, {200, 200}, 0, Color{1, 1, 1, 1}, 1, {}},
        QuadCmd{button, {540, 1250}, {640, 160}, 0, Color::Rgb255(230, 80, 100), 1, {}}, text};
    const Color clear = Color::Rgb255(20, 24, 40);
    auto draw = [&](const std::vector<DrawCmd>& cmds) {
        FramePixels px;
        EXPECT_TRUE(r->RenderAndReadBack(cmds, clear, px));
        return px;
    };
    // Canvas y grows upwards and rows count downwards, hence 1920 - cy. In a frame of 540 by 960,
    // the point (300, 500) is x = 150 and y = 1420 / 1920 * 960 = 710.
    auto at = [](const FramePixels& px, float cx, float cy) {  // canvas point, y up
        const int x = int(cx / 1080 * px.width), y = int((1920 - cy) / 1920 * px.height);
        const uint8_t* p = &px.bgra[size_t(y) * px.pitch + size_t(x) * 4];
        return std::array<int, 3>{p[2], p[1], p[0]};
    };

    // Only edges may differ: a turned copy is smoothed where SDL's own turn is jagged.
    const FramePixels first = draw(frame);
    // Counts the pixels with a channel above 60. The clear colour (20, 24, 40) stays below that,
    // so the count measures how much was drawn.
    auto lit = [](const FramePixels& px) {
        long n = 0;
        for (size_t i = 0; i + 3 < px.bgra.size(); i += 4)
            n += std::max({px.bgra[i], px.bgra[i + 1], px.bgra[i + 2]}) > 60;
        return n;
    };
    // Draws the same frame three more times, so that copies kept from earlier frames come into
    // use.
    for (int n = 0; n < 3; ++n) {
        const FramePixels later = draw(frame);
        ASSERT_EQ(later.bgra.size(), first.bgra.size());
        long off = 0;
        for (size_t i = 0; i + 3 < first.bgra.size(); i += 4) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(first.bgra[i + k]) - int(later.bgra[i + k])));
            // A pixel counts as different if one colour channel is off by more than 8; alpha is
            // not compared.
            off += d > 8;
        }
        EXPECT_LT(off, 1500) << "frame " << n + 2 << " differs from the first";
        EXPECT_NEAR(double(lit(later)), double(lit(first)), lit(first) * 0.01) << "frame " << n + 2;
        // Without this floor, frames that are all blank would agree with each other and pass.
        EXPECT_GT(lit(later), 40000);
    }

    // New pixels under the same picture name, and in the live picture.
    Pictures::RegisterBitmap("picture_test.repeated", MakeBitmap(32, 32, Color::Rgb255(0, 250, 0)));
    r->UpdatePicture(live, MakeBitmap(8, 8, Color::Rgb255(250, 250, 0)));
    const FramePixels after = draw(frame);
    const auto green = at(after, 300, 500), yellow = at(after, 540, 1000);
    // The tint has green 0.6 and alpha 0.8, so green should be 250 * 0.6 * 0.8 + 24 * 0.2 = 125
    // and red just 20 * 0.2 = 4. The old pixels would leave red at about 184.
    EXPECT_LT(green[0], 60);
    EXPECT_GT(green[1], 100);
    // This quad is opaque and has no tint, so the new (250, 250, 0) arrives as it is.
    EXPECT_GT(yellow[0], 200);
    EXPECT_GT(yellow[1], 200);
    EXPECT_LT(yellow[2], 40);
    // A text of the same look in another colour.
    text.color = Color{0.2f, 0.4f, 1, 1};
    std::vector<DrawCmd> blue = frame;
    blue.back() = text;
    // Drawn twice so that the check looks at a repeated frame, not at the first one in the new
    // colour.
    draw(blue);
    const FramePixels twice = draw(blue);
    // Byte i is blue and i + 2 red. The magenta and blue pictures have become green and yellow by
    // now, so pixels this blue come from the text.
    long bluish = 0;
    for (size_t i = 0; i + 3 < twice.bgra.size(); i += 4)
        bluish += twice.bgra[i] > 200 && twice.bgra[i + 2] < 100;
    EXPECT_GT(bluish, 1000);
}

// Large pictures are drawn ahead on a worker: they must look exactly as those made when first
// drawn, and one whose description changes meanwhile must show its new look.
TEST(PictureSdlRenderer, PicturesMadeAheadDrawAsThoseMadeOnFirstUse) {
    ThirdPartyLeaksIgnored sdlKeepsItsOwn;
    SdlRendererOptions o;
    o.offscreen = true;
    // Both renderers draw from the same registry, but only the first is asked to prepare pictures;
    // the second makes them while drawing.
    std::unique_ptr<Renderer> ahead, plain;
    try {
        ahead = CreateSdlRenderer(o);
        plain = CreateSdlRenderer(o);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "SDL cannot start here: " << e.what();
    }
    const PictureId ring =
        Pictures::Register("picture_test.ahead_ring", {PictureKind::Ring, 512, 512, 0.08f});
    const PictureId changing =
        Pictures::Register("picture_test.ahead_changing", {PictureKind::Disc, 256, 256});
    // PreparePicture returns false while work is under way and is called again without a pause.
    // The limit on calls turns a worker that never finishes into a failed test rather than a hang.
    auto prepare = [&](PictureId id) {
        // The worker's pace is not ours: ask until every level is made.
        for (long calls = 0; !ahead->PreparePicture(id); ++calls)
            if (calls > 100000000) return false;
        return true;
    };
    ASSERT_TRUE(prepare(ring));
    EXPECT_FALSE(ahead->PreparePicture(changing));  // started on the worker, not done at once
    // Changes the shape after the disc was begun; a finished disc must not be taken for the
    // rounded box.
    Pictures::Register("picture_test.ahead_changing", {PictureKind::RoundedRect, 256, 256, 0.3f});
    ASSERT_TRUE(prepare(changing));

    // The ring appears large and small, so a fault in its reduced sizes would show as well as one
    // in the full size.
    const std::vector<DrawCmd> frame = {
        QuadCmd{ring, {540, 960}, {1000, 1000}, 0, Color::Rgb255(240, 200, 90), 1, {}},
        QuadCmd{ring, {300, 400}, {200, 200}, 0, Color{1, 1, 1, 0.8f}, 1, {}},
        QuadCmd{changing, {540, 960}, {400, 300}, 0, Color::Rgb255(90, 120, 230), 1, {}}};
    FramePixels a, b;
    ASSERT_TRUE(ahead->RenderAndReadBack(frame, Color::Rgb255(20, 24, 40), a));
    ASSERT_TRUE(plain->RenderAndReadBack(frame, Color::Rgb255(20, 24, 40), b));
    // The bytes have to be equal without any tolerance, unlike in the test of repeated frames.
    EXPECT_TRUE(a.bgra == b.bgra) << "pictures made ahead look different";
}

}  // namespace
}  // namespace eng

TEST(PictureRaster, EveryIconIsDrawnInsideItsSquareAndOnOffPairsDiffer) {
    using namespace eng;
    std::vector<Bitmap> icons;
    // Runs up to Gear, so Gear has to stay the last IconShape; a shape added after it would not be
    // tested.
    for (int i = 0; i <= int(IconShape::Gear); ++i) {
        const Bitmap b = RasterizePicture(IconDesc(IconShape(i), 96));
        long covered = 0;
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                const uint8_t a = b.rgba[(size_t(y) * b.width + x) * 4 + 3];
                covered += a > 127;
                if (x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1) {
                    EXPECT_EQ(a, 0) << "icon " << i << " touches its border at " << x << "," << y;
                }
            }
        }
        // A real shape: neither a speck nor a filled square.
        EXPECT_GT(covered, 96 * 96 / 12) << "icon " << i;
        // Of the 9216 pixels, more than 768 and fewer than 6912 have to be covered.
        EXPECT_LT(covered, 96 * 96 * 3 / 4) << "icon " << i;
        icons.push_back(b);
    }
    // The loop above pushed the icons in enum order, so a shape's value is also its index here.
    for (auto [on, off] : {std::pair{IconShape::SoundOn, IconShape::SoundOff},
                           {IconShape::MusicOn, IconShape::MusicOff},
                           {IconShape::Video, IconShape::VideoOff}})
        EXPECT_NE(icons[size_t(on)].rgba, icons[size_t(off)].rgba);
}

// A saved size on this screen: shrunk in shape while that leaves a usable window, else cut
// side by side; never a side too short for the board.
TEST(WindowSize, ASavedSizeFitsTheScreenWithoutBecomingASliver) {
    struct Case {
        eng::WindowSize asked, usable, opens;
    };
    const Case cases[] = {
        {{540, 960}, {1920, 1050}, {540, 960}},
        {{1080, 1920}, {1920, 1050}, {590, 1050}},  // in shape
        {{16384, 200}, {1280, 1024}, {1280, 200}},  // in shape it would be 1280 by 15
        {{1280, 15}, {1920, 1050}, {1280, 200}},
        {{50, 50}, {150, 1000}, {150, 150}},  // a screen narrower than the least side
    };
    for (const Case& c : cases) {
        const eng::WindowSize got = eng::FitWindowSize(c.asked, c.usable);
        EXPECT_EQ(got, c.opens) << c.asked.width << "x" << c.asked.height << " on "
                                << c.usable.width << "x" << c.usable.height << ": " << got.width
                                << "x" << got.height;
    }
}
