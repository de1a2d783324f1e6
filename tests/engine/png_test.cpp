/*
 * Writes bitmaps with eng::WritePng and reads them back through SDL_image, so a mistake in the
 * encoder cannot be hidden by a matching one in a reader of its own. The first test compares size
 * and bytes for images with very different data, then checks that a bitmap with too few bytes is
 * refused. The second needs no file: it samples the alpha of the drawn icon at each size in
 * icon::kSizes.
 */
#include "engine/render/Png.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "ThirdPartyLeaks.h"
#include "app/icon/IconArt.h"
#include "engine/render/Picture.h"

namespace {

using eng::Bitmap;

// The file as another decoder reads it, in the same byte order as the bitmap.
Bitmap Decode(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    // A file that does not load gives an empty bitmap, which then fails the size checks in the
    // caller.
    if (!raw) return {};
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    Bitmap b{s->w, s->h, {}};
    for (int y = 0; y < s->h; ++y) {
        // Rows are copied one by one because pitch, the bytes from one row to the next, can be
        // more than width * 4, and padding must not get into the packed bitmap.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        b.rgba.insert(b.rgba.end(), row, row + s->w * 4);
    }
    SDL_FreeSurface(s);
    return b;
}

TEST(Png, AnotherDecoderReadsBackEveryPixel) {
    ThirdPartyLeaksIgnored leaks;
    std::mt19937 rng(4);
    Bitmap noise{37, 5, {}};  // no runs, every byte value
    for (int i = 0; i < 37 * 5 * 4; ++i) noise.rgba.push_back(uint8_t(rng()));
    Bitmap flat = eng::MakeBitmap(700, 3, eng::Color::Rgb255(9, 200, 77));  // long plain runs
    const struct {
        const char* what;
        Bitmap bitmap;
    } cases[] = {
        {"one pixel", eng::MakeBitmap(1, 1, eng::Color{1, 0, 0.5f, 1})},
        {"noise", noise},
        {"long runs", flat},
        {"the icon, smallest", icon::DrawAppIcon(48)},
        {"the icon, largest", icon::DrawAppIcon(512)},
    };
    const std::string path =
        ::testing::TempDir() + "png_test_" + std::to_string(::getpid()) + ".png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(eng::WritePng(path, c.bitmap, &error)) << error;
        const Bitmap back = Decode(path);
        EXPECT_EQ(back.width, c.bitmap.width);
        EXPECT_EQ(back.height, c.bitmap.height);
        EXPECT_TRUE(back.rgba == c.bitmap.rgba);
    }
    std::filesystem::remove(path);
    std::string error;
    // 2 x 2 pixels need 16 bytes and this has 3, so the write must fail and give a reason.
    EXPECT_FALSE(eng::WritePng(path, Bitmap{2, 2, {0, 0, 0}}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Png, TheIconFillsItsSquareWithClearCornersAtEverySize) {
    for (const int n : icon::kSizes) {
        SCOPED_TRACE(n);
        const Bitmap b = icon::DrawAppIcon(n);
        ASSERT_EQ(b.width, n);
        ASSERT_EQ(b.height, n);
        auto alpha = [&](int x, int y) {
            // Alpha is the fourth byte of a pixel: with n = 48, (24, 4) is at (4 * 48 + 24) * 4 +
            // 3 = 867.
            return b.rgba[(size_t(y) * size_t(n) + size_t(x)) * 4 + 3];
        };
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(n - 1, n - 1), 0);
        EXPECT_EQ(alpha(n / 2, n / 2), 255);
        EXPECT_EQ(alpha(n / 2, n / 10), 255);  // the plate reaches near the edge
    }
}

}  // namespace
