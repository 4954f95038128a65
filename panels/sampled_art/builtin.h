#pragma once
// The built-in images of the family defaults and the device's mark, drawn at build time by the project's own tool
// (tools/sampled-art) and compiled in as JPEG bytes that live for the whole process.
#include <cstdint>
#include <span>
#include <string_view>

namespace panels::sampled::art {

// The bytes of "{default}-hero" or "{default}-thumb" (for example "keys-hero"), JPEG, or of
// "pendra-mark" (the device's mark, a 512 x 512 RGBA PNG); empty for any other name.
std::span<const uint8_t> builtin_image(std::string_view name);

}  // namespace panels::sampled::art
