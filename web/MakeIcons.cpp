// Build step: the page's icons (home screen, install prompt, favicon), cut from the intro's
// last frame, where the merged orb sits on the board.
// Usage: ringmerge_icons FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/intro/IntroArt.h"

namespace {

// Draws the intro's last frame once, averages a square around the board down to four sizes, and
// writes each as a PNG assembled in memory. Cut makes the pixels, Png wraps them in a zlib stream,
// and Chunk frames each part with its length and checksum. main stops at the first file it cannot
// write.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xffffffffu) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    // Returned without the final inversion that PNG needs; Chunk applies it.
    return c;
}

// Highest byte first, as PNG and the zlib checksum need, whatever the host's byte order.
void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    Be32(png, uint32_t(data.size()));
    // The checksum covers type and data but not the length, so these two are joined first.
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Be32(png, Crc(body.data(), body.size()) ^ 0xffffffffu);
}

// Stored (uncompressed) deflate blocks: the server's gzip does the squeezing.
std::vector<uint8_t> Png(const eng::Bitmap& b) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < b.height; ++y) {
        // Each row starts with its filter type; 0 means the pixels follow unchanged.
        raw.push_back(0);
        raw.insert(raw.end(), b.rgba.begin() + size_t(y) * b.width * 4,
                   b.rgba.begin() + size_t(y + 1) * b.width * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block's length has 16 bits, so larger data is split: a 192-pixel icon has 192 *
        // 769 = 147648 bytes, giving blocks of 65535, 65535 and 16578.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length is repeated inverted, low byte first, or decoders reject the block.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (n == 0) break;
    }
    // Adler-32 runs over the unpacked bytes, filter bytes included, not over the block headers.
    uint32_t a = 1, c = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        c = (c + a) % 65521;
    }
    Be32(z, c << 16 | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> head;
    Be32(head, uint32_t(b.width));
    Be32(head, uint32_t(b.height));
    head.insert(head.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    Chunk(png, "IHDR", head);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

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
        const std::vector<uint8_t> png = Png(Cut(frame, intro::kWidth, size));
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        // The folder must already exist, since ofstream does not create one.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!f) {
            std::fprintf(stderr, "ringmerge_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
