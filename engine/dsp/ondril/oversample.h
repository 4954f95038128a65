#pragma once
// The 2x and 4x oversampler of the synth rack's distortion: two cascaded 2x stages of
// linear-phase FIR low-passes (Kaiser-windowed sinc), designed once at construction.
//
// Each stage holds an interpolation filter (taps summing to 2, so zero-stuffing keeps the level)
// and a decimation filter (taps summing to 1). Their delay lines are doubled: every value is
// written at p and p + the line's length, so the newest values always lie contiguous from p on
// and each dot product reads one straight run of memory. The write position moves back by one
// per step. The interpolation filter's line holds only the real values of the zero-stuffed
// stream (see `Stage`).
//
// The shaper runs per sample inline (`run`): at 2x the first stage's interpolation filter takes
// x, then 0; both filtered values are shaped and enter the decimation filter, whose dot product
// is taken once per input sample, right after the first shaped value entered. At 4x the second
// stage wraps the shaper in the same way inside each of the first stage's two values. The
// cascade delays the signal by `latency(factor)` samples: the two 63-tap filters of the first
// stage 31 samples each at twice the rate, the two 33-tap filters of the second 16 samples each
// at four times the rate.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/ondril/oversample_vec.h"

namespace dsp::ondril::oversample {

// Eight independent partial sums in tap order, then one fixed order of adding them. The lanes
// are two four-float generic vectors, which every target holds in registers (SSE on baseline
// x86-64, NEON on arm64; a single eight-float vector would live on the stack without AVX), and
// the result does not depend on the target.
inline float dot(const float* __restrict taps, const float* __restrict x, uint32_t n) {
  typedef float Lanes __attribute__((vector_size(16)));
  Lanes a = {}, b = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes t0, t1, v0, v1;
    __builtin_memcpy(&t0, taps + i, sizeof t0);
    __builtin_memcpy(&t1, taps + i + 4, sizeof t1);
    __builtin_memcpy(&v0, x + i, sizeof v0);
    __builtin_memcpy(&v1, x + i + 4, sizeof v1);
    a += t0 * v0;
    b += t1 * v1;
  }
  float tail = 0.0f;
  for (; i < n; ++i) tail += taps[i] * x[i];
  return ((a[0] + a[1]) + (a[2] + a[3])) + ((b[0] + b[1]) + (b[2] + b[3])) + tail;
}

// The interpolation filter's output at one phase of the zero-stuffed stream, from the stream's
// real values alone: `taps` holds the filter's taps of that phase (every other one) and x the
// real values newest first. `dot` over the stuffed history sums its products in eight lanes of
// consecutive taps, so the zero products fill four of them (and every other tail product) and
// leave the sums of the other four as they are; here those four lanes and the tail are summed in
// the same order over the products that are not zero, so every result is the float `dot` gives.
// `lanes` counts the values in those lanes (four per step of `dot`'s main loop), `count` all.
inline float phase_dot(const float* __restrict taps, const float* __restrict x, uint32_t lanes, uint32_t count) {
  typedef float Lanes __attribute__((vector_size(16)));
  Lanes a = {};
  for (uint32_t m = 0; m < lanes; m += 4) {
    Lanes t, v;
    __builtin_memcpy(&t, taps + m, sizeof t);
    __builtin_memcpy(&v, x + m, sizeof v);
    a += t * v;
  }
  float tail = 0.0f;
  for (uint32_t m = lanes; m < count; ++m) tail += taps[m] * x[m];
  return ((a[0] + a[1]) + (a[2] + a[3])) + tail;
}

// One 2x stage.
//
// Interpolation filters the zero-stuffed stream x, 0, x', 0, ...: after x entered, the taps of
// even index meet the real values and the odd ones meet zeros; one step later it is the other
// way round. So the stage keeps only the real values (`interp_hist`, newest first) and sums one
// phase's taps over them (`phase_dot`), half the work of filtering the stuffed stream.
struct Stage {
  // The longest filter the run forms take.
  static constexpr uint32_t kMaxTaps = 64;
  std::vector<float> interp_taps;
  std::vector<float> even_taps;    // interp_taps[0], [2], ...
  std::vector<float> odd_taps;     // interp_taps[1], [3], ...
  std::vector<float> interp_hist;  // the newest (N + 1) / 2 real values, stored twice
  uint32_t interp_pos = 0;
  std::vector<float> decim_taps;
  std::vector<float> decim_hist;  // 2N values
  uint32_t decim_pos = 0;

  // Designs both filters with `taps` coefficients (at least 2: the window's half-width is
  // (taps - 1) / 2), the cutoff in cycles per sample of the rate the stage runs at and the
  // Kaiser window's beta. Histories zero, positions 0.
  Stage(uint32_t taps, double cutoff, double beta);

  uint32_t size() const { return uint32_t(interp_taps.size()); }

  // One value enters the decimation filter; `decimated` reads its output.
  inline void push(float v) { decim_pos = step(decim_hist, decim_pos, v, size()); }
  inline float decimated() const { return dot(decim_taps.data(), decim_hist.data() + decim_pos, size()); }

  // Runs `shape` at twice the rate for one input sample x and returns the decimated result:
  // the interpolated x, then the interpolated zero after it, each shaped into the decimation
  // filter, whose output is taken right after the first.
  template <class Shape>
  inline float run(float x, Shape&& shape) {
    const uint32_t n = size(), lanes = 4 * (n / 8);
    interp_pos = step(interp_hist, interp_pos, x, (n + 1) / 2);
    const float* real = interp_hist.data() + interp_pos;
    push(shape(phase_dot(even_taps.data(), real, lanes, (n + 1) / 2)));
    const float out = decimated();
    push(shape(phase_dot(odd_taps.data(), real, lanes, n / 2)));
    return out;
  }

  // The same over runs: `interp_run` writes both phases of each of x[0 .. n) (out[2 i] and
  // out[2 i + 1], what `run` hands its shape), `decim_run` pushes v[0 .. count) and writes the
  // output taken after each even-indexed value to out[k / 2]. Each filter meets its values and
  // sums them as in `run`, so the floats are the same.
  // Runs of up to kMaxRun values: the stage's histories and this run laid out in a line, every
  // output of the run summed at once in vector lanes (oversample_vec.h), the histories then
  // advanced value by value.
  static constexpr uint32_t kMaxRun = 256;
  inline void interp_run(const float* x, uint32_t n, float* out) {
    const uint32_t taps = size(), lanes = 4 * (taps / 8), r = (taps + 1) / 2;
    // The r - 1 values before the run oldest first, then the run: output i's newest is
    // line[r - 1 + i].
    float line[kMaxTaps + kMaxRun + kVecPad] = {};
    for (uint32_t k = 0; k + 1 < r; ++k) line[k] = interp_hist[interp_pos + (r - 2 - k)];
    for (uint32_t i = 0; i < n; ++i) line[r - 1 + i] = x[i];
    float even[kMaxRun], odd[kMaxRun];
    phase_dots(even_taps.data(), lanes, r, line, r - 1, n, even);
    phase_dots(odd_taps.data(), lanes, taps / 2, line, r - 1, n, odd);
    interp_pos = advance(interp_hist, interp_pos, x, n, r);
    for (uint32_t i = 0; i < n; ++i) {
      out[2 * i] = even[i];
      out[2 * i + 1] = odd[i];
    }
  }
  inline void decim_run(const float* v, uint32_t count, float* out) {
    const uint32_t taps = size(), base = taps - 1;
    // The stream of the taps - 1 values before the run (oldest first) and the run, split into its
    // even- and odd-indexed values.
    float even[(kMaxTaps + kMaxRun) / 2 + 1 + kVecPad] = {}, odd[(kMaxTaps + kMaxRun) / 2 + 1 + kVecPad] = {};
    const float* older = decim_hist.data() + decim_pos + (base - 1);  // oldest first: older[-k]
    for (uint32_t k = 0; k < base; k += 2) even[k / 2] = older[-int32_t(k)];
    for (uint32_t k = 1; k < base; k += 2) odd[k / 2] = older[-int32_t(k)];
    // The run from stream index base on: into the even values first when base is even.
    float* first = base % 2 == 0 ? even + base / 2 : odd + base / 2;
    float* second = base % 2 == 0 ? odd + base / 2 : even + (base + 1) / 2;
    for (uint32_t i = 0; 2 * i < count; ++i) first[i] = v[2 * i];
    for (uint32_t i = 0; 2 * i + 1 < count; ++i) second[i] = v[2 * i + 1];
    decim_dots(decim_taps.data(), taps, even, odd, base, (count + 1) / 2, out);
    decim_pos = advance(decim_hist, decim_pos, v, count, taps);
  }

  void clear();

 private:
  // `step` for v[0 .. count) in turn: a run at least as long as the ring leaves each slot holding
  // the newest value that lands on it, so only those are written.
  static inline uint32_t advance(std::vector<float>& hist, uint32_t p, const float* v, uint32_t count, uint32_t n) {
    if (count < n) {
      for (uint32_t k = 0; k < count; ++k) p = step(hist, p, v[k], n);
      return p;
    }
    const uint32_t end = uint32_t((p + n - count % n) % n);  // the position after count steps
    float* h = hist.data();
    for (uint32_t m = 0; m < n; ++m) {  // newest first
      const uint32_t slot = end + m < n ? end + m : end + m - n;
      h[slot] = h[slot + n] = v[count - 1 - m];
    }
    return end;
  }
  static inline uint32_t step(std::vector<float>& hist, uint32_t p, float v, uint32_t n) {
    p = p == 0 ? n - 1 : p - 1;
    hist[p] = v;
    hist[p + n] = v;
    return p;
  }
};

// The distortion's reported delay for a factor: 0, 31 or 39 samples.
constexpr uint32_t latency(uint32_t factor) { return factor >= 4 ? 39u : factor >= 2 ? 31u : 0u; }

class Oversampler {
 public:
  // First stage 63 taps, cutoff 0.225 of twice the rate (0.45 of the base rate), beta 8; second
  // stage 33 taps, cutoff 0.18 of four times the rate, beta 7. Factor 1.
  Oversampler();

  // 0 and 1 select 1, 2 and 3 select 2, 4 and above 4. A change of factor zeroes all four
  // histories (positions stay), so the new factor starts from silence; the factor in use
  // changes nothing.
  void set_factor(uint32_t n);
  // Zeroes the four histories; positions and factor stay.
  void clear();

  uint32_t factor() const { return factor_; }
  const Stage& first() const { return first_; }
  const Stage& second() const { return second_; }

  // Input samples at a time, at most kRun per call: x[0 .. n) to out[0 .. n) (which may be x),
  // with `shape_run(float* v, uint32_t count)` turning each run of values at the top rate into
  // their shaped values in place. Where it gives the values `shape` gives, the same floats as n
  // calls of `run`: the stages' filters meet the same values in the same order.
  static constexpr uint32_t kRun = 64;
  template <class ShapeRun>
  inline void run_block(const float* x, uint32_t n, float* out, ShapeRun&& shape_run) {
    float mid[2 * kRun], top[4 * kRun];
    if (factor_ == 2) {
      first_.interp_run(x, n, mid);
      shape_run(mid, 2 * n);
      first_.decim_run(mid, 2 * n, out);
    } else if (factor_ == 4) {
      first_.interp_run(x, n, mid);
      second_.interp_run(mid, 2 * n, top);
      shape_run(top, 4 * n);
      second_.decim_run(top, 4 * n, mid);
      first_.decim_run(mid, 2 * n, out);
    } else {
      if (out != x) for (uint32_t i = 0; i < n; ++i) out[i] = x[i];
      shape_run(out, n);
    }
  }

  // One input sample through `shape` at the factor in use.
  template <class Shape>
  inline float run(float x, Shape&& shape) {
    if (factor_ == 2) return first_.run(x, shape);
    if (factor_ == 4) return first_.run(x, [&](float v) { return second_.run(v, shape); });
    return shape(x);
  }

 private:
  Stage first_;
  Stage second_;
  uint32_t factor_ = 1;
};

// The distortion unit's oversamplers: one per band (low, mid, high) of one channel, and one such
// row per channel.
using Row = std::array<Oversampler, 3>;
using Rows = std::array<Row, 2>;

}  // namespace dsp::ondril::oversample
