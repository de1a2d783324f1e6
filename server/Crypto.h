#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace srv {

// Random bytes from the system's generator (OpenSSL's, seeded by the kernel).
std::string RandomBytes(size_t n);
std::array<uint8_t, 32> Sha256(std::string_view data);
std::string Hex(const uint8_t* data, size_t n);
std::string Base64Url(std::string_view bytes);
bool SameBytes(std::string_view a, std::string_view b);  // in constant time for equal lengths

}  // namespace srv
