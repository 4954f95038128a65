#pragma once
// Base64 with the standard alphabet and "=" padding (OpenSSL's block coder underneath).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace util {

std::string base64_encode(std::span<const uint8_t> bytes);

// The bytes of a strictly formed text: a length that is a multiple of four, only the 64
// alphabet characters, and at most two "=" at its very end; anything else (white space
// included) answers none.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace util
