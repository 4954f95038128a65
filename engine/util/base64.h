#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /), the engine's one codec.
//
//   base64::encode(bytes)  -> text without "=" padding
//   base64::decode(text)   -> the bytes, or none when the text is not strict unpadded Base64
//
// Written by hand: the platform codec pads and decodes leniently, while stored texts here are
// unpadded and a damaged one must be refused rather than half read. The decoder takes no
// padding, refuses any character outside the alphabet, a length that leaves one character
// over, and a last character whose spare low bits are not zero (so every byte string has
// exactly one accepted text). Callers that accept padded text remove the "=" first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

std::string encode(std::span<const uint8_t> bytes);
// Appends the encoding to `out` (reserving once).
void encode_into(std::string& out, std::span<const uint8_t> bytes);

std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace base64
