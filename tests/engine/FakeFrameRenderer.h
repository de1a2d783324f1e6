#pragma once
// A renderer without a window that can read frames back: each read is a small picture of
// its own, so a test can record headless.
#include <cstdint>
#include <vector>

#include "engine/render/Renderer.h"

namespace testutil {

class FakeFrameRenderer : public eng::NullRenderer {
  public:
    bool CanReadBack() const override { return true; }
    bool RenderAndReadBack(const std::vector<eng::DrawCmd>& cmds, eng::Color clear,
                           eng::FramePixels& out) override {
        Render(cmds, clear);
        reads.push_back(frames);
        out.width = width;
        out.height = height;
        out.pitch = width * 4;
        out.bgra.resize(size_t(out.pitch) * height);
        // A bar that moves down frame by frame, on the clear colour.
        const uint8_t b = uint8_t(clear.b * 255), g = uint8_t(clear.g * 255),
                      r = uint8_t(clear.r * 255);
        for (int y = 0; y < height; ++y) {
            const bool bar = (y + frames) % height < 8;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &out.bgra[size_t(y) * out.pitch + size_t(x) * 4];
                p[0] = bar ? 255 : b;
                p[1] = bar ? 255 : g;
                p[2] = bar ? 255 : r;
                p[3] = 255;
            }
        }
        return true;
    }

    int width = 72, height = 128;
    std::vector<int> reads;  // the frame count at each read
};

}  // namespace testutil
