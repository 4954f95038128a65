#pragma once
// The real-time monophonic pitch detector: low-passes and decimates the input to about 12 kHz,
// keeps a ring of decimated samples and every 2 or 4 ms runs the normalised square difference
// function over the newest window, picks a period with parabolic refinement, and decides through
// a small lock state machine whether the voice counts as pitched. Owners read `period` (in
// decimated samples; × `decim` for input samples), `clarity` and `locked` after every analysis.
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"

namespace dsp::tune {

struct Detector {
  static constexpr uint64_t kRing = 2048;
  static constexpr uint64_t kFrame = 528;
  static constexpr uint64_t kNsdf = 268;
  static constexpr uint64_t kMinLag = 3;
  static constexpr uint64_t kMaxLag = 258;

  std::vector<float> ring;   // decimated, filtered signal; sample n at slot n mod kRing
  std::vector<float> frame;  // the newest samples of one analysis, oldest first
  std::vector<float> nsdf;   // one value per lag of the latest analysis, from its first lag
  uint64_t decim = 4;
  uint64_t acc_count = 0;
  uint64_t written = 0;
  uint64_t since_hop = 0;
  uint64_t min_lag = 10;
  uint64_t max_lag = 200;
  float rate = 12000.0f;
  Biquad lowpass;   // anti-alias filter at the input rate
  Biquad highpass;  // rumble and offset, at `rate`
  float acc = 0.0f;
  float dither = 1e-15f;  // against denormals; flips sign after every decimated sample
  float period = 0.0f;    // decimated samples; 0 = none
  float clarity = 0.0f;   // function height at the chosen period; 0 after a rejected analysis
  float jump_period = 0.0f;
  float peak_power = 0.0f;
  float prev_candidate = 0.0f;
  bool locked = false;
  uint8_t consistent = 0;
  uint8_t unvoiced = 0;
  uint8_t jumps = 0;

  // Ready for 48000 Hz input with both filters open; the buffers are made here once.
  Detector();

  // Decimation to about 12 kHz for input rate `sample_rate`, the 2600 Hz anti-alias low-pass and
  // the 45 Hz high-pass, and a cleared, unlocked state with an empty ring.
  void prepare(float sample_rate) noexcept;
  // Back to the unlocked state with an empty ring and cleared filters, as right after `prepare`
  // (the dither sign included, so that an owner's reset replays a fresh detector exactly).
  void clear() noexcept;
  // The periods searched, from a lowest and a highest frequency in Hz at the current `rate`:
  // `min_lag` = floor(rate / highest), `max_lag` = ceil(rate / lowest), each within 3..258.
  void set_range(float lowest_hz, float highest_hz) noexcept;
  // One input sample; true when an analysis ran on it (then period, clarity and locked are
  // fresh). Allocates nothing.
  bool feed(float x) noexcept;

 private:
  bool analyse() noexcept;
  bool reject() noexcept;
};

}  // namespace dsp::tune
