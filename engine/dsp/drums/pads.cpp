/*
 * Turns MIDI keys and free-form pad names into indices of `kPadTable`. `pad_named` brings a name
 * to lower case with underscores, tries it as a decimal key through `pad_for_key`, then through
 * the alias table, then against the pads' ids and labels. Nothing is kept between calls, and input
 * that matches nothing gives an empty optional.
 */
#include "engine/dsp/drums/pads.h"

#include <charconv>
#include <string>

namespace dsp::drums {

// The results are positions in `kPadTable`, so reordering that table means changing them here too.
// Keys between the cases, such as 52, 54, 55 and 58, give none.
std::optional<int> pad_for_key(uint32_t key) {
  switch (key) {
    case 35: case 36: return 0;
    case 37: return 3;
    case 38: case 40: return 1;
    case 39: return 2;
    case 41: case 43: return 6;
    case 42: case 44: return 4;
    case 45: case 47: return 7;
    case 46: return 5;
    case 48: case 50: return 8;
    case 49: case 57: return 9;
    case 51: case 53: case 59: return 10;
    case 56: return 11;
    default: return std::nullopt;
  }
}

namespace {

struct Alias {
  std::string_view from, to;
};
// Each `from` is written in the form `pad_named` normalises to, and each `to` is a pad id. The
// lookup takes one step, so a `to` that was itself an alias would not be followed.
constexpr Alias kAliases[] = {
    {"bd", "kick"}, {"bass_drum", "kick"}, {"kick_drum", "kick"},
    {"sd", "snare"}, {"sn", "snare"},
    {"cp", "clap"}, {"claps", "clap"},
    {"rs", "rim"}, {"rimshot", "rim"}, {"sidestick", "rim"}, {"side_stick", "rim"},
    {"ch", "hat"}, {"hh", "hat"}, {"hats", "hat"}, {"hihat", "hat"}, {"hi_hat", "hat"}, {"closed_hat", "hat"},
    {"closed_hihat", "hat"}, {"closed_hi_hat", "hat"},
    {"oh", "open_hat"}, {"open", "open_hat"}, {"open_hihat", "open_hat"}, {"open_hi_hat", "open_hat"},
    {"lt", "tom_low"}, {"tom", "tom_low"}, {"low_tom", "tom_low"}, {"floor_tom", "tom_low"},
    {"mt", "tom_mid"}, {"mid_tom", "tom_mid"},
    {"ht", "tom_high"}, {"hi_tom", "tom_high"}, {"high_tom", "tom_high"},
    {"cr", "crash"}, {"cymbal", "crash"},
    {"rd", "ride"},
    {"conga", "perc"}, {"cowbell", "perc"}, {"percussion", "perc"},
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<int> pad_named(std::string_view name) {
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  std::string t(name);
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (blank(c) || c == '-') c = '_';
  }
  // A decimal key: digits only (after one optional '+'), read into a wide type that reports
  // overflow, so that a long digit run from a downloaded kit file answers none.
  std::string_view digits = t;
  // `from_chars` does not accept a leading '+', so it is dropped here; a lone '+' leaves no digits
  // and goes on to the names.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    uint64_t key = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), key);
    // A number is settled here and does not go on to the names: "300" gives none, "38" gives pad
    // 1.
    if (ec != std::errc() || end != digits.data() + digits.size() || key > 255) return std::nullopt;
    return pad_for_key(uint32_t(key));
  }
  std::string_view text = t;
  for (const Alias& a : kAliases)
    if (a.from == text) {
      text = a.to;
      break;
    }
  for (int i = 0; i < kPads; ++i) {
    if (kPadTable[i].id == text) return i;
    std::string label(kPadTable[i].label);
    for (char& c : label) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c == ' ') c = '_';
    }
    if (label == text) return i;
  }
  return std::nullopt;
}

}  // namespace dsp::drums
