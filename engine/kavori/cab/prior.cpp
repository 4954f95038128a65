/*
 * Samples the combined dB response of six fixed filters, with one table for guitar and one for
 * bass, on the grid of curve.h. The result can be read with at().
 */
#include "engine/kavori/cab/prior.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/kavori/cab/curve.h"

namespace kavori::cab {
namespace {

using K = dsp::FilterKind;
constexpr std::array<FilterRow, 6> kGuitar = {{
    {K::HighPass, 85.0f, 0.9f, 0.0f},
    {K::Peaking, 115.0f, 1.2f, 3.0f},
    {K::Peaking, 420.0f, 1.0f, -3.5f},
    {K::Peaking, 2700.0f, 1.3f, 4.0f},
    {K::LowPass, 5200.0f, 0.8f, 0.0f},
    {K::LowPass, 6000.0f, 0.6f, 0.0f},
}};
constexpr std::array<FilterRow, 6> kBass = {{
    {K::HighPass, 38.0f, 0.8f, 0.0f},
    {K::Peaking, 75.0f, 1.0f, 2.5f},
    {K::Peaking, 350.0f, 0.8f, -3.0f},
    {K::Peaking, 1800.0f, 1.0f, 2.0f},
    {K::LowPass, 3800.0f, 0.7f, 0.0f},
    {K::LowPass, 5000.0f, 0.7f, 0.0f},
}};
// Used both to design the filters and to evaluate them; the two must agree. Its Nyquist limit of
// 48 kHz lies well above the last grid point.
constexpr float kDesignRate = 96000.0f;

}  // namespace

std::span<const FilterRow> model(bool bass) { return bass ? std::span<const FilterRow>(kBass) : kGuitar; }

// Evaluates each biquad on the unit circle at hz and adds the decibels, which is the response of
// the filters in series. The imaginary parts leave out their minus sign, as squaring removes it.
float filters_db(std::span<const FilterRow> rows, float hz) {
  const double w = 2.0 * std::numbers::pi * double(hz) / double(kDesignRate);
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
  float sum = 0.0f;
  for (const FilterRow& row : rows) {
    dsp::Biquad b;
    b.set(row.kind, kDesignRate, row.hz, row.q, row.gain_db);
    const double b0 = b.b0, b1 = b.b1, b2 = b.b2, a1 = b.a1, a2 = b.a2;
    const double nr = b0 + b1 * c1 + b2 * c2, ni = b1 * s1 + b2 * s2;
    const double dr = 1.0 + a1 * c1 + a2 * c2, di = a1 * s1 + a2 * s2;
    const double num = nr * nr + ni * ni, den = dr * dr + di * di;
    // The ratio is already a power, hence 10 and not 20. The floors prevent a division by zero and
    // keep a null at -300 dB.
    sum += float(10.0 * std::log10(std::max(num / std::max(den, 1e-30), 1e-30)));
  }
  return sum;
}

std::vector<float> prior(bool bass) {
  std::vector<float> curve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const float f = kFirstHz * std::exp2(float(i) / 6.0f);
    // The clamp acts on the sum, not on single filters.
    curve[size_t(i)] = std::clamp(filters_db(model(bass), f), -60.0f, 12.0f);
  }
  return curve;
}

}  // namespace kavori::cab
