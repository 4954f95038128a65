/*
 * Hashes a stream of writes with SipHash-1-3. The typed writers end in write_bytes, which collects
 * bytes in an 8-byte tail and compresses each full block, so only the byte sequence counts, not
 * how calls divide it.
 */
#include "engine/util/siphash.h"

#include <bit>
#include <cstring>

namespace util {

namespace {
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
inline void sipround(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}
}  // namespace

void SipHasher13::compress(uint64_t m) {
  v3_ ^= m;
  sipround(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write_bytes(std::span<const uint8_t> bytes) {
  length_ += bytes.size();
  for (uint8_t b : bytes) {
    // The first byte lands lowest: the third is shifted by 16. ntail_ is below 8 between calls.
    tail_ |= uint64_t(b) << (8 * ntail_);
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
}

void SipHasher13::write_le(uint64_t v, int n) {
  uint8_t b[8];
  // Low byte first on any machine: 0x0102 with n = 2 gives 02, 01.
  for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
  write_bytes(std::span<const uint8_t>(b, size_t(n)));
}

void SipHasher13::write_f32_bits(float v) { write_u32(std::bit_cast<uint32_t>(v)); }
void SipHasher13::write_f64_bits(double v) { write_u64(std::bit_cast<uint64_t>(v)); }

void SipHasher13::write_path(const std::filesystem::path& p) {
  uint64_t tally = 0;
  bool first = true;
  for (const auto& comp : p) {
    std::string s = comp.string();
    if (!first && s == ".") continue;
    if (!first && s.empty()) continue;  // trailing separator
    first = false;
    write_bytes(std::string_view(s));
    tally += s.size();
    // Rotating makes the split count: "a/bc" ends at 0x9000000000000000 and "ab/c" at
    // 0x6000000000000000, though both feed the bytes "abc".
    tally = (tally >> 2) | (tally << 62);
  }
  write_u64(tally);
}

uint64_t SipHasher13::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most seven bytes are pending, so the top byte is free for the length modulo 256.
  const uint64_t b = (uint64_t(length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  sipround(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  sipround(v0, v1, v2, v3);
  sipround(v0, v1, v2, v3);
  sipround(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

uint64_t siphash13(std::string_view bytes) {
  SipHasher13 h;
  h.write_bytes(bytes);
  return h.finish();
}

}  // namespace util
