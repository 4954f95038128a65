#pragma once
// A synthetic sung vowel: a band-limited pulse train at a pitch that may glide, through three
// band-pass formants at 700, 1200 and 2600 Hz. Header only, beside device_rig.h, so that the
// benchmarks can use it too.
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/dsp/biquad.h"

namespace testing_support {

// `frames` samples of a vowel whose pitch at sample i is hz(i), peak near `amplitude`.
inline std::vector<float> vowel_of(const std::function<double(size_t)>& hz, double rate, size_t frames,
                                   double amplitude = 0.3) {
  std::vector<double> pulse(frames, 0.0);
  double phase = 0.0;  // in cycles
  for (size_t i = 0; i < frames; ++i) {
    const double f = hz(i);
    const int harmonics = int(std::min(8000.0, 0.45 * rate) / f);
    double s = 0.0;
    for (int h = 1; h <= harmonics; ++h) s += std::cos(2.0 * M_PI * double(h) * phase);
    pulse[i] = s / double(harmonics);
    phase += f / rate;
    phase -= std::floor(phase);
  }
  const struct {
    float hz, q, gain;
  } formants[] = {{700.0f, 6.0f, 1.0f}, {1200.0f, 8.0f, 0.6f}, {2600.0f, 10.0f, 0.3f}};
  std::vector<double> y(frames, 0.0);
  for (const auto& f : formants) {
    dsp::Biquad b;
    b.set(dsp::FilterKind::BandPass, float(rate), f.hz, f.q, 0.0f);
    for (size_t i = 0; i < frames; ++i) y[i] += f.gain * b.tick(float(pulse[i]));
  }
  double peak = 1e-12;
  for (size_t i = frames / 2; i < frames; ++i) peak = std::max(peak, std::fabs(y[i]));
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i) out[i] = float(y[i] * amplitude / peak);
  return out;
}

// A vowel at a steady pitch.
inline std::vector<float> vowel(double hz, double rate, size_t frames, double amplitude = 0.3) {
  return vowel_of([hz](size_t) { return hz; }, rate, frames, amplitude);
}

// The frequency of a (fractional) MIDI note.
inline double note_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

}  // namespace testing_support
