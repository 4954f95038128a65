/*
 * Turns the played note and the chord into five delay lengths, then lets the input ring in five
 * feedback loops and mixes their outputs into the channels. The prepare method allocates the
 * lines, and run leaves the audio untouched until it has. Within a run the strings share one write
 * index, and the smoothed lengths, damping states and tracker are worked on as local copies that
 * are stored back at the end.
 */
#include "engine/dsp/ondril/fx/resonator.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/ondril/fx/choice.h"

namespace dsp::ondril::fx {

namespace {

// Semitone offsets of strings 0..4 for each chord.
constexpr float kChords[6][Resonator::kStrings] = {
    {0, 0, 12, 12, 24},   // unison
    {0, 12, 24, -12, 36},  // octaves
    {0, 7, 12, 19, 24},   // fifths
    {0, 4, 7, 12, 16},    // major
    {0, 3, 7, 12, 15},    // minor
    {0, 5, 7, 12, 17},    // sus
};

}  // namespace

// At 48000 Hz this is 2400 + 8, rounded up to 4096. The power of two lets run wrap its index with
// a mask, a rate of zero or less gives 8, and the cap keeps the conversion to an integer defined.
uint32_t Resonator::line_length(float sample_rate) {
  const float frames = sample_rate > 0.0f ? std::floor(sample_rate / 20.0f) : 0.0f;
  return std::bit_ceil(uint32_t(std::min(frames, 1.0e7f)) + 8u);
}

void Resonator::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  len_ = line_length(sample_rate);
  lines_.assign(size_t(len_) * kStrings, 0.0f);
  // An index left from a longer line could lie outside the new one. A plain reset may keep it,
  // since a line of zeros reads the same from anywhere.
  write_ = 0;
  reset();
}

void Resonator::reset() {
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  damp_.fill(0.0f);
  // Zero marks a length as unset, so the next run jumps to its target instead of gliding up from
  // nothing.
  smoothed_.fill(0.0f);
  tracker_ = 0.0f;
}

void Resonator::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (p.size() < kParams) common::broken_invariant("the resonator got fewer than its 5 parameters");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the resonator's right channel is shorter than its left");
  if (lines_.empty()) return;  // never prepared: nothing to ring
  const float tune = p[0], decay = p[2], mix = p[4];
  const float* offsets = kChords[choice(p[1], 5)];
  const float sr = sample_rate_;
  // min(max()) throughout: at rates where the bounds cross, the upper one wins and stays defined.
  const float f0 = std::min(std::max(ctx.note_hz, 20.0f), 8000.0f);
  const float ratio = std::exp2(tune / 12.0f);
  const float glide = 1.0f - std::exp(-1.0f / (0.02f * sr));
  const float damp = std::min(std::max(p[3], 0.0f), 1.0f) * 0.85f;
  const float dmax = float(len_ - 4);
  // G = 10^(-3 s / (T sr)) = e^(-s x loss)
  const float ring_s = decay * decay * 6.0f + 0.05f;
  // Decay 0.5 rings for 1.55 s; at 48000 Hz a 440 Hz string is 109.1 samples long and gets a gain
  // of about 0.99 per trip.
  const float loss = 3.0f * std::log(10.0f) / (ring_s * sr);

  std::array<float, kStrings> target{};
  for (uint32_t k = 0; k < kStrings; ++k) {
    // The cap at a fifth of the rate keeps strings about five samples long or more, and dmax
    // limits those tuned too low for the line.
    const float fk = std::min(ratio * f0 * std::exp2(offsets[k] / 12.0f), 0.2f * sr);
    target[k] = std::min(std::max(sr / fk, 2.0f), dmax);
    if (smoothed_[k] == 0.0f) smoothed_[k] = target[k];
  }
  std::array<float, kStrings> s = smoothed_, z = damp_;
  float t = tracker_;
  uint32_t w = write_;
  const uint32_t mask = len_ - 1;
  for (size_t i = 0; i < n; ++i) {
    const float m = 0.5f * (left[i] + right[i]);
    t += 0.002f * (m - t);
    // Subtracting the slow tracker removes the lowest frequencies, which would otherwise build up
    // in the loops.
    const float e = 0.3f * (m - t);
    float sum_l = 0.0f, sum_r = 0.0f;
    for (uint32_t k = 0; k < kStrings; ++k) {
      float* line = lines_.data() + size_t(k) * len_;
      s[k] += glide * (target[k] - s[k]);
      const float y = common::read_delay(line, len_, w, s[k]);
      z[k] = y + damp * (z[k] - y);
      // Taking the gain from the gliding length keeps the ring time steady while the pitch moves.
      const float g = std::exp(-s[k] * loss);
      // The loop gets the damped signal while the output takes y undamped; the tiny constant keeps
      // a dying string out of subnormal numbers.
      line[w] = e + g * z[k] + 1e-20f;
      // String 0 weighs 1 left and 0.3 right, string 2 weighs 0.65 in both, and string 4 mirrors
      // string 0.
      const float pan = 0.7f * float(k) / 4.0f;
      sum_l += (1.0f - pan) * y;
      sum_r += (pan + 0.3f) * y;
    }
    w = (w + 1) & mask;
    left[i] = common::flush_output(left[i] + mix * (0.5f * sum_l - left[i]));
    right[i] = common::flush_output(right[i] + mix * (0.5f * sum_r - right[i]));
  }
  t = common::flush(t);
  for (float& v : z) v = common::flush(v);
  smoothed_ = s;
  damp_ = z;
  tracker_ = t;
  write_ = w;
}

}  // namespace dsp::ondril::fx
