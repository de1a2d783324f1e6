// Build step: the page's icons (home screen, install prompt, favicon), cut from the intro's
// last frame, where the merged orb sits on the board.
// Usage: ringmerge_icons FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/intro/IntroArt.h"
#include "engine/render/Png.h"

namespace {

// The square of side `side` around the board, averaged down to size x size.
eng::Bitmap Cut(const eng::Bitmap& frame, int side, int size) {
    eng::Bitmap out{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    const int x0 = int(intro::kBoardX) - side / 2, y0 = int(intro::kBoardY) - side / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Neighbouring pixels share a bound, so no source column is skipped or counted twice:
            // side 10 to size 4 gives bounds 0, 2, 5, 7, 10.
            const int sx0 = x0 + x * side / size, sx1 = x0 + (x + 1) * side / size;
            const int sy0 = y0 + y * side / size, sy1 = y0 + (y + 1) * side / size;
            double sum[4] = {};
            int n = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    // The square may reach past the frame; the nearest edge pixel is repeated
                    // there.
                    const int cx = std::clamp(sx, 0, frame.width - 1);
                    const int cy = std::clamp(sy, 0, frame.height - 1);
                    const uint8_t* p = &frame.rgba[(size_t(cy) * frame.width + cx) * 4];
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
                    ++n;
                }
            for (int k = 0; k < 4; ++k)
                out.rgba[(size_t(y) * size + x) * 4 + k] = uint8_t(sum[k] / std::max(n, 1) + 0.5);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ringmerge_icons FOLDER\n");
        return 2;
    }
    const eng::Bitmap frame = intro::DrawFrame(intro::kFrames - 1);
    for (int size : {192, 512, 180, 32}) {
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        std::string error;
        if (!eng::WritePng(path, Cut(frame, intro::kWidth, size), &error)) {
            std::fprintf(stderr, "ringmerge_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
