#pragma once
// The delay lines of the algorithmic reverb and the tunings of its classic comb/all-pass
// algorithm. Every value written into a line is flushed to 0 below 1e-20 in magnitude, so a tail
// decays to exact zeros rather than through subnormal numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/common/flush.h"

namespace dsp::space {

using common::flush;

// A feedback comb with a one-pole low-pass (the damping store) in its loop.
struct Comb {
  std::vector<float> line;
  uint32_t pos = 0;
  float store = 0.0f;

  Comb() : line(1, 0.0f) {}
  explicit Comb(uint32_t length) : line(std::max(length, 1u), 0.0f) {}

  // Answers what went once around the line and writes `in` plus the damped copy times `feedback`.
  inline float tick(float in, float feedback, float damp) {
    const float o = line[pos];
    store = flush(o * (1.0f - damp) + store * damp);
    line[pos] = flush(in + store * feedback);
    if (++pos == line.size()) pos = 0;
    return o;
  }
  void clear() {
    std::fill(line.begin(), line.end(), 0.0f);
    store = 0.0f;
  }
};

// The classic all-pass step (feedback 0.5).
struct Ap {
  std::vector<float> line;
  uint32_t pos = 0;

  Ap() : line(1, 0.0f) {}
  explicit Ap(uint32_t length) : line(std::max(length, 1u), 0.0f) {}

  inline float tick(float in) {
    const float b = line[pos];
    line[pos] = flush(in + 0.5f * b);
    if (++pos == line.size()) pos = 0;
    return b - in;
  }
  void clear() { std::fill(line.begin(), line.end(), 0.0f); }
};

// A plain diffusion or nested all-pass line; its owner writes all such lines at one shared index.
using Diff = std::vector<float>;

// Classic tunings in samples at 44100 Hz; the right channel adds kClassicSpread to every length.
inline constexpr std::array<uint32_t, 8> kClassicCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
inline constexpr std::array<uint32_t, 4> kClassicAllpasses = {556, 441, 341, 225};
inline constexpr uint32_t kClassicSpread = 23;

// The length of a classic line of tuning n and spread s at `sample_rate`:
// max(floor(scale x (n + s)), 1) with scale = rate / 44100 as a 32-bit float.
inline uint32_t classic_length(uint32_t n, uint32_t spread, float sample_rate) {
  const float scale = sample_rate / 44100.0f;
  const float len = scale * float(n + spread);
  return len >= 1.0f ? uint32_t(std::min(len, 4294967040.0f)) : 1u;
}

// The lines of the classic algorithm, per channel (0 left, 1 right).
struct Classic {
  std::array<std::vector<Comb>, 2> combs;
  std::array<std::vector<Ap>, 2> allpasses;

  // Fresh zero-filled lines for `sample_rate`.
  void build(float sample_rate) {
    for (int c = 0; c < 2; ++c) {
      const uint32_t spread = c == 0 ? 0 : kClassicSpread;
      combs[c].clear();
      allpasses[c].clear();
      for (uint32_t n : kClassicCombs) combs[c].emplace_back(classic_length(n, spread, sample_rate));
      for (uint32_t n : kClassicAllpasses) allpasses[c].emplace_back(classic_length(n, spread, sample_rate));
    }
  }
  void clear() {
    for (auto& bank : combs)
      for (Comb& comb : bank) comb.clear();
    for (auto& chain : allpasses)
      for (Ap& ap : chain) ap.clear();
  }
};

}  // namespace dsp::space
