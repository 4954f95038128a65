/*
 * Turns the stored values of a pad or a kit mic into the numbers the audio code multiplies by.
 * Both conversions read a sanitized copy, turn dB into linear gain as 10^(dB/20) and share one pan
 * law. The plain indices from 20 to 36 must stay in step with the order of the pad's rows.
 */
#include "engine/dsp/tamblo/sampler/pad_rt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dsp::tamblo::sampler {

namespace {

// Rounds half away from zero (std::lround does), for the whole-number rows.
int32_t whole(double v) { return static_cast<int32_t>(std::lround(v)); }

bool on(double v) { return v > 0.5; }

}  // namespace

std::array<float, 2> balance(double pan) {
  // The squares of the two gains add up to 2, so the power stays the same at any pan.
  const double theta = (pan + 1.0) * std::numbers::pi / 4.0;
  return {static_cast<float>(std::numbers::sqrt2 * std::cos(theta)),
          static_cast<float>(std::numbers::sqrt2 * std::sin(theta))};
}

PadRt PadRt::from(const PadValues& values) {
  const PadValues s = values.sanitized();
  namespace r = pad_row;
  PadRt p;
  // Semitones and cents are added before the exponent: 7 semitones and 50 cents give 2^(7.5/12),
  // about 1.542.
  p.pitch = std::exp2((s[r::tune_st] + s[r::cents] / 100.0) / 12.0);
  p.start_s = s[r::start_ms] / 1000.0;
  for (size_t i = 0; i < p.eq.size(); ++i) p.eq[i] = static_cast<float>(s[20 + i]);
  p.trans = {static_cast<float>(s[35]), static_cast<float>(s[36])};
  p.gain = static_cast<float>(std::pow(10.0, s[r::level_db] / 20.0));
  const auto lr = balance(s[r::pan]);
  p.pan_l = lr[0];
  p.pan_r = lr[1];
  p.attack_s = static_cast<float>(s[r::attack_ms] / 1000.0);
  p.hold_s = static_cast<float>(s[r::hold_ms] / 1000.0);
  // From 9999.5 ms up the pad does not decay: render turns infinity into a factor of 1, which
  // keeps the envelope in its hold stage.
  p.decay_s = s[r::decay_ms] >= 9999.5 ? std::numeric_limits<float>::infinity()
                                       : static_cast<float>(s[r::decay_ms] / 1000.0);
  p.release_s = static_cast<float>(s[r::release_ms] / 1000.0);
  p.lowpass_hz = static_cast<float>(s[r::lowpass_hz]);
  p.highpass_hz = static_cast<float>(s[r::highpass_hz]);
  // More resonance means less damping: 0 gives 1.414, 0.5 gives 0.749. The floor keeps it above
  // zero.
  p.damping = static_cast<float>(std::max(1.414 - 1.33 * s[r::resonance], 0.06));
  p.drive = static_cast<float>(s[r::drive]);
  p.vel_sens = static_cast<float>(s[r::vel_sens]);
  p.choke = whole(s[r::choke]);
  p.room = static_cast<float>(s[r::room]);
  for (size_t i = 0; i < p.comp.size(); ++i) p.comp[i] = static_cast<float>(s[30 + i]);
  p.sat_type = static_cast<uint8_t>(std::clamp(whole(s[r::sat_type]), 0, 3));
  p.hit = static_cast<uint8_t>(std::clamp(whole(s[r::hit]), 0, 8));
  p.gated = on(s[r::gated]);
  p.reverse = on(s[r::reverse]);
  p.mute = on(s[r::mute]);
  p.solo = on(s[r::solo]);
  p.eq_on = std::any_of(kEqGains.begin(), kEqGains.end(), [&](size_t g) { return std::fabs(s[20 + g]) > 0.01; });
  // A ratio of 1 changes no level, so the compressor counts as off there.
  p.comp_on = s[31] > 1.001;
  return p;
}

MicGain mic_gain(const MicValues& values) {
  const MicValues s = values.sanitized();
  if (s.muted()) return {0.0f, 0.0f};
  const double g = std::pow(10.0, s[mic_row::level_db] / 20.0);
  const auto lr = balance(s[mic_row::pan]);
  return {static_cast<float>(g * lr[0]), static_cast<float>(g * lr[1])};
}

}  // namespace dsp::tamblo::sampler
