#pragma once
// A sung "ah" for the vocoder tests: the harmonics of a fundamental that follows a pitch contour
// (a MIDI note per sample), each weighted by three formant peaks at 700, 1220 and 2600 Hz.
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace vocoder_test {

// The vowel's spectral envelope at `hz`, 1 at the first formant.
inline double vowel_envelope(double hz) {
  struct Formant {
    double hz, gain, width;
  };
  constexpr Formant kFormants[] = {{700, 1.0, 110}, {1220, 0.5, 120}, {2600, 0.25, 160}};
  double w = 0.0;
  for (const Formant& f : kFormants) {
    const double d = (hz - f.hz) / f.width;
    w += f.gain / (1.0 + d * d);
  }
  return w;
}

inline std::vector<float> vowel(const std::function<double(size_t)>& pitch, size_t frames, double rate = 48000.0,
                                double amplitude = 0.3) {
  std::vector<float> x(frames);
  double phase = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double f0 = 440.0 * std::exp2((pitch(i) - 69.0) / 12.0);
    double v = 0.0;
    for (int h = 1; h * f0 < 5000.0; ++h) v += vowel_envelope(h * f0) * std::sin(h * phase);
    x[i] = float(amplitude * 0.5 * v);
    phase += 2.0 * M_PI * f0 / rate;
    if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
  }
  return x;
}

inline std::vector<float> steady_vowel(double note, size_t frames, double rate = 48000.0, double amplitude = 0.3) {
  return vowel([note](size_t) { return note; }, frames, rate, amplitude);
}

}  // namespace vocoder_test
