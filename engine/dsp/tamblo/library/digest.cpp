/*
 * Hashes a byte range in one call and spells the digest as text, which the pack install compares
 * with the index's checksum.
 */
#include "engine/dsp/tamblo/library/digest.h"

#include <openssl/sha.h>

namespace dsp::tamblo::library {

std::string sha256_hex(std::span<const uint8_t> bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), d);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * SHA256_DIGEST_LENGTH, '0');
  for (size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    // High four bits first: byte 0xA7 becomes "a7".
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 15];
  }
  return out;
}

}  // namespace dsp::tamblo::library
