#include "engine/kavori/nam/kernels.h"

#include <algorithm>

#include <Eigen/Core>

namespace kavori::nam {
namespace {

// Each loop below holds one formula so the compiler can turn it into vector code; every
// lane computes exactly the one-by-one result.
void tanh_all(std::span<float> v) noexcept {
  for (float& e : v) e = fast_tanh(e);
}
void hardtanh_all(std::span<float> v) noexcept {
  for (float& e : v) {
    const float a = e < -1.0f ? -1.0f : e;
    e = a > 1.0f ? 1.0f : a;
  }
}
void relu_all(std::span<float> v) noexcept {
  for (float& e : v) e = e > 0.0f ? e : 0.0f;  // a NaN compares false: 0
}
void leaky_relu_all(std::span<float> v) noexcept {
  for (float& e : v) e = e > 0.0f ? e : e * 0.01f;
}
void sigmoid_all(std::span<float> v) noexcept {
  for (float& e : v) e = fast_sigmoid(e);
}
void silu_all(std::span<float> v) noexcept {
  for (float& e : v) e = e * fast_sigmoid(e);
}
void leaky_hardtanh_all(std::span<float> v) noexcept {
  for (float& e : v) {
    const float hi = (e - 1.0f) * 0.01f + 1.0f;
    const float lo = (e + 1.0f) * 0.01f - 1.0f;
    e = e > 1.0f ? hi : e < -1.0f ? lo : e;
  }
}

// A fixed output length: the R sums live in registers (Eigen's fixed-size packets) for the
// whole sweep, each column one broadcast of x[c] times R contiguous weights, stored once.
template <int R>
void fixed_columns(float* out, const float* m, const float* x, size_t cols) noexcept {
  using Col = Eigen::Matrix<float, R, 1>;
  Col acc = Eigen::Map<const Col>(out);
  for (size_t c = 0; c < cols; ++c) acc += x[c] * Eigen::Map<const Col>(m + c * R);
  Eigen::Map<Col> dst(out);
  dst = acc;
}

// B rows of a taller matrix whose columns lie `stride` apart, the B sums in registers.
template <int B>
void row_block(float* out, size_t stride, const float* m, const float* x, size_t cols) noexcept {
  using Col = Eigen::Matrix<float, B, 1>;
  Col acc = Eigen::Map<const Col>(out);
  for (size_t c = 0; c < cols; ++c) acc += x[c] * Eigen::Map<const Col>(m + c * stride);
  Eigen::Map<Col> dst(out);
  dst = acc;
}

// Any other length (an LSTM's 4H gate rows): blocks of 32 rows swept over all columns, so the
// sums stay in registers instead of being loaded and stored once per column; the last rows
// take the plain loop. Each sum still adds the columns in order.
void any_columns(float* out, size_t rows, const float* m, const float* x, size_t cols) noexcept {
  size_t r0 = 0;
  for (; r0 + 32 <= rows; r0 += 32) row_block<32>(out + r0, rows, m + r0, x, cols);
  if (r0 == rows) return;
  for (size_t c = 0; c < cols; ++c) {
    const float xc = x[c];
    const float* col = m + c * rows;
    for (size_t r = r0; r < rows; ++r) out[r] += xc * col[r];
  }
}

}  // namespace

void Act::apply(Act act, std::span<float> values) noexcept {
  switch (act.kind) {
    case Tanh: tanh_all(values); break;
    case Hardtanh: hardtanh_all(values); break;
    case Relu: relu_all(values); break;
    case LeakyRelu: leaky_relu_all(values); break;
    case Sigmoid: sigmoid_all(values); break;
    case Silu: silu_all(values); break;
    case LeakyHardtanh: leaky_hardtanh_all(values); break;
  }
}

void column_product(std::span<float> out, std::span<const float> m, std::span<const float> x) noexcept {
  const size_t rows = out.size();
  if (rows == 0) return;
  const size_t cols = std::min(m.size() / rows, x.size());
  float* o = out.data();
  const float* w = m.data();
  const float* in = x.data();
  switch (rows) {
    case 1: {  // a dot product of the first row with x
      float acc = o[0];
      for (size_t c = 0; c < cols; ++c) acc += w[c] * in[c];
      o[0] = acc;
      break;
    }
    case 4: fixed_columns<4>(o, w, in, cols); break;
    case 6: fixed_columns<6>(o, w, in, cols); break;
    case 8: fixed_columns<8>(o, w, in, cols); break;
    case 12: fixed_columns<12>(o, w, in, cols); break;
    case 16: fixed_columns<16>(o, w, in, cols); break;
    case 20: fixed_columns<20>(o, w, in, cols); break;
    case 24: fixed_columns<24>(o, w, in, cols); break;
    case 32: fixed_columns<32>(o, w, in, cols); break;
    case 40: fixed_columns<40>(o, w, in, cols); break;
    case 48: fixed_columns<48>(o, w, in, cols); break;
    case 64: fixed_columns<64>(o, w, in, cols); break;
    default: any_columns(o, rows, w, in, cols); break;
  }
}

}  // namespace kavori::nam
