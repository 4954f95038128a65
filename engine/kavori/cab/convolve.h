#pragma once
// Offline convolution of a whole recording with an impulse response: overlap-add over
// single-precision FFTs planned per call. For rendering a rig, never the audio thread.
//
//   std::vector<float> wet = kavori::cab::convolve(dry, fir);   // dry.size() samples
#include <cstddef>
#include <span>
#include <vector>

namespace kavori::cab {

// The block length for an impulse response of `ir_size`: 2 x ir_size rounded up to a power of
// two, at least 4096 (the FFT is twice that, so a block's convolution never wraps).
size_t convolve_block(size_t ir_size);

// `signal` convolved with `ir`, exactly as long as `signal`: the tail past its end is dropped.
// An empty signal or response gives a copy of the signal.
std::vector<float> convolve(std::span<const float> signal, std::span<const float> ir);

}  // namespace kavori::cab
