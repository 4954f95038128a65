#pragma once
// A 2:1 decimator: a 63-tap linear-phase half-band low-pass (Kaiser window, beta 8.6) of which
// only the 16 odd taps and the centre are non-zero. Two of them bring the Zorvik voice from four
// times the host rate back to it. The output lags the input by 32 input samples.
#include <array>
#include <cstddef>
#include <cstdint>

namespace dsp::zorvik::fx {

struct HalfBand {
  static constexpr size_t kTaps = 16;      // odd taps either side of the centre
  static constexpr size_t kHistory = 65;   // input samples a window spans, plus the newest

  std::array<float, kTaps> h{};
  // The history stored twice in a row, so that every window is one contiguous run.
  std::array<float, 2 * kHistory> x{};
  size_t w = 0;  // write index, 0..64

  // Computes the coefficients; the history starts silent.
  HalfBand();

  void clear() {
    x.fill(0.0f);
    w = 0;
  }

  // Two input samples in (a first), one output sample out.
  float process(float a, float b) {
    push(a);
    push(b);
    // After the write, index w holds the oldest of the 65 samples and w + 64 the newest (b);
    // w + 64 < 130 for every w, so the window never leaves the array.
    const float* o = x.data() + w;
    const float* centre = o + 32;
    float acc = 0.5f * centre[0];
    for (size_t i = 0; i < kTaps; ++i) {
      const size_t m = 2 * i + 1;
      acc += h[i] * (centre[-ptrdiff_t(m)] + centre[m]);
    }
    return acc;
  }

  // At most this many input pairs go through `process_block` at once.
  static constexpr size_t kMaxBlockPairs = 64;

  // `process` over pairs (in[2 k], in[2 k + 1]) for k < pairs (1..kMaxBlockPairs): out[k] gets
  // the same float the k-th call would give, computed for many outputs at once.
  void process_block(const float* in, size_t pairs, float* out);

 private:
  void push(float v) {
    x[w] = v;
    x[w + kHistory] = v;
    w = w + 1 == kHistory ? 0 : w + 1;
  }
};

}  // namespace dsp::zorvik::fx
