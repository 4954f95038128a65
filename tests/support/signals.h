#pragma once
// Test signals made in code: sines, squares, impulses, seeded noise, click trains, and the
// measurements DSP tests read back.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

std::vector<float> sine(double freq_hz, double rate, size_t frames, double amplitude = 1.0, double phase = 0.0);
std::vector<float> square(double freq_hz, double rate, size_t frames, double amplitude = 1.0);
std::vector<float> impulse(size_t frames, size_t at = 0, float amplitude = 1.0f);
std::vector<float> noise(size_t frames, uint32_t seed, double amplitude = 1.0);
std::vector<float> click_train(size_t frames, size_t period, float amplitude = 1.0f, size_t first = 0);

double rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX);
double to_db(double linear);
// Frequency from the upward zero crossings in [from, to), interpolated; 0 with fewer than two.
double crossing_hz(const std::vector<float>& x, double rate, size_t from = 0, size_t to = SIZE_MAX);
// The largest |a[i] - b[i]|; infinity when the sizes differ.
double max_diff(const std::vector<float>& a, const std::vector<float>& b);
// True when every sample is finite and none is subnormal.
bool all_clean(const float* x, size_t n);
inline bool all_clean(const std::vector<float>& x) { return all_clean(x.data(), x.size()); }
// FNV-1a over the bits of every float, continuing from `h`: the hash of a render pinned by a
// test that keeps the earlier evaluation's output as hashes.
uint64_t bits_hash(const std::vector<float>& v, uint64_t h = 1469598103934665603ull);
// bits_hash of the left channel, then of the right.
inline uint64_t bits_hash(const std::vector<float>& l, const std::vector<float>& r) { return bits_hash(r, bits_hash(l)); }

}  // namespace testing_support
