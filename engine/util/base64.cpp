/*
 * Encodes three bytes at a time into four characters and decodes by gathering 6-bit values in an
 * accumulator. Both directions share one alphabet: the decoding table is derived from it at
 * compile time, so the two cannot drift apart. A tail of one or two bytes becomes two or three
 * characters, and decoding checks the unused bits of such a tail before accepting it.
 */
#include "engine/util/base64.h"

#include <array>

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  // Indexed through uint8_t because char may be signed, and a negative index would miss the table.
  for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return v;
}
constexpr std::array<int8_t, 256> kValues = make_values();

}  // namespace

void encode_into(std::string& out, std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  // The exact final size: 5 bytes need 4 + 3 = 7 characters.
  out.reserve(out.size() + (n / 3) * 4 + (n % 3 ? n % 3 + 1 : 0));
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kAlphabet[w >> 18];
    out += kAlphabet[(w >> 12) & 63];
    out += kAlphabet[(w >> 6) & 63];
    out += kAlphabet[w & 63];
  }
  // The missing bytes count as zero bits: the single byte 0x4D gives the values 19 and 16, written
  // "TQ".
  if (n - i == 1) {
    const uint32_t w = uint32_t(bytes[i]) << 16;
    out += kAlphabet[w >> 18];
    out += kAlphabet[(w >> 12) & 63];
  } else if (n - i == 2) {
    const uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[w >> 18];
    out += kAlphabet[(w >> 12) & 63];
    out += kAlphabet[(w >> 6) & 63];
  }
}

std::string encode(std::span<const uint8_t> bytes) {
  std::string out;
  encode_into(out, bytes);
  return out;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
  const size_t n = text.size();
  const size_t rest = n % 4;
  if (rest == 1) return std::nullopt;  // one character carries only 6 bits: no whole byte
  std::vector<uint8_t> out;
  out.reserve(n / 4 * 3 + (rest ? rest - 1 : 0));
  uint32_t acc = 0;
  int held = 0;
  for (size_t i = 0; i < n; ++i) {
    const int8_t v = kValues[static_cast<uint8_t>(text[i])];
    if (v < 0) return std::nullopt;
    // Holds at most 24 bits, since it is emptied after every fourth character.
    acc = acc << 6 | uint32_t(v);
    if (++held == 4) {
      out.push_back(uint8_t(acc >> 16));
      out.push_back(uint8_t(acc >> 8));
      out.push_back(uint8_t(acc));
      acc = 0;
      held = 0;
    }
  }
  if (held == 2) {  // 12 bits: one byte and 4 spare bits
    // "TQ" gathers 1232, whose low four bits are 0, and 1232 >> 4 gives back 0x4D. "TR" gathers
    // 1233 and is refused.
    if (acc & 0xF) return std::nullopt;
    out.push_back(uint8_t(acc >> 4));
  } else if (held == 3) {  // 18 bits: two bytes and 2 spare bits
    if (acc & 0x3) return std::nullopt;
    out.push_back(uint8_t(acc >> 10));
    out.push_back(uint8_t(acc >> 2));
  }
  return out;
}

}  // namespace base64
