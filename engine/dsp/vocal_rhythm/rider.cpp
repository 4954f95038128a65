/*
 * Levels a stereo signal with one gain shared by both channels, recomputed for each sample. The
 * channel average feeds the power followers, which decide whether the ride moves, fades or holds;
 * the gain built from ride and trim then scales the unfiltered input. Parameters and sample rate
 * only change targets and coefficients, while the followers, filter and gains carry over from
 * block to block in the members, from which the meters are written last.
 */
#include "engine/dsp/vocal_rhythm/rider.h"

#include <algorithm>
#include <cmath>

namespace dsp::vocal_rhythm::rider {

namespace {

// A one-pole coefficient for a time constant of `seconds`.
float one_pole(float sample_rate, float seconds) { return 1.0f - std::exp(-1.0f / (sample_rate * seconds)); }

inline float power_db(float p) { return 10.0f * std::log10(std::max(p, 1e-14f)); }

// The power followers decay geometrically in silence; below 1e-20 (far under the -140 dB floor
// of the levels) they are stored as 0 so that they never pass through subnormal numbers.
inline float flushed(float p) { return p < 1e-20f ? 0.0f : p; }

}  // namespace

Rider::Rider() {
  traces_.set_signed(trace::kRide);
  prepare(1024, 48000.0f);
}

void Rider::coefficients() {
  speed_coef_ = one_pole(sr_, std::max(speed_ms_, 1.0f) * 0.001f);
  slow_coef_ = one_pole(sr_, 0.03f);
  fast_coef_ = one_pole(sr_, 0.008f);
  decay_coef_ = one_pole(sr_, 0.04f);
  hp_.set(FilterKind::HighPass, sr_, 80.0f, 0.707f, 0.0f);
}

void Rider::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  traces_.prepare(sample_rate);
  coefficients();
  reset();
}

// Clears the signal history but keeps parameters and coefficients. The output gain starts at the
// trim, so nothing fades in from an older value.
void Rider::reset() {
  ride_ = 0.0f;
  hp_.clear();
  slow_power_ = fast_power_ = 0.0f;
  gated_ = true;
  out_gain_ = trim_;
}

void Rider::set_params(const ParamMap& map) {
  target_ = float(param_or(map, "target_db", -18.0));
  // A negative range would hand std::clamp in process a lower bound above its upper one, which is
  // undefined.
  range_ = std::max(float(param_or(map, "range_db", 6.0)), 0.0f);
  gate_ = float(param_or(map, "gate_db", -50.0));
  trim_ = std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f);
  voice_only_ = float(param_or(map, "voice_only", 1.0)) > 0.5f;
  const float speed = std::max(float(param_or(map, "speed_ms", 250.0)), 1.0f);
  if (std::fabs(speed - speed_ms_) > 1e-6f) {
    speed_ms_ = speed;
    coefficients();
  }
}

float Rider::level_db() const { return power_db(slow_power_); }
float Rider::fast_level_db() const { return power_db(fast_power_); }

void Rider::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  const float slow_c = slow_coef_, fast_c = fast_coef_, speed_c = speed_coef_, decay_c = decay_coef_;
  const float target = target_, range = range_, gate = gate_, trim = trim_;
  float slow = slow_power_, fast = fast_power_, ride = ride_, out_gain = out_gain_;
  bool gated = gated_;
  // The filter runs on a local copy like the other state, so each of these must be written back
  // after the loop.
  Biquad hp = hp_;
  const bool filtered = voice_only_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float l = left[i], r = right[i];
    float m = (l + r) * 0.5f;
    // The offset keeps the filter's input off exact zero in silence; its square is far below the
    // level floor.
    if (filtered) m = hp.tick(m + 1e-18f);
    const float sq = m * m;
    slow = flushed(slow + (sq - slow) * slow_c);
    fast = flushed(fast + (sq - fast) * fast_c);
    const float level = power_db(slow), fast_level = power_db(fast);
    gated = fast_level < gate;
    if (gated) {
      if (ride > 0.0f) ride -= ride * decay_c;
    } else if (std::fabs(fast_level - level) < 6.0f) {
      // With target -18, level -30 and range 6, the wanted 12 dB is clamped to 6; at 250 ms and
      // 48000 Hz the first step from 0 is about 0.0005 dB.
      ride += speed_c * (std::clamp(target - level, -range, range) - ride);
    }
    if (std::fabs(ride) < 1e-6f) ride = 0.0f;
    out_gain += (trim - out_gain) * 0.002f;
    const float gain = out_gain * std::pow(10.0f, ride / 20.0f);
    left[i] = l * gain;
    right[i] = r * gain;
    const float rms = std::sqrt(std::max(slow, 1e-14f));
    traces_.push(trace::kInput, rms);
    // Derived from the measured level, not from the output samples, so it leaves out what the
    // high-pass removes.
    traces_.push(trace::kRidden, rms * gain);
    traces_.push(trace::kRide, ride);
  }
  hp_ = hp;
  slow_power_ = slow;
  fast_power_ = fast;
  ride_ = ride;
  out_gain_ = out_gain;
  gated_ = gated;
  write_meters();
}

void Rider::write_meters() {
  tap::FxTap& t = *traces_.tap();
  t.store(meter::kRide, ride_);
  t.store(meter::kGated, gated_ ? 1.0f : 0.0f);
  // Same value as level_db(): the inner floor gives a root of at least 1e-7, so the lowest reading
  // is -140.
  t.store(meter::kLevel, 20.0f * std::log10(std::max(std::sqrt(std::max(slow_power_, 1e-14f)), 1e-9f)));
}

}  // namespace dsp::vocal_rhythm::rider
