#include "engine/kavori/rig/fir.h"

#include <algorithm>
#include <numbers>

#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/common/vector_clones.h"

namespace kavori::rig {

namespace {

typedef double D __attribute__((vector_size(32)));

// The head's kSpan outputs side by side. Eight groups of four outputs: the window of output
// i + m (newest first) starts at newest + 31 - m. Lane j of group g reads newest + 4 g + j + k for
// tap k, which is output 31 - 4 g - j; the sums run over the taps in order (as `head_sum` does),
// take the partitions' sum and are rounded once.
KST_VECTOR_CLONES void span_of_32(const double* __restrict kernel, size_t taps, const double* __restrict newest,
                                  const double* __restrict tail, float* __restrict out) {
  D acc[8] = {};
  for (size_t k = 0; k < taps; ++k) {
    const double h = kernel[k];
    for (int g = 0; g < 8; ++g) {
      D w;
      __builtin_memcpy(&w, newest + 4 * g + k, sizeof w);
      acc[g] += h * w;
    }
  }
  for (int g = 0; g < 8; ++g)
    for (int j = 0; j < 4; ++j) out[31 - 4 * g - j] = float(acc[g][j] + tail[31 - 4 * g - j]);
}

constexpr size_t kB = Fir::kBlock;

// The spectrum's bins 1 .. kB - 1 from the half-length complex transform zf (interleaved real and
// imaginary parts) of the even and odd values: bin k from zf[k] and the conjugate of zf[kB - k],
// as plain double loops over split arrays so that they run in vector lanes.
KST_VECTOR_CLONES void unpack_bins(const double* __restrict zf, const double* __restrict tr,
                                   const double* __restrict ti, double* __restrict re, double* __restrict im) {
  for (size_t k = 1; k < kB; ++k) {
    const double ar = zf[2 * k], ai = zf[2 * k + 1];
    const double br = zf[2 * (kB - k)], bi = -zf[2 * (kB - k) + 1];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
    const double dr = ar - br, di = ai - bi;
    const double o_r = 0.5 * di, o_i = -0.5 * dr;  // (a - b) / 2i
    re[k] = er + (tr[k] * o_r - ti[k] * o_i);
    im[k] = ei + (tr[k] * o_i + ti[k] * o_r);
  }
}

// The half-length complex input z (interleaved) of the real inverse from the float sums of bins
// 0 .. kB: z[k] from bin k and the conjugate of bin kB - k.
KST_VECTOR_CLONES void pack_bins(const float* __restrict acc_r, const float* __restrict acc_i,
                                 const double* __restrict tr, const double* __restrict ti, double* __restrict z) {
  for (size_t k = 0; k < kB; ++k) {
    const double ar = double(acc_r[k]), ai = double(acc_i[k]);
    const double br = double(acc_r[kB - k]), bi = -double(acc_i[kB - k]);
    const double er = ar + br, ei = ai + bi;
    const double dr = ar - br, di = ai - bi;
    const double o_r = dr * tr[k] + di * ti[k], o_i = di * tr[k] - dr * ti[k];
    z[2 * k] = er - o_i;
    z[2 * k + 1] = ei + o_r;
  }
}

}  // namespace

Fir::Fir()
    : fwd_(kB, dsp::fft::Direction::Forward),
      inv_(kB, dsp::fft::Direction::Inverse),
      twiddle_(kB + 1),
      tw_re_(kB + 1),
      tw_im_(kB + 1),
      z_(kB),
      zf_(kB),
      bin_re_(kB + 1, 0.0),
      bin_im_(kB + 1, 0.0),
      acc_re_(kBins, 0.0f),
      acc_im_(kBins, 0.0f) {
  for (size_t k = 0; k <= kB; ++k) {
    twiddle_[k] = std::polar(1.0, -std::numbers::pi * double(k) / double(kB));
    tw_re_[k] = twiddle_[k].real();
    tw_im_[k] = twiddle_[k].imag();
  }
  tail_ready = true;
}

void Fir::reserve(size_t n) {
  const size_t need = 2 * (kB + kSpan - 1);
  if (wide.size() < need) wide.assign(need, 0.0);
  const size_t p = n > kB ? (n - 1) / kB : 0;
  if (part_re.size() < p * kBins) {
    part_re.assign(p * kBins, 0.0f);
    part_im.assign(p * kBins, 0.0f);
    spec_re.assign(p * kBins, 0.0f);
    spec_im.assign(p * kBins, 0.0f);
  }
  kernel.reserve(n);
  head.reserve(kB);
}

void Fir::real_forward(const double* x) noexcept {
  double* re = bin_re_.data();
  double* im = bin_im_.data();
  // The even and odd values as the real and imaginary parts of kB complex values.
  static_assert(sizeof(Complex) == 2 * sizeof(double));
  fwd_.transform(reinterpret_cast<const Complex*>(x), zf_.data());
  // Bins 0 and kB both come from zf[0] alone.
  for (size_t k : {size_t(0), kB}) {
    const Complex a = zf_[0];
    const Complex b = std::conj(zf_[0]);
    const Complex e = 0.5 * (a + b);
    const Complex d = a - b;
    const Complex o(0.5 * d.imag(), -0.5 * d.real());  // (a - b) / 2i
    const Complex t = twiddle_[k];
    re[k] = e.real() + (t.real() * o.real() - t.imag() * o.imag());
    im[k] = e.imag() + (t.real() * o.imag() + t.imag() * o.real());
  }
  unpack_bins(reinterpret_cast<const double*>(zf_.data()), tw_re_.data(), tw_im_.data(), re, im);
}

void Fir::load(std::span<const float> taps) {
  if (taps.empty()) {
    kernel.assign(1, 1.0f);
  } else {
    kernel.assign(taps.begin(), taps.end());
  }
  const size_t n = kernel.size();
  head.assign(kernel.begin(), kernel.begin() + std::ptrdiff_t(std::min(n, kB)));
  if (wide.size() < 2 * ring()) wide.resize(2 * ring());
  parts = n > kB ? (n - 1) / kB : 0;
  if (part_re.size() < parts * kBins) {
    part_re.resize(parts * kBins);
    part_im.resize(parts * kBins);
    spec_re.resize(parts * kBins);
    spec_im.resize(parts * kBins);
  }
  // Each later partition zero-padded to 2 x kBlock, transformed, and scaled by 1 / (2 kBlock):
  // the inverse transform's length and the halves of its unpacking.
  const double scale = 1.0 / double(2 * kB);
  for (size_t p = 0; p < parts; ++p) {
    std::fill(input.begin(), input.end(), 0.0);
    const size_t from = (p + 1) * kB, to = std::min(n, from + kB);
    for (size_t k = from; k < to; ++k) input[k - from] = kernel[k];
    float* re = part_re.data() + p * kBins;
    float* im = part_im.data() + p * kBins;
    real_forward(input.data());
    for (size_t k = 0; k < kBins; ++k) {
      re[k] = k <= kB ? float(bin_re_[k] * scale) : 0.0f;
      im[k] = k <= kB ? float(bin_im_[k] * scale) : 0.0f;
    }
  }
  clear();
}

void Fir::push(float y) noexcept {
  const size_t r = ring();
  pos = pos == 0 ? r - 1 : pos - 1;
  wide[pos] = y;
  wide[pos + r] = y;
}

double Fir::head_sum() const noexcept {
  double acc = 0.0;
  const double* w = wide.data() + pos;
  for (size_t k = 0; k < head.size(); ++k) acc += head[k] * w[k];
  return acc;
}

void Fir::form_tail() noexcept {
  // The newest input spectrum meets the first partition after the head, the one before it the
  // second, and so on.
  if (parts > 0) {
    dsp::common::complex_mac_ring(spec_re.data(), spec_im.data(), part_re.data(), part_im.data(), parts, spec_at,
                                  acc_re_.data(), acc_im_.data(), kBins);
  } else {
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  }
  // The real inverse of bins 0 .. kBlock through a complex transform of half the length.
  pack_bins(acc_re_.data(), acc_im_.data(), tw_re_.data(), tw_im_.data(), reinterpret_cast<double*>(z_.data()));
  inv_.transform(z_.data(), zf_.data());
  // Overlap-save: the second half of the 2 x kBlock outputs is the block's.
  for (size_t n = 0; n < kB / 2; ++n) {
    tail[2 * n] = zf_[kB / 2 + n].real();
    tail[2 * n + 1] = zf_[kB / 2 + n].imag();
  }
  tail_ready = true;
}

void Fir::end_block() noexcept {
  fill = 0;
  if (parts == 0) return;
  spec_at = spec_at + 1 == parts ? 0 : spec_at + 1;
  real_forward(input.data());
  float* re = spec_re.data() + spec_at * kBins;
  float* im = spec_im.data() + spec_at * kBins;
  for (size_t k = 0; k <= kB; ++k) re[k] = float(bin_re_[k]), im[k] = float(bin_im_[k]);
  std::copy(input.begin() + kB, input.end(), input.begin());
  tail_ready = false;
}

void Fir::write(float y) noexcept {
  push(y);
  input[kB + fill] = y;
  if (++fill == kB) end_block();
}

float Fir::run(float y) noexcept {
  push(y);
  input[kB + fill] = y;
  if (!tail_ready) form_tail();
  const float out = float(head_sum() + tail[fill]);
  if (++fill == kB) end_block();
  return out;
}

void Fir::run_block(const float* in, uint32_t n, float* out) noexcept {
  uint32_t i = 0;
  while (i < n) {
    if (!tail_ready) form_tail();
    const uint32_t room = uint32_t(std::min<size_t>(n - i, kB - fill));
    uint32_t m = 0;
    for (; m + kSpan <= room; m += kSpan) {
      for (size_t s = 0; s < kSpan; ++s) {
        push(in[i + m + s]);
        input[kB + fill + m + s] = in[i + m + s];
      }
      span_of_32(head.data(), head.size(), wide.data() + pos, tail.data() + fill + m, out + i + m);
    }
    for (; m < room; ++m) {
      push(in[i + m]);
      input[kB + fill + m] = in[i + m];
      out[i + m] = float(head_sum() + tail[fill + m]);
    }
    fill += room;
    i += room;
    if (fill == kB) end_block();
  }
}

void Fir::clear() noexcept {
  std::fill(wide.begin(), wide.end(), 0.0);
  pos = 0;
  std::fill(spec_re.begin(), spec_re.end(), 0.0f);
  std::fill(spec_im.begin(), spec_im.end(), 0.0f);
  spec_at = 0;
  std::fill(input.begin(), input.end(), 0.0);
  fill = 0;
  // No input yet: every partition's sum is zero.
  std::fill(tail.begin(), tail.end(), 0.0);
  tail_ready = true;
}

void Fir::copy_state(const Fir& o) noexcept {
  if (size() != o.size() || wide.size() < 2 * ring() || o.wide.size() < 2 * ring()) return;
  std::copy_n(o.wide.begin(), 2 * ring(), wide.begin());
  pos = o.pos;
  std::copy_n(o.spec_re.begin(), parts * kBins, spec_re.begin());
  std::copy_n(o.spec_im.begin(), parts * kBins, spec_im.begin());
  spec_at = o.spec_at;
  input = o.input;
  fill = o.fill;
  tail = o.tail;
  tail_ready = o.tail_ready;
}

}  // namespace kavori::rig
