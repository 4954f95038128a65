#pragma once
// The 2x and 4x oversampler of the synth rack's distortion: two cascaded 2x stages of
// linear-phase FIR low-passes (Kaiser-windowed sinc), designed once.
//
// Each stage holds an interpolation filter (taps summing to 2, so zero-stuffing keeps the level)
// and a decimation filter (taps summing to 1). The cascade delays the signal by
// `latency(factor)` samples: the two 63-tap filters of the first stage 31 samples each at twice
// the rate, the two 33-tap filters of the second 16 samples each at four times the rate.
//
// The filters run in polyphase form over runs of input samples, every stream split into its
// phases at the base rate so that no zero-stuffed value is ever stored or multiplied:
//   x                 the input;
//   a0, a1            the first interpolation's even and odd outputs (mid[2i], mid[2i + 1]);
//   t0 .. t3          at 4x, the second interpolation's outputs top[4i + r];
//   b0, b1            at 4x, the second decimation's outputs at the even and odd mid positions;
// the curve shapes the top-rate phases in place (a0, a1 at 2x), and the first decimation sums
// its output from the shaped (2x) or decimated (4x) mid phases. Each phase is a line holding the
// last `kHist` values before the run and then the run itself; after a run the newest `kHist`
// values move to the front. Every filter value sums its products in the order the filter over
// the full-rate stream sums them (`Dot`), so the floats are those of running the stages sample
// by sample on the zero-stuffed streams.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/ondril/oversample_vec.h"

namespace dsp::ondril::oversample {

// One 2x stage's design.
struct Stage {
  std::vector<float> interp_taps;
  std::vector<float> decim_taps;

  // Designs both filters with `taps` coefficients (at least 2: the window's half-width is
  // (taps - 1) / 2), the cutoff in cycles per sample of the rate the stage runs at and the
  // Kaiser window's beta.
  Stage(uint32_t taps, double cutoff, double beta);

  uint32_t size() const { return uint32_t(interp_taps.size()); }
};

// One filter sum of the polyphase form: its products in order, each a tap and the line value it
// meets (see `dots`), and the summing order of the per-value filter it stands for: four
// partial sums over `main` products then a tail (an interpolation phase), or eight (a
// decimation).
struct Dot {
  static constexpr uint32_t kMaxTerms = 64;
  std::array<DotTerm, kMaxTerms> terms{};
  uint32_t count = 0, main = 0, partials = 4;
};

// The distortion's reported delay for a factor: 0, 31 or 39 samples.
constexpr uint32_t latency(uint32_t factor) { return factor >= 4 ? 39u : factor >= 2 ? 31u : 0u; }

class Oversampler {
 public:
  // The lines: the input, the first stage's two phases, the second's four, the second
  // decimation's two.
  enum Line : uint32_t { kX, kA0, kA1, kT0, kT1, kT2, kT3, kB0, kB1, kLines };
  // Input samples per run at most; values kept before each run in every line (the longest
  // reach of a phase filter, 31, rounded up); a line's length (its run's whole vectors included).
  static constexpr uint32_t kRun = 64, kHist = 32, kLineSize = kHist + kRun;
  static_assert(kRun % kMaxLanes == 0, "whole vectors of a run stay inside its line");

  // First stage 63 taps, cutoff 0.225 of twice the rate (0.45 of the base rate), beta 8; second
  // stage 33 taps, cutoff 0.18 of four times the rate, beta 7. Factor 1. The designs and their
  // filter tables are shared and built by the first oversampler made, never on a run.
  Oversampler();

  // 0 and 1 select 1, 2 and 3 select 2, 4 and above 4. A change of factor zeroes all lines, so
  // the new factor starts from silence; the factor in use changes nothing.
  void set_factor(uint32_t n);
  // Zeroes the lines; the factor stays.
  void clear();

  uint32_t factor() const { return factor_; }
  const Stage& first() const;
  const Stage& second() const;
  // Every line's values, for checks of the state.
  std::span<const float> state() const { return lines_; }

  // Input samples at a time, at most kRun per call: x[0 .. n) to out[0 .. n) (which may be x),
  // with `shape_run(float* v, uint32_t count)` turning runs of values at the top rate into
  // their shaped values in place (at 2x two runs of n values, at 4x four, each one phase).
  template <class ShapeRun>
  inline void run_block(const float* x, uint32_t n, float* out, ShapeRun&& shape_run) {
    if (factor_ == 1) {
      if (out != x)
        for (uint32_t i = 0; i < n; ++i) out[i] = x[i];
      shape_run(out, n);
      return;
    }
    float* top[4];
    const uint32_t phases = up(x, n, top);
    for (uint32_t r = 0; r < phases; ++r) shape_run(top[r], n);
    down(n, out);
  }

  // One input sample through `shape` at the factor in use.
  template <class Shape>
  inline float run(float x, Shape&& shape) {
    float y;
    run_block(&x, 1, &y, [&shape](float* v, uint32_t count) {
      for (uint32_t k = 0; k < count; ++k) v[k] = shape(v[k]);
    });
    return y;
  }

 private:
  float* line(uint32_t l) { return lines_.data() + l * kLineSize; }
  // The interpolations of x[0 .. n): the phases to shape into `top`, their count returned.
  uint32_t up(const float* x, uint32_t n, float** top);
  // The decimations of the shaped phases to out[0 .. n), then every line moved on by n.
  void down(uint32_t n, float* out);
  void sum(const Dot& f, uint32_t n, float* out) const {
    dots(f.terms.data(), f.count, f.main, f.partials, lines_.data(), n, out);
  }
  // Both phases of an interpolation (four partial sums each, the even one at least as long).
  void sum_pair(const Dot& a, const Dot& b, uint32_t n, float* out_a, float* out_b) const {
    dot_pair(a.terms.data(), b.terms.data(), a.count, b.count, a.main, lines_.data(), n, out_a, out_b);
  }

  // The second decimation's two outputs: product m at the even position meets the value product
  // m + 2 at the odd one meets.
  void sum_decim_pair(const Dot& odd, const Dot& even, uint32_t n, float* out_odd, float* out_even) const {
    dot_shifted2(odd.terms.data(), even.terms.data(), odd.count, odd.main, lines_.data(), n, out_odd, out_even);
  }

  alignas(64) std::array<float, kLines * kLineSize> lines_{};
  uint32_t factor_ = 1;
};

// The distortion unit's oversamplers: one per band (low, mid, high) of one channel, and one such
// row per channel.
using Row = std::array<Oversampler, 3>;
using Rows = std::array<Row, 2>;

}  // namespace dsp::ondril::oversample
