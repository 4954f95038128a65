#pragma once
// One biquad section in transposed direct form II, coefficients normalised by a0. Fields are
// public: devices run sections inline, clear one by zeroing s1 and s2, and write coefficients of
// their own design into it; panels read b0..a2 to draw magnitudes.
#include <cstdint>

namespace dsp {

enum class FilterKind : uint8_t {
  LowPass = 0,
  HighPass = 1,
  Peaking = 2,
  LowShelf = 3,
  HighShelf = 4,
  BandPass = 5,  // any value above 4 designs a band-pass
};

struct Biquad {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  float s1 = 0.0f, s2 = 0.0f;

  inline float tick(float x) {
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
  void clear() { s1 = s2 = 0.0f; }

  // Cookbook design. Frequency limited to 10 Hz .. 0.49 x rate (in that order, so that rates
  // below about 20.4 Hz still give a defined section), Q at least 0.05. States are kept.
  void set(FilterKind kind, float sample_rate, float freq_hz, float q, float gain_db);

  // Magnitude of the section's response at `freq_hz`, linear.
  double magnitude(double freq_hz, double sample_rate) const;
};

inline void set(Biquad& b, FilterKind kind, float sample_rate, float freq_hz, float q, float gain_db) {
  b.set(kind, sample_rate, freq_hz, q, gain_db);
}

}  // namespace dsp
