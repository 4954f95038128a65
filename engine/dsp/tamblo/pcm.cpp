#include "engine/dsp/tamblo/pcm.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace dsp::tamblo::pcm {

namespace {

constexpr float kFull = 32767.0f;
constexpr float kLargest = std::numeric_limits<float>::max();

// True for a finite value (false for infinities and for not-a-number).
inline bool finite(float x) { return std::fabs(x) <= kLargest; }

// The two inputs are one signal: no pair over the shorter length differs by more than 1e-7.
bool dual_mono(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-7f) return false;
  return true;
}

// One block of one channel: its scale, and its samples written to `out`. `x` holds `have` input
// values of the block's `n` frames; the rest count as 0.
float encode_block(const float* x, size_t have, size_t n, int16_t* out) {
  float peak = 0.0f;
  for (size_t i = 0; i < have; ++i) {
    const float a = std::fabs(x[i]);
    if (a <= kLargest && a > peak) peak = a;
  }
  const float scale = peak / kFull;
  const float inverse = scale > 0.0f ? 1.0f / scale : 0.0f;
  for (size_t i = 0; i < have; ++i) {
    float v = x[i] * inverse;
    if (!finite(x[i]) || !(v == v)) v = 0.0f;  // also 0 x an inverse that overflowed
    v = std::clamp(v, -kFull, kFull);
    // Halves away from zero; exact in 64 bits for every 32-bit value in range.
    out[i] = int16_t(double(v) + (v < 0.0f ? -0.5 : 0.5));
  }
  std::fill(out + have, out + n, int16_t(0));
  return scale;
}

}  // namespace

std::shared_ptr<const Pcm> Pcm::encode(std::span<const std::vector<float>> input, float rate) {
  auto p = std::make_shared<Pcm>();
  p->rate = rate;
  p->frames = input.empty() ? 0 : input[0].size();
  p->source_stereo = input.size() >= 2;
  p->channels = input.empty() ? 0 : input.size() >= 2 && !dual_mono(input[0], input[1]) ? 2 : 1;
  p->blocks = std::max<size_t>(1, (p->frames + kBlock - 1) / kBlock);
  p->samples.resize(p->channels * p->frames);
  p->scales.resize(p->channels * p->blocks);
  for (size_t c = 0; c < p->channels; ++c) {
    const std::vector<float>& x = input[c];
    for (size_t b = 0; b < p->blocks; ++b) {
      const size_t from = b * kBlock;
      const size_t n = std::min(kBlock, p->frames - std::min(from, p->frames));
      const size_t have = std::min(n, x.size() - std::min(from, x.size()));
      const float* in = have > 0 ? x.data() + from : nullptr;
      p->scales[c * p->blocks + b] = encode_block(in, have, n, p->samples.data() + c * p->frames + from);
    }
  }
  return p;
}

float Pcm::read(size_t channel, double position) const noexcept {
  // Positions from -2 up to frames + 1 reach a frame of the sample; the rest (and not-a-number)
  // read silence.
  if (channels == 0 || frames == 0 || !(position >= -2.0 && position < double(int64_t(frames)) + 1.0)) return 0.0f;
  const size_t ch = std::min(channel, channels - 1);
  // floor(position), in range here; without a library call on baseline x86-64.
  int64_t c = int64_t(position);
  if (double(c) > position) --c;
  const float t = float(position - double(c));
  const int16_t* s = samples.data() + ch * frames;
  const float* sc = scales.data() + ch * blocks;
  float x[4];
  if (c >= 1 && c + 2 < int64_t(frames)) {
    const size_t i = size_t(c - 1);
    for (size_t k = 0; k < 4; ++k) x[k] = sc[(i + k) / kBlock] * float(s[i + k]);
  } else {
    for (int k = 0; k < 4; ++k) {
      const int64_t i = c - 1 + k;
      x[k] = i >= 0 && i < int64_t(frames) ? sc[size_t(i) / kBlock] * float(s[size_t(i)]) : 0.0f;
    }
  }
  const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
  return x1 + t * (0.5f * (x2 - x0) +
                   t * ((x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3) + t * (1.5f * (x1 - x2) + 0.5f * (x3 - x0))));
}

}  // namespace dsp::tamblo::pcm
