#pragma once
// The minimum-phase FIR of a cabinet curve, by the folded real cepstrum in double precision.
// Allocates and plans its transforms per call: main thread or a worker, never the audio thread.
//
//   auto fir = kavori::cab::min_phase(curve, kavori::cab::tap_count(rate, bass), rate);
#include <cstddef>
#include <span>
#include <vector>

namespace kavori::cab {

// The FFT length for `taps`: 8 x taps rounded up to a power of two, at least 8192.
size_t min_phase_fft_size(size_t taps);

// `taps` taps for `sample_rate`; the last quarter fades out by a half cosine starting at 1.
std::vector<float> min_phase(std::span<const float> points, size_t taps, float sample_rate);

}  // namespace kavori::cab
