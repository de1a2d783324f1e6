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

// Writes bits least significant first, as deflate reads them.
struct Bits {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int n = 0;
    void Put(uint32_t v, int count) {
        acc |= v << n;
        n += count;
        while (n >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int count) {
        uint32_t r = 0;
        for (int i = 0; i < count; ++i) r |= ((code >> i) & 1) << (count - 1 - i);
        Put(r, count);
    }
    void Finish() {
        if (n > 0) out.push_back(uint8_t(acc));
        acc = 0;
        n = 0;
    }
};

void Literal(Bits& b, int v) {
    if (v < 144)
        b.Code(0x30 + uint32_t(v), 8);
    else if (v < 256)
        b.Code(0x190 + uint32_t(v - 144), 9);
    else if (v < 280)
        b.Code(uint32_t(v - 256), 7);
    else
        b.Code(0xc0 + uint32_t(v - 280), 8);
}

// A zlib stream in one block of deflate's fixed codes. The filtered rows of drawn art are
// mostly runs of one byte, so runs (a distance of 1) are the only matches it looks for.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    static const int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    Bits b;
    b.Put(1, 1);  // the last block
    b.Put(1, 2);  // fixed codes
    for (size_t i = 0; i < raw.size();) {
        size_t run = 0;
        if (i > 0)
            while (run < 258 && i + run < raw.size() && raw[i + run] == raw[i - 1]) ++run;
        if (run < 3) {
            Literal(b, raw[i++]);
            continue;
        }
        int k = 28;
        while (kBase[k] > int(run)) --k;
        Literal(b, 257 + k);
        b.Put(uint32_t(int(run) - kBase[k]), kExtra[k]);
        b.Code(0, 5);  // distance 1
        i += run;
    }
    Literal(b, 256);
    b.Finish();
    std::vector<uint8_t> z{0x78, 0x01};
    z.insert(z.end(), b.out.begin(), b.out.end());
    uint32_t a = 1, s2 = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        s2 = (s2 + a) % 65521;
    }
    Be32(z, s2 << 16 | a);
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
    const size_t stride = size_t(bm.width) * 4;
    for (size_t y = 0; y < size_t(bm.height); ++y) {
        raw.push_back(1);  // each byte less the same byte of the pixel before
        const uint8_t* row = bm.rgba.data() + y * stride;
        for (size_t x = 0; x < stride; ++x)
            raw.push_back(uint8_t(row[x] - (x >= 4 ? row[x - 4] : 0)));
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, uint32_t(bm.width));
    Be32(ihdr, uint32_t(bm.height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", Deflate(raw));
    Chunk(png, "IEND", {});
    return files::WriteFileAtomic(path, png, error);
}

}  // namespace eng
