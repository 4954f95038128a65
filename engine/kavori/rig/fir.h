#pragma once
// The cabinet FIR of a rig channel, without latency: the newest sample meets tap 0.
//
// The kernel is cut into partitions of kBlock taps. The first (the head) runs directly on a ring
// of the newest samples in double precision, written twice (at the position and one ring length
// after it) so that the newest head + kSpan - 1 samples are always one contiguous run: the window
// of one sample, or the windows of kSpan consecutive samples at once. The others run as a
// uniformly partitioned convolution: after every kBlock inputs the spectrum of the last
// 2 x kBlock inputs (a real FFT of that length, in double precision) enters a ring of spectra, and
// the next kBlock outputs of the later partitions come from one multiply-add of those spectra by
// the partitions' spectra and one inverse FFT (overlap-save). The spectra are held and multiplied
// in float (half the memory and twice the lanes of double), which puts the partitions' sum within
// about 1e-7 of its own size of the exact one, far below -120 dB of the output; the head, the FFTs
// and the sum of head and partitions stay in double, and an output is rounded to float once.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/fft.h"

namespace kavori::rig {

struct Fir {
  // Outputs `run_block` computes side by side in the head: four vectors of eight.
  static constexpr size_t kSpan = 32;
  // Taps per partition; the FFTs are 2 x kBlock real values long.
  static constexpr size_t kBlock = 64;
  // Spectral bins per partition (kBlock + 1), rounded up to whole vector steps of floats.
  static constexpr size_t kBins = kBlock + 16;

  std::vector<float> kernel{1.0f};
  // The head's taps and its ring in double precision.
  std::vector<double> head{1.0};
  std::vector<double> wide = std::vector<double>(2 * kSpan, 0.0);  // at least 2 x ring()
  size_t pos = 0;

  // The partitions after the head: their spectra (real, imaginary parts, kBins per partition,
  // scaled for the inverse FFT), the ring of input spectra (the newest at `spec_at`), the last
  // 2 x kBlock inputs (the filled part of the current block after the previous block), and the
  // partitions' sum for the current block once `tail_ready`.
  size_t parts = 0;
  std::vector<float> part_re, part_im;
  std::vector<float> spec_re, spec_im;
  size_t spec_at = 0;
  std::vector<double> input = std::vector<double>(2 * kBlock, 0.0);
  size_t fill = 0;
  std::vector<double> tail = std::vector<double>(kBlock, 0.0);
  bool tail_ready = false;

  Fir();

  // Room for `n` taps and their history, so loading up to n taps later allocates nothing.
  void reserve(size_t n);
  // New taps (at least one; an empty list loads the identity); the history is cleared. Within
  // the reserved room this allocates nothing.
  void load(std::span<const float> taps);

  // Writes `y` and answers the kernel's sum over the newest samples.
  float run(float y) noexcept;
  // Writes `y` without filtering (the partitions' sums are formed only when an output is asked for).
  void write(float y) noexcept;
  // `run` for in[0 .. n) into out[0 .. n), the same values: the head kSpan outputs at a time in
  // vector lanes where a block leaves room for them.
  void run_block(const float* in, uint32_t n, float* out) noexcept;

  size_t size() const { return kernel.size(); }
  // The head ring's length in samples.
  size_t ring() const { return head.size() + kSpan - 1; }
  void clear() noexcept;
  // The running state of another filter with the same kernel.
  void copy_state(const Fir& other) noexcept;

 private:
  using Complex = std::complex<double>;
  void push(float y) noexcept;
  double head_sum() const noexcept;
  // The partitions' sum for the current block.
  void form_tail() noexcept;
  // After a block's last input: the spectrum of the last 2 x kBlock inputs into the ring.
  void end_block() noexcept;
  // The spectrum (bins 0 .. kBlock) of 2 x kBlock real values, into bin_re_/bin_im_.
  void real_forward(const double* x) noexcept;

  dsp::fft::Plan<double> fwd_, inv_;
  std::vector<Complex> twiddle_;  // exp(-i pi k / kBlock) for k <= kBlock
  std::vector<double> tw_re_, tw_im_;  // its real and imaginary parts
  std::vector<Complex> z_, zf_;
  std::vector<double> bin_re_, bin_im_;
  std::vector<float> acc_re_, acc_im_;
};

}  // namespace kavori::rig
