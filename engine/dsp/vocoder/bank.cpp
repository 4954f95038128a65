#include "engine/dsp/vocoder/bank.h"

#include <algorithm>
#include <cmath>

namespace dsp::vocoder {

namespace {

// The response of one three-section band at frequency ratio x from its centre.
double triple_response(double q, double x) {
  const double d = x - 1.0 / x;
  const double n = 1.0 / (1.0 + q * q * d * d);
  return n * n * n;
}

}  // namespace

Section band_pass(double hz, double q, double sample_rate) noexcept {
  const double f = std::min(std::max(hz, 10.0), 0.49 * sample_rate);
  const double w = 2.0 * M_PI * f / sample_rate;
  const double alpha = std::sin(w) / (2.0 * q);
  return {float(alpha / (1.0 + alpha)), float(-2.0 * std::cos(w) / (1.0 + alpha)),
          float((1.0 - alpha) / (1.0 + alpha))};
}

void design_bank(BankDesign& out, const BankSpec& spec, float sample_rate) noexcept {
  const double sr = sample_rate;
  const uint32_t n = std::clamp<uint32_t>(spec.bands, 8, kMaxBands);
  const double low = spec.low_hz;
  const double top = std::min(std::max(double(spec.high_hz), 4.0 * low), 0.45 * sr);
  const bool empty = top <= low;
  const double ratio = empty ? 1.0 : top / low;
  const double g = std::pow(ratio, 1.0 / double(n));
  const double q_raw = std::exp2((double(spec.sharpness) - 0.5) * 3.0) * std::sqrt(g) / (g - 1.0) * 0.50982457;
  const double q = g > 1.0 ? std::clamp(q_raw, 0.5, 60.0) : 60.0;

  // At a band centre and half-way between two centres the three-section bands of the
  // neighbours add up differently; the makeup brings the mean of the two sums to 1.
  double sc = 0.0, sm = 0.0;
  for (int k = -8; k <= 8; ++k) {
    sc += triple_response(q, std::pow(g, double(k)));
    sm += triple_response(q, std::pow(g, double(k) + 0.5));
  }
  out.n = n;
  out.top = top;
  out.ratio = ratio;
  out.g = g;
  out.q = q;
  out.makeup = float(std::clamp(2.0 / (sc + sm), 0.25, 8.0));

  const double shift = std::exp2(double(spec.formant) / 12.0);
  const double centre = std::sqrt(low * top);
  const double octaves = std::max(std::log2(ratio), 1.0);
  for (uint32_t i = 0; i < kMaxBands; ++i) {
    if (i >= n) {
      out.analysis_hz[i] = out.synthesis_hz[i] = 0.0;
      out.analysis[i] = out.synthesis[i] = Section{};
      out.tilt[i] = out.pan_left[i] = out.pan_right[i] = 0.0f;
      continue;
    }
    const double fa = low * std::pow(ratio, (double(i) + 0.5) / double(n));
    const double fs = fa * shift;
    out.analysis_hz[i] = fa;
    out.synthesis_hz[i] = fs;
    out.analysis[i] = band_pass(fa, q, sr);
    out.synthesis[i] = band_pass(fs, q, sr);
    // Bands the formant shift pushes out of the audible range fall silent; the edges of the bank
    // sit near -tilt_db and +tilt_db with 0 dB at the geometric centre.
    const bool inside = !empty && fs > 20.0 && fs < 0.45 * sr;
    out.tilt[i] = inside ? float(std::pow(10.0, 2.0 * spec.tilt_db * std::log2(fs / centre) / octaves / 20.0)) : 0.0f;
    // Bands below 150 Hz stay centred; the spread is full from 500 Hz.
    const double side = (i % 2 == 0) ? -1.0 : 1.0;
    const double p = side * 0.75 * double(spec.width) * std::clamp((fs - 150.0) / 350.0, 0.0, 1.0);
    out.pan_left[i] = float(1.0 - p);
    out.pan_right[i] = float(1.0 + p);
  }
  out.attack = float(1.0 - std::exp(-1.0 / (std::max(double(spec.attack_ms), 0.01) * 0.001 * sr)));
  out.release = float(1.0 - std::exp(-1.0 / (std::max(double(spec.release_ms), 0.01) * 0.001 * sr)));
  out.built = spec;
  out.built.bands = n;
}

}  // namespace dsp::vocoder
