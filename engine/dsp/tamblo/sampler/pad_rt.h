#pragma once
// One pad's settings as the voices and the pad chain use them: gains linear, times in seconds,
// pitch as a playback-rate ratio, switches as booleans. Made from the pad's 39 values; a value
// that is not finite becomes its row's default and every value is held to its row's range first,
// so nothing a project or a downloaded kit says can make an infinite pitch or gain.
#include <array>
#include <cstdint>

#include "engine/dsp/tamblo/params.h"

namespace dsp::tamblo::sampler {

struct PadRt {
  double pitch = 1.0;
  double start_s = 0.0;
  // eq_low_hz, eq_low_db, eq_mid1_hz, eq_mid1_db, eq_mid1_q, eq_mid2_hz, eq_mid2_db, eq_mid2_q,
  // eq_high_hz, eq_high_db
  std::array<float, 10> eq{};
  std::array<float, 2> trans{};  // attack dB, sustain dB
  float gain = 1.0f;
  float pan_l = 1.0f, pan_r = 1.0f;
  float attack_s = 0.0f, hold_s = 0.0f, decay_s = 0.0f, release_s = 0.0f;
  float lowpass_hz = 20000.0f, highpass_hz = 20.0f;
  float damping = 1.414f;
  float drive = 0.0f, vel_sens = 0.0f;
  int32_t choke = -1;  // -1 as the kit says, 0 none, 1..16 a group
  float room = 1.0f;
  std::array<float, 5> comp{};  // threshold dB, ratio, attack ms, release ms, make-up dB
  uint8_t sat_type = 0;         // 0 soft, 1 tape, 2 tube, 3 hard
  uint8_t hit = 0;              // 0 round robins, 1..8 always that hit
  bool gated = false, reverse = false, mute = false, solo = false;
  bool eq_on = false, comp_on = false;

  static PadRt from(const PadValues& values);
};

// Positions of the four EQ gains among `PadRt::eq`.
inline constexpr std::array<size_t, 4> kEqGains = {1, 3, 6, 9};

// The left and right gains of one kit mic: 0 when muted, else its level, balanced by its pan.
struct MicGain {
  float left = 1.0f, right = 1.0f;
};
MicGain mic_gain(const MicValues& values);

// sqrt(2) x (cos, sin) of (pan + 1) x pi / 4: (1, 1) at the centre, (sqrt 2, 0) hard left.
std::array<float, 2> balance(double pan);

}  // namespace dsp::tamblo::sampler
