/*
 * Turns a pad's EQ settings into a drawable curve and handle drags back into settings.
 * `eq_sections` builds the filters once from the pad values, and `eq_curve` then evaluates them at
 * each point through `eq_response_db`. A handle's frequency and gain travel together as one packed
 * number, which `eq_drag` unpacks, moves and packs again. The functions keep no state between
 * calls.
 */
#include "panels/tamblo/eq.h"

#include <cmath>

namespace panels::tamblo {

namespace {
namespace r = dsp::tamblo::pad_row;
constexpr double kLo = 16.0, kHi = 24000.0;
}  // namespace

const std::array<EqBand, 4> kEqBands{{
    {"Low shelf", r::eq_low_hz, r::eq_low_db, dsp::FilterKind::LowShelf, 0.7f, std::nullopt},
    {"Bell 1", r::eq_mid1_hz, r::eq_mid1_db, dsp::FilterKind::Peaking, 1.0f, r::eq_mid1_q},
    {"Bell 2", r::eq_mid2_hz, r::eq_mid2_db, dsp::FilterKind::Peaking, 1.0f, r::eq_mid2_q},
    {"High shelf", r::eq_high_hz, r::eq_high_db, dsp::FilterKind::HighShelf, 0.7f, std::nullopt},
}};

// Rounding the frequency keeps its fraction out of the gain's digits, and the 50 keeps the
// remainder positive: 1000 Hz at -6 dB packs to 1000044, which unpacks to 1000 and 44 - 50 = -6.
// The gain must stay at or above -50 and below 950.
double eq_pack(double hz, double db) { return std::round(hz) * 1000.0 + db + 50.0; }

std::pair<double, double> eq_unpack(double packed) {
  const double f = std::floor(packed / 1000.0);
  return {f, packed - f * 1000.0 - 50.0};
}

EqScale::EqScale(ui::Rect rect)
    : axis{{{rect.min.x + 2, rect.min.y}, {rect.max.x - 2, rect.max.y}}, kLo, kHi},
      centre((rect.min.y + rect.max.y) / 2),
      half(rect.height() / 2 - 6) {}

EqSections eq_sections(const dsp::tamblo::PadValues& v) {
  EqSections out;
  for (const EqBand& b : kEqBands) {
    const double g = v[b.gain_row];
    // Written as a negated test so that a NaN gain is skipped too.
    if (!(std::fabs(g) > kEqSilent)) continue;
    const float q = b.q_row ? float(v[*b.q_row]) : b.q;
    out.s[out.n++].set(b.kind, kEqRate, float(v[b.freq_row]), q, float(g));
  }
  return out;
}

double eq_response_db(const EqSections& sections, double hz) {
  // |H|² of each section from the cosines and sines of w and 2w, which every section shares; the
  // product of the floored powers gives the summed decibels with one logarithm.
  const double w = 2.0 * M_PI * hz / double(kEqRate);
  // Double-angle identities give the terms for 2w without further trigonometric calls.
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = 2 * c1 * c1 - 1, s2 = 2 * s1 * c1;
  double power = 1.0;
  for (size_t i = 0; i < sections.n; ++i) {
    const dsp::Biquad& q = sections.s[i];
    const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = q.b1 * s1 + q.b2 * s2;
    const double dr = 1 + q.a1 * c1 + q.a2 * c2, di = q.a1 * s1 + q.a2 * s2;
    // The floor keeps the product above zero, so the logarithm stays finite even in a deep notch.
    power *= std::max((nr * nr + ni * ni) / (dr * dr + di * di), 1e-12);
  }
  return std::clamp(10.0 * std::log10(power), -18.0, 18.0);
}

size_t eq_intervals(float width) {
  // A width given as the difference of two edges may fall a hair short of its whole number.
  const double w = std::floor(std::max(double(width), 0.0) + 1e-3);
  return std::max<size_t>(size_t(w) / 2, 16);
}

size_t eq_curve(const EqScale& scale, const EqSections& sections, size_t n, std::span<ui::Vec2> out) {
  // `n` must not be 0, since it divides below; `eq_intervals` gives at least 16. A short `out`
  // cuts the curve off at the right instead of squeezing it.
  const size_t count = std::min(n + 1, out.size());
  const float left = scale.axis.rect.min.x, width = scale.axis.rect.width();
  for (size_t i = 0; i < count; ++i) {
    const float x = left + float(i) / float(n) * width;
    out[i] = {x, scale.y(sections.n ? eq_response_db(sections, scale.f(x)) : 0.0)};
  }
  return count;
}

double eq_drag(const EqScale& scale, size_t band, double start, float dx, float dy, bool fine) {
  const EqBand& b = kEqBands.at(band);
  const auto [f0, g0] = eq_unpack(start);
  const double k = fine ? 0.25 : 1.0;
  // Moving in points along the axis, not in hertz, lets the frequency follow the pointer on the
  // logarithmic scale.
  const double f = std::round(
      dsp::tamblo::clamp_to(dsp::tamblo::pad_row_spec(b.freq_row), scale.f(float(scale.x(f0) + dx * k))));
  // Screen y grows downward, hence the minus: with `half` at 50, a dy of -25 adds 9 dB, or 2.25 dB
  // when `fine`.
  const double g = dsp::tamblo::clamp_to(dsp::tamblo::pad_row_spec(b.gain_row), g0 - dy * k / scale.half * 18.0);
  return eq_pack(f, g);
}

nlohmann::json eq_set(size_t band, double hz, double db) {
  const EqBand& b = kEqBands.at(band);
  return nlohmann::json{{std::string(dsp::tamblo::pad_row_spec(b.freq_row).name), hz},
                        {std::string(dsp::tamblo::pad_row_spec(b.gain_row).name), db}};
}

}  // namespace panels::tamblo
