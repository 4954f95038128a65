/*
 * Turns stored band parameters into filter coefficients and predicts the resulting magnitude
 * response. Raw numbers become a `BandCfg`, whose frequency is warped by a tangent and whose type
 * and slope decide the gains and damping of one or more sections in `design`. `BandCurve` keeps
 * such a design and multiplies the sections' power responses; the frequencies it is asked at must
 * come through `warp` at the same sample rate, so that both sides share one scale. The writers go
 * the other way and normalise values before they enter the map.
 */
#include "engine/dsp/eq/band.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <complex>
#include <string>

namespace dsp::eq {

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;
constexpr double kSqrt2 = 1.414213562373095;

// Full Unicode lower-casing (ICU's root locale), as band and placement names are typed by people
// and may come in any script's capitals. Invalid UTF-8 turns into U+FFFD, which no name matches.
std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

double round_half_away(double v) { return std::round(v); }

// min(max(v, lo), hi) where a non-number becomes lo, as the designs want a usable frequency.
double clamp_low_first(double v, double lo, double hi) {
  const double a = v > lo ? v : lo;
  return a < hi ? a : hi;
}

// Unlike clamp_low_first, a non-number fails both tests here and comes back unchanged.
double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The top of the designs' frequency range 5 Hz .. 0.49 x rate, or none where it is empty.
std::optional<double> design_fmax(double sample_rate) {
  const double fmax = 0.49 * sample_rate;
  // The negated test also turns away a rate that is not a number.
  if (!(fmax >= 5.0)) return std::nullopt;
  return fmax;
}

// Derives the coefficients `SvfSection::tick` uses from g and k, so both must be set before this
// call. One-pole sections skip it, as it clears their flag.
void finish(SvfSection& s) {
  s.a1 = 1.0 / (1.0 + s.g * (s.g + s.k));
  s.a2 = s.g * s.a1;
  s.a3 = s.g * s.a2;
  s.one_pole = false;
}

// Indexed by the enum value, so the order must match BandType::Value.
constexpr std::string_view kTypeNames[8] = {"bell",     "low_shelf", "high_shelf", "low_cut",
                                            "high_cut", "notch",     "band_pass",  "tilt"};
constexpr std::string_view kPlaceNames[5] = {"stereo", "left", "right", "mid", "side"};

}  // namespace

// ---- types and placements ---------------------------------------------------------------------

BandType BandType::from_f(double v) {
  // Non-numbers leave here and the limits below catch infinities, so the integer conversion only
  // sees values from 1 to 6.
  if (!(v == v)) return bell;
  const double r = round_half_away(v);
  if (r <= 0) return bell;
  if (r >= 7) return tilt;
  return Value(int(r));
}

std::optional<BandType> BandType::from_name(std::string_view text) {
  std::string key;
  // Dropping separators is why the aliases have none: "Low-Shelf", "low shelf" and "low_shelf" all
  // become "lowshelf".
  for (char c : unicode_lower(text))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  struct Alias {
    std::string_view text;
    Value type;
  };
  static constexpr Alias kAliases[] = {
      {"bell", bell},          {"peak", bell},          {"peaking", bell},   {"lowshelf", low_shelf},
      {"ls", low_shelf},       {"highshelf", high_shelf}, {"hs", high_shelf}, {"lowcut", low_cut},
      {"highpass", low_cut},   {"hp", low_cut},         {"hpf", low_cut},    {"highcut", high_cut},
      {"lowpass", high_cut},   {"lp", high_cut},        {"lpf", high_cut},   {"notch", notch},
      {"bandpass", band_pass}, {"bp", band_pass},       {"tilt", tilt},      {"tiltshelf", tilt},
  };
  for (const Alias& a : kAliases)
    if (a.text == key) return BandType(a.type);
  return std::nullopt;
}

std::string_view BandType::name() const { return kTypeNames[value]; }

double BandType::default_q() const {
  switch (value) {
    case bell: return 1.0;
    case notch: return 4.0;
    case band_pass: return 1.0;
    case tilt: return 0.5;
    // For the cuts this Q makes the factor kSqrtHalf / q in `design` equal 1, which leaves a plain
    // Butterworth response.
    default: return kSqrtHalf;
  }
}

Place Place::from_f(double v) {
  if (!(v == v)) return stereo;
  const double r = round_half_away(v);
  if (r <= 0) return stereo;
  if (r >= 4) return side;
  return Value(int(r));
}

std::optional<Place> Place::from_name(std::string_view text) {
  const std::string key = unicode_lower(text);
  struct Alias {
    std::string_view text;
    Value place;
  };
  static constexpr Alias kAliases[] = {
      {"stereo", stereo}, {"st", stereo}, {"both", stereo}, {"left", left},     {"l", left},
      {"right", right},   {"r", right},   {"mid", mid},     {"m", mid},         {"center", mid},
      {"centre", mid},    {"side", side}, {"s", side},      {"sides", side},
  };
  for (const Alias& a : kAliases)
    if (a.text == key) return Place(a.place);
  return std::nullopt;
}

std::string_view Place::name() const { return kPlaceNames[value]; }

// ---- configuration ----------------------------------------------------------------------------

double snap_slope(double slope) {
  static constexpr double kSteps[] = {12, 18, 24, 36, 48, 72, 96};
  double choice = 6.0;
  for (double s : kSteps)
    if (std::abs(s - slope) < std::abs(choice - slope)) choice = s;
  return choice;
}

BandCfg BandCfg::from_params(const ParamMap& map, int band) {
  // This check covers the whole band, which lets the loop dereference each row without testing it.
  if (!band_row(band, field::on)) return BandCfg{};
  std::array<double, kFields> v{};
  for (int f = 0; f < kFields; ++f) {
    const ParamSpec& row = *band_row(band, f);  // every field of a valid band has its row
    v[size_t(f)] = param_or(map, row.name, row.def);
  }
  return from_values(v);
}

BandCfg BandCfg::from_values(std::span<const double, kFields> v) {
  BandCfg c;
  c.on = v[field::on] > 0.5;
  c.bypass = v[field::bypass] > 0.5;
  c.type = BandType::from_f(v[field::type]);
  c.place = Place::from_f(v[field::place]);
  c.freq = v[field::freq];
  c.gain = v[field::gain];
  c.q = v[field::q];
  c.dyn_thresh = v[field::dyn_thresh];
  c.dyn_range = v[field::dyn_range];
  c.slope = snap_slope(v[field::slope]);
  return c;
}

// ---- design -----------------------------------------------------------------------------------

std::optional<double> warped_cutoff(double freq, double sample_rate) {
  const std::optional<double> range = design_fmax(sample_rate);
  if (!range) return std::nullopt;
  const double fc = clamp_low_first(freq, 5.0, *range);
  // The upper limit keeps the angle below pi/2, where the tangent would blow up. At 48000 Hz,
  // 12000 Hz gives tan(pi/4) = 1.
  return std::tan(M_PI * fc / sample_rate);
}

// Fills `out` from the front and leaves entries past the returned count as they were, so callers
// must go by the count. Cuts build a cascade; every other type needs a single section.
std::optional<int> design(const BandCfg& cfg, Sections& out, double sample_rate, double gain_db) {
  const std::optional<double> warped = warped_cutoff(cfg.freq, sample_rate);
  if (!warped) return std::nullopt;
  const double g0 = *warped;
  const double gain = clamp(gain_db, -60.0, 60.0);
  // A is the square root of the amplitude gain, so A * A is the full gain: 12 dB gives A near 2
  // and A * A near 4.
  const double A = std::pow(10.0, gain / 40.0);
  const double q = clamp(cfg.q, 0.05, 40.0);

  if (cfg.type == BandType::low_cut || cfg.type == BandType::high_cut) {
    const bool low_cut = cfg.type == BandType::low_cut;
    // The filter order at 6 dB/oct per pole. An odd order takes one one-pole section first, then
    // pairs: 18 gives n = 3, one of each; 96 gives n = 16, eight pairs, which exactly fills
    // kMaxSections.
    const int n = int(snap_slope(cfg.slope) / 6.0);
    int count = 0;
    if (n % 2 == 1) {
      SvfSection& s = out[count++];
      s = SvfSection{};
      s.g = g0;
      s.k = g0 / (g0 + 1.0);
      s.m0 = low_cut ? 1.0 : 0.0;
      s.m1 = 0.0;
      s.m2 = low_cut ? 0.0 : 1.0;
      s.one_pole = true;
    }
    for (int i = 0; i < n / 2; ++i) {
      SvfSection& s = out[count++];
      s = SvfSection{};
      s.g = g0;
      // Butterworth dampings, one per pole pair: n = 4 gives about 0.765 and 1.848. Only the first
      // pair, the least damped, follows the band's Q; doubling q halves its k and raises the
      // resonance at the cutoff. At 6 dB/oct there is no pair, so Q has no effect.
      s.k = i == 0 ? 2.0 * std::sin(M_PI / (2.0 * n)) * (kSqrtHalf / q)
                   : 2.0 * std::sin((2.0 * i + 1.0) * M_PI / (2.0 * n));
      if (low_cut) {
        s.m0 = 1.0;
        // The input minus k times the band-pass and minus the low-pass leaves the high-pass.
        s.m1 = -s.k;
        s.m2 = -1.0;
      } else {
        s.m0 = 0.0;
        s.m1 = 0.0;
        s.m2 = 1.0;
      }
      finish(s);
    }
    return count;
  }

  SvfSection& s = out[0];
  s = SvfSection{};
  // Shifting a shelf's g by sqrt(A) puts half the gain in dB at the band's frequency: a 12 dB
  // shelf passes it at 6 dB.
  const double sa = std::sqrt(A);
  switch (cfg.type.value) {
    case BandType::bell:
      // At the centre the response is (k + m1) / k = A * A, the full gain. With A inside k, a cut
      // is the exact inverse of the boost of the same size and Q.
      s.g = g0; s.k = 1.0 / (A * q); s.m0 = 1.0; s.m1 = s.k * (A * A - 1.0); s.m2 = 0.0;
      break;
    case BandType::low_shelf:
      s.g = g0 / sa; s.k = 1.0 / q; s.m0 = 1.0; s.m1 = s.k * (A - 1.0); s.m2 = A * A - 1.0;
      break;
    case BandType::high_shelf:
      s.g = g0 * sa; s.k = 1.0 / q; s.m0 = A * A; s.m1 = s.k * A * (1.0 - A); s.m2 = 1.0 - A * A;
      break;
    case BandType::notch:
      // Subtracting k times the band-pass cancels the input completely at the centre.
      s.g = g0; s.k = 1.0 / q; s.m0 = 1.0; s.m1 = -s.k; s.m2 = 0.0;
      break;
    case BandType::band_pass:
      s.g = g0; s.k = 1.0 / q; s.m0 = 0.0; s.m1 = s.k; s.m2 = 0.0;
      break;
    default:  // tilt: the high shelf divided by A, so it spans -gain/2 .. +gain/2
      s.g = g0 * sa; s.k = 1.0 / q; s.m0 = A; s.m1 = s.k * (1.0 - A); s.m2 = (1.0 - A * A) / A;
      break;
  }
  finish(s);
  return 1;
}

std::optional<SvfSection> isolating_section(BandType type, double freq, double q, double sample_rate) {
  const std::optional<double> warped = warped_cutoff(freq, sample_rate);
  if (!warped) return std::nullopt;
  SvfSection s;
  s.g = *warped;
  switch (type.value) {
    case BandType::low_shelf:
    case BandType::high_cut:
      // A k of sqrt(2) is the Butterworth damping, so the low-pass and the high-pass below have no
      // resonant peak.
      s.k = kSqrt2; s.m0 = 0.0; s.m1 = 0.0; s.m2 = 1.0;
      break;
    case BandType::high_shelf:
    case BandType::low_cut:
    case BandType::tilt:
      s.k = kSqrt2; s.m0 = 1.0; s.m1 = -kSqrt2; s.m2 = -1.0;
      break;
    default:
      // Scaling the band-pass by k gives it unity gain at the centre whatever the Q, which is held
      // to a narrower range than in `design`.
      s.k = 1.0 / clamp(q, 0.5, 12.0); s.m0 = 0.0; s.m1 = s.k; s.m2 = 0.0;
      break;
  }
  finish(s);
  return s;
}

std::optional<double> warp(double sample_rate, double freq) {
  // Reaches lower and higher than the designs' own range, so a curve can be drawn beyond it, yet
  // stops short of half the rate, where the tangent has its pole.
  const double top = 0.4999 * sample_rate;
  if (!(top >= 0.0)) return std::nullopt;
  return std::tan(M_PI * clamp_low_first(freq, 0.0, top) / sample_rate);
}

// ---- response ---------------------------------------------------------------------------------

double SvfSection::power_t(double t) const {
  // Both t and g are tangents, so their ratio is the frequency relative to the section's own
  // cutoff, with w = 1 at the cutoff. The bilinear mapping makes the analogue transfer function at
  // jw equal the digital response.
  const double w = t / g;
  std::complex<double> num, den;
  if (one_pole) {
    // A one-pole section is (m2 + m0 jw) / (1 + jw); k holds another quantity there and is not
    // used.
    num = {m2, m0 * w};
    den = {1.0, w};
  } else {
    const double re = 1.0 - w * w;
    num = {m0 * re + m2, m0 * k * w + m1 * w};
    den = {re, k * w};
  }
  return std::norm(num) / std::norm(den);
}

// `design` writes into `sections` while `count` is being initialised, so `sections` must stay
// declared before `count`; otherwise its own initialiser would run afterwards and wipe the design.
BandCurve::BandCurve(const BandCfg& cfg, double rate, double gain_db)
    : count(design(cfg, sections, rate, gain_db).value_or(0)), sample_rate(rate) {}

double BandCurve::power_t(double t) const {
  double p = 1.0;
  for (int i = 0; i < count; ++i) p *= sections[size_t(i)].power_t(t);
  return p;
}

double BandCurve::db_t(double t) const {
  if (count == 0) return 0.0;
  // The floor keeps the logarithm finite where the response reaches zero, as at a notch's centre.
  return 10.0 * std::log10(std::max(power_t(t), 1e-30));
}

// ---- writers ----------------------------------------------------------------------------------

ParamMap defaults() { return defaults_of(rows()); }

void put(ParamMap& map, int band, int f, double value) {
  const ParamSpec* found = band_row(band, f);
  if (!found) return;
  const ParamSpec& row = *found;
  double v = value;
  switch (f) {
    case field::on:
    case field::bypass: v = value > 0.5 ? 1.0 : 0.0; break;
    case field::type:
    case field::place: v = round_half_away(value); break;
    // Snapped here as well as on reading, so the map holds a slope the design really uses: 20 is
    // stored as 18.
    case field::slope: v = snap_slope(value); break;
    default: break;
  }
  // Limits come after rounding, so a type of 9.4 becomes 9 and then the row's maximum.
  v = clamp(v, row.min, row.max);
  map.insert_or_assign(std::string(row.name), v);
}

void init_band(ParamMap& map, int band, BandType type, double freq) {
  // `put` ignores a bad band by itself, but the threshold's default below is read straight through
  // the row pointer and needs this check.
  if (!band_row(band, field::on)) return;
  put(map, band, field::type, type.index());
  put(map, band, field::freq, freq);
  put(map, band, field::gain, 0.0);
  put(map, band, field::q, type.default_q());
  put(map, band, field::slope, 12.0);
  put(map, band, field::place, 0.0);
  put(map, band, field::dyn_thresh, band_row(band, field::dyn_thresh)->def);
  put(map, band, field::dyn_range, 0.0);
  put(map, band, field::bypass, 0.0);
}

}  // namespace dsp::eq
