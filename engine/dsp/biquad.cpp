/*
 * Designs second-order filter sections and computes their frequency response. The design runs in
 * double and is rounded to float only when stored, which limits the error at low frequencies,
 * where cos(w) is close to 1. The response is computed from the stored floats, so it describes the
 * section that tick runs. The sample rate must be above zero.
 */
#include "engine/dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dsp {

void Biquad::set(FilterKind kind, float sample_rate, float freq_hz, float q, float gain_db) {
  const double sr = sample_rate;
  // Staying below half the rate keeps sin(w), and with it alpha, positive; a negative alpha would
  // put the poles outside the unit circle. At 48000 Hz a request for 30000 Hz becomes 23520 Hz.
  const double f = std::min(std::max(double(freq_hz), 10.0), 0.49 * sr);
  // The floor keeps the division for alpha away from zero.
  const double qq = std::max(double(q), 0.05);
  // A is the square root of the linear gain, hence 40 and not 20. At 12 dB, A is about 1.995, and
  // the peaking filter reaches A * A, about 3.98, at its centre. The pass filters ignore the gain.
  const double A = std::pow(10.0, double(gain_db) / 40.0);
  const double w = 2.0 * M_PI * f / sr;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * qq);
  double nb0, nb1, nb2, na0, na1, na2;
  switch (kind) {
    case FilterKind::LowPass:
      // The numerator and denominator both sum to 2 * (1 - cw), so the gain at 0 Hz is exactly 1.
      nb0 = nb2 = (1.0 - cw) / 2.0; nb1 = 1.0 - cw;
      na0 = 1.0 + alpha; na1 = -2.0 * cw; na2 = 1.0 - alpha;
      break;
    case FilterKind::HighPass:
      nb0 = nb2 = (1.0 + cw) / 2.0; nb1 = -(1.0 + cw);
      na0 = 1.0 + alpha; na1 = -2.0 * cw; na2 = 1.0 - alpha;
      break;
    case FilterKind::Peaking:
      nb0 = 1.0 + alpha * A; nb1 = -2.0 * cw; nb2 = 1.0 - alpha * A;
      na0 = 1.0 + alpha / A; na1 = -2.0 * cw; na2 = 1.0 - alpha / A;
      break;
    case FilterKind::LowShelf: {
      // The gain is A * A at 0 Hz and 1 at half the sample rate; the high shelf below mirrors
      // this.
      const double s = 2.0 * std::sqrt(A) * alpha;
      nb0 = A * ((A + 1) - (A - 1) * cw + s);
      nb1 = 2 * A * ((A - 1) - (A + 1) * cw);
      nb2 = A * ((A + 1) - (A - 1) * cw - s);
      na0 = (A + 1) + (A - 1) * cw + s;
      na1 = -2 * ((A - 1) + (A + 1) * cw);
      na2 = (A + 1) + (A - 1) * cw - s;
      break;
    }
    case FilterKind::HighShelf: {
      const double s = 2.0 * std::sqrt(A) * alpha;
      nb0 = A * ((A + 1) + (A - 1) * cw + s);
      nb1 = -2 * A * ((A - 1) + (A + 1) * cw);
      nb2 = A * ((A + 1) + (A - 1) * cw - s);
      na0 = (A + 1) - (A - 1) * cw + s;
      na1 = 2 * ((A - 1) - (A + 1) * cw);
      na2 = (A + 1) - (A - 1) * cw - s;
      break;
    }
    default:  // constant 0 dB peak band-pass
      nb0 = alpha; nb1 = 0.0; nb2 = -alpha;
      na0 = 1.0 + alpha; na1 = -2.0 * cw; na2 = 1.0 - alpha;
      break;
  }
  // tick has no a0 term, so all five coefficients must be divided by it.
  b0 = float(nb0 / na0);
  b1 = float(nb1 / na0);
  b2 = float(nb2 / na0);
  a1 = float(na1 / na0);
  a2 = float(na2 / na0);
}

double Biquad::magnitude(double freq_hz, double sample_rate) const {
  const double w = 2.0 * M_PI * freq_hz / sample_rate;
  // z1 and z2 are delays of one and two samples at this frequency, as points on the unit circle.
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
  const std::complex<double> num = double(b0) + double(b1) * z1 + double(b2) * z2;
  const std::complex<double> den = 1.0 + double(a1) * z1 + double(a2) * z2;
  return std::abs(num / den);
}

}  // namespace dsp
