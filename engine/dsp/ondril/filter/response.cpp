/*
 * Computes the filter's level at one frequency from closed formulas rather than by running
 * samples. Frequency and cutoff pass through the same tangent warping as the audio code, and each
 * mode yields a squared magnitude, h2, that is then mixed with the dry level. A change to a mode's
 * coefficients or gains in the audio loop must be repeated here, or the curve stops matching the
 * sound.
 */
#include "engine/dsp/ondril/filter/response.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dsp::ondril::filter {

float response_db(const Settings& s, float sample_rate, float freq_hz) {
  using C = std::complex<double>;
  const double sr = sample_rate;
  const double fc = cutoff_of(s, sample_rate);
  const double f = std::min(std::max(double(freq_hz), 1.0), 0.499 * sr);
  const double tf = std::tan(M_PI * f / sr);
  const double w = tf / std::tan(M_PI * fc / sr);
  const uint32_t mode = mode_of(s);
  const double r = unit(s.res);
  const double k = 1.0 / (0.707 * std::pow(40.0, r));
  const double w2 = w * w;
  // Squared magnitude of the denominator 1 - w^2 + jkw. At the cutoff w = 1 and it equals k^2, so
  // lp12 without resonance gives about 1 / 2, or -3 dB.
  const double a = (1.0 - w2) * (1.0 - w2) + (k * w) * (k * w);
  const double butter = (1.0 - w2) * (1.0 - w2) + 2.0 * w2;
  double h2 = 0.0;
  switch (mode) {
    case lp12: h2 = 1.0 / a; break;
    case lp24: h2 = 1.0 / butter / a; break;
    case hp12: h2 = w2 * w2 / a; break;
    case hp24: h2 = w2 * w2 / butter * w2 * w2 / a; break;
    case bp: h2 = (k * w) * (k * w) / a; break;
    case notch: h2 = (1.0 - w2) * (1.0 - w2) / a; break;
    case peak: h2 = (1.0 + w2) * (1.0 + w2) / a; break;
    case ladder: {
      const double kk = 3.9 * r;
      // Four equal one-pole lowpasses in a row: the magnitudes multiply and the phases add.
      const C h4 = std::pow(1.0 + w2, -2.0) * std::exp(C(0.0, -4.0 * std::atan(w)));
      h2 = (1.0 + kk / 2.0) * (1.0 + kk / 2.0) * std::norm(h4) / std::norm(1.0 + kk * h4);
      break;
    }
    case comb: {
      const double b = 0.985 * r, d = 0.9 * double(unit(s.morph));
      const double om = 2.0 * M_PI * f / sr;
      const C hd = (1.0 - d) / (1.0 - d * std::exp(C(0.0, -om)));
      const double delay = std::max(sr / fc, 2.0);
      // A delay of 48.25 gives n = 49 and phi = 0.75, the same two-sample interpolation as the
      // comb's read.
      const double n = std::ceil(delay), phi = n - delay;
      const C z = (1.0 - phi) * std::exp(C(0.0, -om * n)) + phi * std::exp(C(0.0, -om * (n - 1.0)));
      h2 = (1.0 - b / 2.0) * (1.0 - b / 2.0) / std::norm(1.0 - b * z * hd);
      break;
    }
    default: {
      const double kf = 1.0 / (4.0 + 16.0 * r);
      // Twice the weights 1, 0.6 and 0.35, as the audio loop doubles its sum.
      const double weight[3] = {2.0, 1.2, 0.7};
      C h = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double wn = tf / std::tan(M_PI * double(formant_hz(i, s.morph, float(fc), sample_rate)) / sr);
        h += weight[i] * C(0.0, kf * wn) / C(1.0 - wn * wn, kf * wn);
      }
      h2 = std::norm(h);
      break;
    }
  }
  const double m = unit(s.mix);
  const double mag = (1.0 - m) + m * std::sqrt(std::max(h2, 1e-18));
  return float(20.0 * std::log10(std::max(mag, 1e-9)));
}

}  // namespace dsp::ondril::filter
