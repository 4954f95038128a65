#pragma once
// The cabinet FIR of a rig channel: the newest sample meets tap 0. Each sample is written twice
// (at the position and n after it) so the newest n samples are always one contiguous run.
#include <cstddef>
#include <span>
#include <vector>

namespace kavori::rig {

struct Fir {
  std::vector<float> kernel{1.0f};
  std::vector<float> history = std::vector<float>(2, 0.0f);  // at least 2 x the kernel
  size_t pos = 0;

  // Room for `n` taps and a history of 2n, so loading up to n taps later allocates nothing.
  void reserve(size_t n);
  // New taps (at least one; an empty list loads the identity); the history is cleared. Within
  // the reserved room this allocates nothing.
  void load(std::span<const float> taps);

  // Writes `y` and answers the kernel's sum over the newest samples.
  float run(float y) noexcept;
  // Writes `y` without filtering.
  void write(float y) noexcept;

  size_t size() const { return kernel.size(); }
  void clear() noexcept;
};

}  // namespace kavori::rig
