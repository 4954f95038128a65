/*
 * Turns filter settings into a curve in decibels for a panel to draw. filters_db designs each row
 * into a biquad, asks section_db for its level at the frequency under each x and adds it up, as
 * gains in series multiply.
 */
#include "panels/fx/dynamics/filters_db.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx::dynamics {

std::vector<float> filters_db(std::span<const FilterRow> rows, std::span<const float> xs, const kitx::FreqAxis& axis,
                              float sample_rate) {
  std::vector<float> out(xs.size(), 0.0f);
  const double sr = sample_rate;
  // Section by section, adding each one's response at every x: no storage beyond the result.
  for (const FilterRow& row : rows) {
    dsp::Biquad b;
    b.set(row.kind, sample_rate, row.freq_hz, row.q, row.gain_db);
    for (size_t k = 0; k < xs.size(); ++k) out[k] += float(section_db(b, axis.f_of(xs[k]), sr));
  }
  return out;
}

double section_db(const dsp::Biquad& b, double freq_hz, double sample_rate) {
  const double f = std::min(freq_hz, 0.49 * sample_rate);
  const double w = 2 * std::numbers::pi * f / sample_rate;
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
  // The sines are added although a delay turns the phase backwards; this flips the sign of both
  // imaginary parts and leaves the magnitudes the same.
  const double nr = b.b0 + b.b1 * c1 + b.b2 * c2, ni = b.b1 * s1 + b.b2 * s2;
  const double dr = 1 + b.a1 * c1 + b.a2 * c2, di = b.a1 * s1 + b.a2 * s2;
  const double num = nr * nr + ni * ni;
  const double den = std::max(dr * dr + di * di, 1e-20);
  // A full notch reads -200 dB, so sums over several sections stay finite.
  return 10 * std::log10(std::max(num / den, 1e-20));
}

}  // namespace fx::dynamics
