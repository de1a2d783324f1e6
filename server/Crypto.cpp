/*
 * Wraps OpenSSL's random source, SHA-256 and byte comparison, and turns bytes into hex or
 * URL-friendly text; no state is kept between calls.
 */
#include "server/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace srv {

std::string RandomBytes(size_t n) {
    std::string out(n, '\0');
    // Anything but 1 means the bytes are not random, so this throws instead of returning the
    // zeros.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
        throw std::runtime_error("the system's random source failed");
    return out;
}

std::array<uint8_t, 32> Sha256(std::string_view data) {
    std::array<uint8_t, 32> out{};
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    return out;
}

std::string Hex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string Base64Url(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    // Up to 4 bits are left, padded with zeros on the right, and no "=" is added. The single byte
    // FF gives "_w".
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    return out;
}

bool SameBytes(std::string_view a, std::string_view b) {
    // The lengths are compared first, or the comparison could read past the shorter one.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace srv
