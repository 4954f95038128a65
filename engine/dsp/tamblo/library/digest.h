#pragma once
// SHA-256 digests as text: 64 lower-case hexadecimal digits, bytes in digest order.
#include <cstdint>
#include <span>
#include <string>

namespace dsp::tamblo::library {

std::string sha256_hex(std::span<const uint8_t> bytes);

}  // namespace dsp::tamblo::library
