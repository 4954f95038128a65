#pragma once
// The three kernels every NAM network is computed with: the fast tanh (and the sigmoid made
// from it), the activations of a WaveNet layer array applied in place, and the column product.
// All are 32-bit float operations in the order written, call no math library and allocate
// nothing; they run on the audio thread for every sample and layer.
//
//   float y = kavori::nam::fast_tanh(x);          // 7/6 rational over [-4.97, 4.97]
//   kavori::nam::Act::apply(Act::Relu, values);   // in place, any length
//   column_product(out, m, x);                    // out += M x, M column by column
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavori::nam {

// The 7/6 rational (continued-fraction) approximation of tanh. The input is clamped to
// +-4.97 first, so the result never reaches +-1: T(4.97) = 1 - 10 * 2^-24. A NaN stays NaN.
inline float fast_tanh(float x) noexcept {
  float t = x < -4.97f ? -4.97f : x;
  t = t > 4.97f ? 4.97f : t;
  const float s = t * t;
  const float p = t * (((s + 378.0f) * s + 17325.0f) * s + 135135.0f);
  const float q = ((s * 28.0f + 3150.0f) * s + 62370.0f) * s + 135135.0f;
  float r = p / q;
  r = r < -1.0f ? -1.0f : r;
  return r > 1.0f ? 1.0f : r;
}

// S(x) = T(x / 2) / 2 + 1/2: the networks' only sigmoid.
inline float fast_sigmoid(float x) noexcept { return fast_tanh(0.5f * x) * 0.5f + 0.5f; }

// The activation of a WaveNet layer array, one byte as stored in a built network.
struct Act {
  enum Kind : uint8_t { Tanh = 0, Hardtanh = 1, Relu = 2, LeakyRelu = 3, Sigmoid = 4, Silu = 5, LeakyHardtanh = 6 };
  Kind kind = Tanh;

  constexpr Act(Kind k = Tanh) noexcept : kind(k) {}
  bool operator==(const Act&) const = default;

  // Replaces every value v by f(v) for the activation `act`.
  static void apply(Act act, std::span<float> values) noexcept;
};

// out[r] += x[c] * M(r, c) for every r < R = out.size() and every column c below the smaller
// of M's column count (m.size() / R) and x.size(). M holds (r, c) at c * R + r. It only adds:
// the caller fills `out` with zeros or a bias first. Output lengths 1, 4, 6, 8, 12, 16, 20, 24,
// 32, 40, 48 and 64 keep the sums in registers while sweeping the columns.
void column_product(std::span<float> out, std::span<const float> m, std::span<const float> x) noexcept;

}  // namespace kavori::nam
