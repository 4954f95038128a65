#pragma once
// The drum kit's twelve pads (id, label, General MIDI key, level group) and the pad-name lookup
// the drum machine also uses to turn the pad names of kit files into pads.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dsp::drums {

struct Pad {
  std::string_view id;
  std::string_view label;
  uint8_t key;    // General MIDI key
  uint8_t group;  // level group: 0 kick, 1 snare, 2 hats, 3 toms, 4 cymbals, 5 perc
};

inline constexpr int kPads = 12;
inline constexpr Pad kPadTable[kPads] = {
    {"kick", "Kick", 36, 0},          {"snare", "Snare", 38, 1},       {"clap", "Clap", 39, 1},
    {"rim", "Rim", 37, 1},            {"hat", "Closed Hat", 42, 2},    {"open_hat", "Open Hat", 46, 2},
    {"tom_low", "Low Tom", 41, 3},    {"tom_mid", "Mid Tom", 45, 3},   {"tom_high", "High Tom", 48, 3},
    {"crash", "Crash", 49, 4},        {"ride", "Ride", 51, 4},         {"perc", "Perc", 56, 5},
};

// The pad a General MIDI key plays, or none.
std::optional<int> pad_for_key(uint32_t key);

// The pad a name gives: trimmed, lower-cased, blanks and '-' as '_'; a decimal key 0..255 (with an
// optional '+') by the key map; else an alias, a pad id or a label. None when nothing matches.
std::optional<int> pad_named(std::string_view name);

}  // namespace dsp::drums
