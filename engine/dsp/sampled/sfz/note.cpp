/*
 * Turns note text into a number and a number back into a sharp-style name. Text is tried as a
 * plain integer first, then as a letter with accidental and octave, where parse_i32 also reads the
 * octave. Both directions agree that C4 is 60, and nothing here limits notes to 0-127.
 */
#include "engine/dsp/sampled/sfz/note.h"

#include <limits>

#include "engine/util/utf8.h"
#include "engine/util/pitch_classes.h"

namespace dsp::sampled::sfz {

namespace {

int32_t saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace

std::optional<int32_t> parse_i32(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // One above the maximum is let through so that "-2147483648" parses; stopping here also keeps
    // long digit strings from overflowing v.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return int32_t(v);
}

std::optional<int32_t> note(std::string_view raw) {
  std::string_view text = utf8::trim(raw);
  if (text.empty()) return std::nullopt;
  if (auto n = parse_i32(text)) return n;
  // These are the notes of octave 0, so a4 gives 21 + 48 = 69.
  static constexpr int kBase[7] = {21, 23, 12, 14, 16, 17, 19};  // a b c d e f g
  char first = text[0];
  if (first >= 'A' && first <= 'Z') first = char(first - 'A' + 'a');
  if (first < 'a' || first > 'g') return std::nullopt;
  int64_t value = kBase[first - 'a'];
  std::string_view rest = text.substr(1);
  if (rest.starts_with("#")) {
    value += 1, rest.remove_prefix(1);
  } else if (rest.starts_with("\u266F")) {
    value += 1, rest.remove_prefix(3);
  } else if (rest.starts_with("b")) {
    // The note letter is already gone, so "bb3" is 23 - 1 + 36 = 58.
    value -= 1, rest.remove_prefix(1);
  } else if (rest.starts_with("\u266D")) {
    value -= 1, rest.remove_prefix(3);
  }
  auto octave = parse_i32(utf8::trim(rest));
  if (!octave) return std::nullopt;
  // Base, accidental and octave in 64 bits: "c2147483647" saturates instead of overflowing.
  return saturate(value + 12 * int64_t(*octave));
}

std::string note_name(int note) {
  // The second modulo keeps negative notes in 0-11: -1 gives class 11 and octave -2.
  const int pc = ((note % 12) + 12) % 12;
  const int octave = (note - pc) / 12 - 1;
  return std::string(util::pitch::kSharpNames[pc]) + std::to_string(octave);
}

}  // namespace dsp::sampled::sfz
