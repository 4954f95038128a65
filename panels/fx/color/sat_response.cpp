/*
 * Models the saturator as gains around the device's shaping function and measures what it does to
 * a sine. A `SatResponse` is built from the settings, `sat_harmonics` evaluates it over one
 * period, and `sat_thd` reduces the magnitudes to a percentage. The two hash functions cover the
 * same settings, and the sine hash adds a rounded amplitude.
 */
#include "panels/fx/color/sat_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/color/saturator.h"

namespace fx::color {

uint8_t sat_mode(double value) {
  if (std::isnan(value)) return 0;
  return uint8_t(std::clamp(std::round(value), 0.0, 8.0));
}

// `makeup` reads `drive`, so `drive` must stay declared before it in the struct. A drive of 6 dB
// with punish makes 24 dB, a gain of about 15.8.
SatResponse::SatResponse(const SatSettings& s)
    : mode(s.mode),
      drive(std::pow(10.0f, (s.drive_db + (s.punish ? 18.0f : 0.0f)) / 20.0f)),
      makeup(dsp::color::saturator::comp(s.mode, s.auto_gain, drive)),
      out(std::pow(10.0f, s.output_db / 20.0f)),
      mix(s.mix) {}

float SatResponse::operator()(float x) const {
  return out * ((1.0f - mix) * x + mix * makeup * dsp::color::saturator::shape(mode, drive * x));
}

std::array<double, 11> sat_harmonics(const SatResponse& f, float a) {
  constexpr int kN = 512;
  constexpr double kStep = 2.0 * std::numbers::pi / kN;
  std::array<double, kN> y{};
  for (int j = 0; j < kN; ++j) y[size_t(j)] = f(a * float(std::sin(kStep * j)));
  std::array<double, 11> mags{};
  for (int k = 1; k <= 10; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < kN; ++j) {
      // k j taken modulo the period keeps the angle small and exact.
      const double ang = kStep * double((k * j) % kN);
      re += y[size_t(j)] * std::cos(ang);
      im += y[size_t(j)] * std::sin(ang);
    }
    // The factor 2 / N turns the sum into an amplitude, so an unchanged sine of amplitude 1 gives
    // 1 at k = 1.
    mags[size_t(k)] = 2.0 / kN * std::hypot(re, im);
  }
  return mags;
}

double sat_thd(const std::array<double, 11>& mags) {
  const double base = std::max(mags[1], 1e-9);
  double sum = 0.0;
  for (size_t k = 2; k <= 10; ++k) sum += (mags[k] / base) * (mags[k] / base);
  return 100.0 * std::sqrt(sum);
}

// Amplitudes 0.49 and 0.5 (-6.2 and -6.02 dB) both give -6.
float half_db(float amplitude) { return std::round(2.0f * 20.0f * std::log10(amplitude)) / 2.0f; }

namespace {
std::array<float, 6> settings_values(const SatSettings& s) {
  return {float(s.mode), s.drive_db, s.punish ? 1.0f : 0.0f, s.auto_gain ? 1.0f : 0.0f, s.mix, s.output_db};
}
}  // namespace

uint64_t transfer_hash(const SatSettings& s, ui::Rect view) {
  const auto v = settings_values(s);
  const float values[] = {v[0], v[1], v[2], v[3], v[4], v[5], view.min.x, view.min.y, view.width(), view.height()};
  return hkey(values);
}

// Curves cached under this hash keep the exact amplitude they were built with until the rounded
// level changes.
uint64_t sine_hash(const SatSettings& s, float amplitude, ui::Rect view) {
  const auto v = settings_values(s);
  const float values[] = {v[0], v[1], v[2],        v[3],       v[4],          v[5],
                          half_db(amplitude), view.min.x, view.min.y, view.width(), view.height()};
  return hkey(values);
}

}  // namespace fx::color
