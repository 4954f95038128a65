#pragma once
// The EQ's band model: parameter rows, band types and placements, one band's configuration read
// from a parameter map, its filter design as a cascade of state-variable sections, and the
// magnitude response of a design. Shared by the EQ processor, the EQ panel and the band commands,
// so nothing here depends on the processor.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/dsp/params.h"

namespace dsp::eq {

constexpr int kBands = 24;
constexpr int kFields = 10;
constexpr int kGlobalRows = 4;
// The global row "solo_band": a band number, 0 for none.
constexpr int kSoloBandRow = 3;
constexpr int kRows = kGlobalRows + kBands * kFields;  // 244
constexpr int kMaxSections = 8;

// Field index of a band row: the row of band b (0 .. 23) and field f is 4 + 10 b + f.
namespace field {
enum : int { on = 0, type, freq, gain, q, slope, place, dyn_thresh, dyn_range, bypass };
}

// All 244 rows, in table order. Built once on first use; the names live as long as the program.
std::span<const ParamSpec> rows();
// The row of band `band` (0 .. 23), field `f` (0 .. 9); null outside those ranges.
const ParamSpec* band_row(int band, int f);
// Its name, empty outside the ranges.
inline std::string_view band_name(int band, int f) {
  const ParamSpec* row = band_row(band, f);
  return row ? row->name : std::string_view{};
}

struct BandType {
  enum Value : uint8_t { bell = 0, low_shelf, high_shelf, low_cut, high_cut, notch, band_pass, tilt };
  Value value = bell;

  constexpr BandType() = default;
  constexpr BandType(Value v) : value(v) {}
  constexpr uint8_t index() const { return value; }
  constexpr bool operator==(const BandType&) const = default;

  // Rounded half away from zero and limited to 0 .. 7; a non-number is a bell.
  static BandType from_f(double v);
  // Lower-cased (full Unicode), reduced to ASCII letters and digits, then looked up.
  static std::optional<BandType> from_name(std::string_view text);
  // The name the band command lists ("bell", "low_shelf", ...).
  std::string_view name() const;
  // Low cut, high cut, notch and band-pass ignore the band's gain.
  constexpr bool gainless() const {
    return value == low_cut || value == high_cut || value == notch || value == band_pass;
  }
  // Types whose gain the dynamics can move.
  constexpr bool can_be_dynamic() const { return !gainless(); }
  // The Q a fresh band of this type starts with.
  double default_q() const;
};

struct Place {
  enum Value : uint8_t { stereo = 0, left, right, mid, side };
  Value value = stereo;

  constexpr Place() = default;
  constexpr Place(Value v) : value(v) {}
  constexpr uint8_t index() const { return value; }
  constexpr bool operator==(const Place&) const = default;

  static Place from_f(double v);
  // Lower-cased (full Unicode) and looked up as it is: nothing is trimmed.
  static std::optional<Place> from_name(std::string_view text);
  std::string_view name() const;
};

// One band as configured. Values are taken as they are read; `design` clamps what it needs.
struct BandCfg {
  double freq = 1000.0;
  double gain = 0.0;
  double q = 1.0;
  double slope = 12.0;
  double dyn_thresh = -30.0;
  double dyn_range = 0.0;
  BandType type = BandType::bell;
  Place place = Place::stereo;
  bool on = false;
  bool bypass = false;

  bool operator==(const BandCfg&) const = default;

  // Band `band` (0 .. 23) of a parameter map; a missing name takes its row's default. Another
  // band number reads as a fresh configuration.
  static BandCfg from_params(const ParamMap& map, int band);
  // The same from the band's ten values in field order (`field::on` .. `field::bypass`).
  static BandCfg from_values(std::span<const double, kFields> v);
};

// Snaps a slope to the nearest of 6, 12, 18, 24, 36, 48, 72, 96 dB/oct (a tie goes down).
double snap_slope(double slope);

// One filter section. Second-order sections are the trapezoidal state-variable filter (two
// states s1, s2); a one-pole section uses only s1, and k holds its G = g / (g + 1).
struct SvfSection {
  double g = 0.0, k = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  bool one_pole = false;

  inline double tick(double x, double& s1, double& s2) const {
    const double u = x - s2;
    const double bp = a1 * s1 + a2 * u;
    const double lp = s2 + a2 * s1 + a3 * u;
    s1 = 2.0 * bp - s1;
    s2 = 2.0 * lp - s2;
    return m0 * x + m1 * bp + m2 * lp;
  }
  inline double tick_one_pole(double x, double& s1) const {
    const double w = k * (x - s1);
    const double low = s1 + w;
    s1 = low + w;
    return m0 * (x - low) + m2 * low;
  }
  // |H|^2 at the warped frequency t.
  double power_t(double t) const;
};

using Sections = std::array<SvfSection, kMaxSections>;

// The designs need a frequency range of 5 Hz .. 0.49 x rate, which is empty below a rate of about
// 10.2 Hz (or when the rate is not a number): there the functions below answer no result, and
// the caller decides what such a rate means. Nothing here throws or allocates.

// tan(pi fc / rate), fc the frequency clamped to the designs' range: where every design starts.
std::optional<double> warped_cutoff(double freq, double sample_rate);

// Designs `cfg` at `sample_rate` with the given gain (the configuration's own gain is not read).
// Answers the number of sections used (1 .. 8).
std::optional<int> design(const BandCfg& cfg, Sections& out, double sample_rate, double gain_db);

// The one second-order section that isolates what a band of this type, frequency and Q affects:
// a low-pass, a high-pass or a band-pass. Used to detect a dynamic band's level and to solo it.
std::optional<SvfSection> isolating_section(BandType type, double freq, double q, double sample_rate);

// The warped frequency at which `BandCurve::db_t` is asked; none for a negative rate.
std::optional<double> warp(double sample_rate, double freq);

// A designed band, asked for its response at many points (the panel's curve).
struct BandCurve {
  Sections sections{};
  int count = 0;
  double sample_rate = 48000.0;

  BandCurve() = default;
  // A rate without a design leaves the curve flat (no sections).
  BandCurve(const BandCfg& cfg, double sample_rate, double gain_db);
  // Product of |H|^2 over the sections in use at the warped frequency t (1 with none).
  double power_t(double t) const;
  // Magnitude in dB at the warped frequency t, floored at -300 dB.
  double db_t(double t) const;
};

// All 244 names with their defaults.
ParamMap defaults();
// Writes one band parameter, normalised for its field and clamped to its row (nothing outside
// the band and field ranges).
void put(ParamMap& map, int band, int f, double value);
// A fresh configuration of `type` at `freq` in band `band`; `bN_on` is left alone (nothing
// outside the band range).
void init_band(ParamMap& map, int band, BandType type, double freq);

}  // namespace dsp::eq
