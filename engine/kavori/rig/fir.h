#pragma once
// The cabinet FIR of a rig channel: the newest sample meets tap 0. The history is a ring of
// n + kSpan - 1 samples, each written twice (at the position and one ring length after it), so
// that the newest n + kSpan - 1 samples are always one contiguous run: the window of one sample,
// or the windows of kSpan consecutive samples at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavori::rig {

struct Fir {
  // Outputs `run_block` computes side by side: four vectors of eight.
  static constexpr size_t kSpan = 32;

  std::vector<float> kernel{1.0f};
  std::vector<float> history = std::vector<float>(2 * kSpan, 0.0f);  // at least 2 x ring()
  size_t pos = 0;
  // The kernel and the history again in double precision, for `run_block`.
  std::vector<double> wide_kernel{1.0};
  std::vector<double> wide = std::vector<double>(2 * kSpan, 0.0);

  // Room for `n` taps and their history, so loading up to n taps later allocates nothing.
  void reserve(size_t n);
  // New taps (at least one; an empty list loads the identity); the history is cleared. Within
  // the reserved room this allocates nothing.
  void load(std::span<const float> taps);

  // Writes `y` and answers the kernel's sum over the newest samples.
  float run(float y) noexcept;
  // Writes `y` without filtering.
  void write(float y) noexcept;
  // `run` for in[0 .. n) into out[0 .. n), kSpan outputs at a time in vector lanes, each summed
  // in double precision and rounded once (a remainder below kSpan goes through `run`); it may
  // differ from `run`'s float sum in the last bits.
  void run_block(const float* in, uint32_t n, float* out) noexcept;

  size_t size() const { return kernel.size(); }
  // The ring's length in samples.
  size_t ring() const { return kernel.size() + kSpan - 1; }
  void clear() noexcept;
};

}  // namespace kavori::rig
