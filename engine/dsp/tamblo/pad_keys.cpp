/*
 * Turns a text key into a pad's note by trying tests from strict to loose and stopping at the
 * first hit: number, exact name, drum word, then partial name or group. A text that parses as a
 * number ends in the number branch, hit or miss.
 */
#include "engine/dsp/tamblo/pad_keys.h"

#include <string>

#include "engine/dsp/drums/pads.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo {

namespace {

// Lower-cased, every "-" and "_" a blank.
std::string normalised(std::string_view text) {
  std::string s = utf8::lower(text);
  for (char& c : s)
    if (c == '-' || c == '_') c = ' ';
  return s;
}

// A decimal number of 0 to 255 with at most one leading "+" and nothing else.
std::optional<unsigned> number(std::string_view k) {
  if (!k.empty() && k.front() == '+') k.remove_prefix(1);
  if (k.empty()) return std::nullopt;
  unsigned n = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + unsigned(c - '0');
    // Checking after each digit keeps n from overflowing on long input; "256" stops here and is
    // then tried as a name, while "007" gives 7.
    if (n > 255) return std::nullopt;
  }
  return n;
}

// The General MIDI drum notes that stand for another pad.
std::optional<unsigned> alternate(unsigned note) {
  // The two arrays pair up by position: 35 becomes 36, 40 becomes 38.
  static constexpr unsigned kFrom[] = {35, 40, 43, 44, 47, 50, 53, 57, 59};
  static constexpr unsigned kTo[] = {36, 38, 41, 42, 45, 48, 51, 49, 51};
  for (size_t i = 0; i < std::size(kFrom); ++i)
    if (kFrom[i] == note) return kTo[i];
  return std::nullopt;
}

}  // namespace

std::optional<uint8_t> pad_note(const kit::Manifest& kit, std::string_view key) {
  if (kit.pads.empty()) return std::nullopt;
  const std::string k = utf8::lower(utf8::trim(key));
  // The range test precedes the cast, which would turn 256 into 0.
  auto has = [&](unsigned note) { return note <= 255 && kit.pad(uint8_t(note)) != nullptr; };

  if (std::optional<unsigned> n = number(k)) {
    if (has(*n)) return uint8_t(*n);
    if (std::optional<unsigned> alt = alternate(*n); alt && has(*alt)) return uint8_t(*alt);
    return std::nullopt;
  }

  const std::string n = normalised(k);
  for (const kit::PadDef& p : kit.pads)
    if (normalised(p.name) == n) return p.note;
  if (std::optional<int> drum = dsp::drums::pad_named(k)) {
    const unsigned note = dsp::drums::kPadTable[*drum].key;
    if (has(note)) return uint8_t(note);
  }
  // Both tests run on each pad in kit order, so a partial name match on an early pad beats a group
  // match on a later one.
  for (const kit::PadDef& p : kit.pads)
    if (normalised(p.name).find(n) != std::string::npos || p.group == n) return p.note;
  return std::nullopt;
}

}  // namespace dsp::tamblo
