#pragma once
// The drum machine's three tables of parameter rows and the value records built on them: the
// 16 kit-level rows (also the device's host parameters), the 3 rows of a kit mic and the 39 rows
// of a pad. A row's index in its table is its identity here; records hold one value per row in
// table order. An index outside a table is a broken invariant of the caller and stops the
// program.
#include <array>
#include <cstddef>

#include "engine/dsp/params.h"

namespace dsp::tamblo {

inline constexpr size_t kKitRows = 16;
inline constexpr size_t kMicRows = 3;
inline constexpr size_t kPadRows = 39;

extern const std::array<ParamSpec, kKitRows> KIT_PARAMS;
extern const std::array<ParamSpec, kMicRows> MIC_PARAMS;
extern const std::array<ParamSpec, kPadRows> PAD_PARAMS;

// Pad rows by index, for the code that reads them.
namespace pad_row {
inline constexpr size_t level_db = 0, pan = 1, tune_st = 2, cents = 3, start_ms = 4, attack_ms = 5, hold_ms = 6,
                        decay_ms = 7, release_ms = 8, gated = 9, lowpass_hz = 10, highpass_hz = 11, resonance = 12,
                        drive = 13, vel_sens = 14, reverse = 15, choke = 16, mute = 17, solo = 18, room = 19,
                        eq_low_hz = 20, eq_low_db = 21, eq_mid1_hz = 22, eq_mid1_db = 23, eq_mid1_q = 24,
                        eq_mid2_hz = 25, eq_mid2_db = 26, eq_mid2_q = 27, eq_high_hz = 28, eq_high_db = 29,
                        comp_threshold_db = 30, comp_ratio = 31, comp_attack_ms = 32, comp_release_ms = 33,
                        comp_makeup_db = 34, trans_attack_db = 35, trans_sustain_db = 36, sat_type = 37, hit = 38;
}
namespace mic_row {
inline constexpr size_t level_db = 0, pan = 1, mute = 2;
}

// The row of a table; stops the program for an index outside it.
const ParamSpec& kit_row(size_t index);
const ParamSpec& mic_row_spec(size_t index);
const ParamSpec& pad_row_spec(size_t index);

// `value` clamped to the row's range (a row whose minimum lies above its maximum, or either of
// them not a number, stops the program).
double clamp_to(const ParamSpec& row, double value);
// Whether a stored value of the row is a whole number: units "bool", "enum" and "group".
bool whole_row(const ParamSpec& row);

// One pad's 39 values in row order; by default every row's default.
struct PadValues {
  std::array<double, kPadRows> v = defaults();
  double& operator[](size_t i);
  double operator[](size_t i) const;
  bool operator==(const PadValues&) const = default;
  static std::array<double, kPadRows> defaults();

  // The values for the voices: a value that is not finite becomes the row's default, then every
  // value is clamped to its row (documents and `Base` keep what was read; runtime uses this).
  PadValues sanitized() const;
};

// One mic's level in dB, pan and mute (above 0.5 muted); by default all 0.
struct MicValues {
  std::array<double, kMicRows> v{0.0, 0.0, 0.0};
  double& operator[](size_t i);
  double operator[](size_t i) const;
  bool operator==(const MicValues&) const = default;
  bool muted() const { return v[mic_row::mute] > 0.5; }

  MicValues sanitized() const;
};

}  // namespace dsp::tamblo
