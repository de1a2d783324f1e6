#include "engine/render/Png.h"

#include <array>
#include <cstdint>
#include <vector>

#include "engine/Files.h"

namespace eng {

namespace {

uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0xffffffffu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, Crc(out.data() + start, out.size() - start) ^ 0xffffffffu);
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, b << 16 | a);
    return z;
}

}  // namespace

bool WritePng(const std::string& path, const Bitmap& bm, std::string* error) {
    if (bm.width <= 0 || bm.height <= 0 ||
        bm.rgba.size() != size_t(bm.width) * size_t(bm.height) * 4) {
        if (error) *error = "not a whole bitmap";
        return false;
    }
    std::vector<uint8_t> raw;
    raw.reserve(size_t(bm.height) * (size_t(bm.width) * 4 + 1));
    for (int y = 0; y < bm.height; ++y) {
        raw.push_back(0);  // no filter
        const auto row = bm.rgba.begin() + std::ptrdiff_t(size_t(y) * size_t(bm.width) * 4);
        raw.insert(raw.end(), row, row + bm.width * 4);
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, uint32_t(bm.width));
    Be32(ihdr, uint32_t(bm.height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    return files::WriteFileAtomic(path, png, error);
}

}  // namespace eng
