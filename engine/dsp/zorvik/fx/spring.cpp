/*
 * Runs the spring reverb one sample at a time over a single block of memory that prepare() cuts
 * into eight rings, each with its own offset, length and index. step() sums the input to mono,
 * passes it through the all-passes, then feeds the same smeared signal to both lines, whose
 * outputs go to opposite sides.
 */
#include "engine/dsp/zorvik/fx/spring.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/flush.h"

namespace dsp::zorvik::fx {

namespace {

constexpr double kAllpassMs[Spring::kAllpasses] = {3.1, 4.7, 6.3, 8.9, 11.3, 13.9};
constexpr float kAllpassGain = 0.62f;

// Samples of a line: floor(seconds x rate), at least 1 so that a very low rate still has a line
// to index.
size_t line_length(double seconds, float rate) {
  return std::max<size_t>(size_t(std::floor(seconds * double(rate))), 1);
}

}  // namespace

bool Spring::prepare(float rate) {
  if (!(rate > 0.0f)) return false;
  size_t off = 0;
  for (size_t i = 0; i < kAllpasses; ++i) {
    size_t n = line_length(kAllpassMs[i] * 0.001, rate);
    // Lengths 1 and 2 both become 2, the shortest ring an all-pass gets; at 48 kHz the first one
    // has 148.
    if (n < 3) n = 2;
    ap_off_[i] = off;
    ap_len_[i] = n;
    off += n;
  }
  a_off_ = off;
  a_len_ = line_length(0.0373, rate);
  off += a_len_;
  b_off_ = off;
  b_len_ = line_length(0.0439, rate);
  off += b_len_;
  mem_.assign(off, 0.0f);
  reset();
  return true;
}

void Spring::reset() {
  std::fill(mem_.begin(), mem_.end(), 0.0f);
  ap_i_.fill(0);
  a_i_ = b_i_ = 0;
  damp_a_ = damp_b_ = 0.0f;
}

float Spring::damping(double tone) { return float(0.15 + 0.7 * std::clamp(tone, 0.0, 1.0)); }
float Spring::decay(double decay) { return float(0.55 + 0.42 * std::clamp(decay, 0.0, 1.0)); }

void Spring::step(float& left, float& right, float damping, float decay, float mix) {
  float s = (left + right) * 0.5f;
  for (size_t i = 0; i < kAllpasses; ++i) {
    float* buf = mem_.data() + ap_off_[i];
    size_t& at = ap_i_[i];
    // The oldest sample is read before its slot is overwritten, so the delay is the whole ring.
    const float o = buf[at];
    const float v = s + kAllpassGain * o;
    buf[at] = common::flush(v);
    at = at + 1 == ap_len_[i] ? 0 : at + 1;
    s = o - kAllpassGain * v;
  }
  float* a = mem_.data() + a_off_;
  float* b = mem_.data() + b_off_;
  const float a_out = a[a_i_];
  const float b_out = b[b_i_];
  damp_a_ = common::flush(damp_a_ + (a_out - damp_a_) * damping);
  // The weights add to 1, so with decay() at its highest a trip keeps at most 0.97 x 0.98 = 0.951
  // and the ring dies away.
  a[a_i_] = common::flush(s + decay * (0.7f * damp_a_ + 0.3f * b_out) * 0.98f);
  a_i_ = a_i_ + 1 == a_len_ ? 0 : a_i_ + 1;
  damp_b_ = common::flush(damp_b_ + (b_out - damp_b_) * damping);
  b[b_i_] = common::flush(s + decay * (0.7f * damp_b_ + 0.3f * a_out) * 0.98f);
  b_i_ = b_i_ + 1 == b_len_ ? 0 : b_i_ + 1;
  left += a_out * mix * 0.7f;
  right += b_out * mix * 0.7f;
}

}  // namespace dsp::zorvik::fx
