#pragma once
// SipHash-1-3 with a zero key: one compression round per 8-byte block, three finalisation rounds.
// Written here because no packaged library offers the 1-3 variant; used for stable ids and cache
// keys, not for security.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace util {

class SipHasher13 {
 public:
  SipHasher13() = default;

  void write_bytes(std::span<const uint8_t> bytes);
  void write_bytes(std::string_view bytes) {
    write_bytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  // The text's bytes, then one 0xFF byte, so that ("ab","c") and ("a","bc") differ.
  void write_str(std::string_view s) {
    write_bytes(s);
    write_u8(0xFF);
  }
  void write_u8(uint8_t v) { write_bytes(std::span<const uint8_t>(&v, 1)); }
  void write_u16(uint16_t v) { write_le(v, 2); }
  void write_u32(uint32_t v) { write_le(v, 4); }
  void write_u64(uint64_t v) { write_le(v, 8); }
  void write_i64(int64_t v) { write_le(static_cast<uint64_t>(v), 8); }
  void write_f32_bits(float v);
  void write_f64_bits(double v);
  // Length as u64, then the bytes.
  void write_len_prefixed(std::span<const uint8_t> bytes) {
    write_u64(bytes.size());
    write_bytes(bytes);
  }
  // The bytes of each component without separators ("." components after a separator left
  // out), then a tally of the component lengths: add each length, rotate right by 2.
  void write_path(const std::filesystem::path& p);

  uint64_t finish() const;

 private:
  void write_le(uint64_t v, int n);
  void compress(uint64_t m);

  uint64_t v0_ = 0x736f6d6570736575ULL;
  uint64_t v1_ = 0x646f72616e646f6dULL;
  uint64_t v2_ = 0x6c7967656e657261ULL;
  uint64_t v3_ = 0x7465646279746573ULL;
  uint64_t tail_ = 0;  // pending bytes, little-endian
  uint32_t ntail_ = 0;
  uint64_t length_ = 0;
};

// SipHash-1-3 (zero key) of a byte string.
uint64_t siphash13(std::string_view bytes);

}  // namespace util
