/*
 * Turns typed text into a row's value: the name finds the row, and the row's kind picks between
 * switch words, the choice list and the number reader.
 */
#include "engine/dsp/zorvik/text.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/util/decimal.h"

namespace dsp::zorvik {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Blanks and letters are cut from the end in any mix, so "24 dB " loses the blank, "dB" and the
// next blank and leaves "24".
std::optional<double> read_number(std::string_view t) {
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && (blank(t.back()) || letter(t.back()))) t.remove_suffix(1);
  // What is left ends in no letter, so the "inf" and "nan" spellings cannot remain; the reader
  // is locale-independent and refuses hexadecimal.
  auto v = util::read_f64(t);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

}  // namespace

// The outer optional is empty just for an unknown name; bad text for a known row comes back as an
// error inside it.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text) {
  auto row = index(name);
  if (!row) return std::nullopt;
  switch (kind(*row)) {
    case kSwitch: {
      const std::string k = key(text);
      if (k == "0" || k == "no" || k == "off" || k == "false") return util::Result<double>(0.0);
      if (k == "1" || k == "on" || k == "yes" || k == "true") return util::Result<double>(1.0);
      return util::Result<double>(util::err(fmt::format("{} is on/off", name)));
    }
    case kChoice:
      return enum_value(*row, text);
    // Whole rows share the number reader and are not rounded here: "2.5" gives 2.5.
    case kContinuous:
    case kWhole:
      break;
  }
  if (auto v = read_number(text)) return util::Result<double>(*v);
  return util::Result<double>(util::err(fmt::format("{} needs a number", name)));
}

}  // namespace dsp::zorvik
