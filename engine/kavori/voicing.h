#pragma once
// The voicings of the parametric amp: 0 to 3 gain stages with their shapes. Three static
// tables: the EQ-only voicing "linear", the five guitar voicings and the three bass voicings.
//
//   const kavori::Voicing& v = kavori::voicing_of(kavori::Instrument::Guitar, "high_gain");
#include <array>
#include <span>
#include <string_view>

#include "engine/kavori/instrument.h"

namespace kavori {

struct Voicing {
  std::string_view id;
  std::string_view label;
  std::string_view about;
  int stages = 0;
  std::array<float, 3> gain_share{};  // the fraction of the rig's gain in dB each stage gets
  std::array<float, 3> bias{};
  std::array<float, 3> hardness{};    // weight of the cubic shaper against the tanh
  float low_cut_hz = 20.0f;           // one-pole high-pass coupling one stage to the next
  float high_cut_hz = 20000.0f;       // and its one-pole low-pass
  float power_drive = 0.0f;           // drive of the output power stage; 0 leaves it out
};

// "linear": no gain stages.
const Voicing& eq_only();
// The instrument's own list, in order.
std::span<const Voicing> voicings(Instrument instrument);

// "linear" gives the EQ-only voicing; otherwise the first voicing of the instrument's list whose
// id equals `id` exactly; otherwise that list's third ("crunch" for guitar, "driven" for bass).
const Voicing& voicing_of(Instrument instrument, std::string_view id);

}  // namespace kavori
