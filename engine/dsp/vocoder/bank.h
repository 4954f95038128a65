#pragma once
// The vocoder's filter bank: 8 to 32 bands, each three identical constant-peak band-pass sections
// for the analysis of the voice and three for the synthesis of the carrier, spaced evenly on a
// logarithmic axis between `low_hz` and the top of the range. The design lives here; the device
// runs the sections and owns their states.
#include <array>
#include <cstdint>

namespace dsp::vocoder {

inline constexpr uint32_t kMaxBands = 32;

// What a bank is designed from.
struct BankSpec {
  uint32_t bands = 20;
  float low_hz = 90.0f;
  float high_hz = 9000.0f;
  float sharpness = 0.5f;
  float tilt_db = 0.0f;
  float width = 0.35f;
  float formant = 0.0f;  // semitones the synthesis centres move by
  float attack_ms = 3.0f;
  float release_ms = 60.0f;
};

// One band-pass section's coefficients: b1 is 0 and b2 is -b0.
struct Section {
  float b0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// A designed bank; only the first `n` bands are used.
struct BankDesign {
  uint32_t n = 20;
  double top = 0.0;    // Hz
  double ratio = 1.0;  // top / low_hz
  double g = 1.0;      // frequency ratio between neighbouring bands
  double q = 1.0;
  float makeup = 1.0f;  // 0.25..8: the summed response of neighbouring bands brought to about 1
  std::array<double, kMaxBands> analysis_hz{}, synthesis_hz{};
  std::array<Section, kMaxBands> analysis{}, synthesis{};
  std::array<float, kMaxBands> tilt{};  // linear; 0 silences a band
  std::array<float, kMaxBands> pan_left{}, pan_right{};
  float attack = 1.0f, release = 1.0f;  // envelope coefficients per sample
  BankSpec built;                       // what it was designed from
};

// The bank for `spec` at `sample_rate`. Every centre is designed at min(max(f, 10), 0.49 x rate),
// so any rate gives defined sections; when the rate leaves no range above `low_hz`
// (0.45 x rate at or below it) every band's tilt gain is 0 and the bank is silent.
void design_bank(BankDesign& out, const BankSpec& spec, float sample_rate) noexcept;

// The band-pass section at `hz` with quality `q`.
Section band_pass(double hz, double q, double sample_rate) noexcept;

}  // namespace dsp::vocoder
