// The EQ's settled bands against a straightforward reference: each band in turn, one frame at a
// time, through its designed sections with the band's placement, then the output gain.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/eq.h"
#include "tests/support/signals.h"

namespace {

using namespace dsp::eq;

struct BandSetup {
  BandType type;
  double freq, gain, q, slope;
  Place place;
};

dsp::ParamMap params_of(const std::vector<BandSetup>& bands, double output_db) {
  dsp::ParamMap p = defaults();
  for (size_t i = 0; i < bands.size(); ++i) {
    const BandSetup& s = bands[i];
    const std::string k = fmt::format("b{}_", i + 1);
    p[k + "on"] = 1;
    p[k + "type"] = s.type.index();
    p[k + "freq"] = s.freq;
    p[k + "gain"] = s.gain;
    p[k + "q"] = s.q;
    p[k + "slope"] = s.slope;
    p[k + "place"] = s.place.index();
  }
  p["output_db"] = output_db;
  return p;
}

// One frame at a time per band, the band's cascade mixed in at full fade, as the EQ evaluates a
// settled band.
void reference(const std::vector<BandSetup>& bands, double output_db, std::vector<float>& l, std::vector<float>& r) {
  std::vector<double> a(l.begin(), l.end()), b(r.begin(), r.end());
  for (const BandSetup& s : bands) {
    BandCfg cfg;
    cfg.type = s.type;
    cfg.freq = s.freq;
    cfg.gain = s.gain;
    cfg.q = s.q;
    cfg.slope = snap_slope(s.slope);
    cfg.place = s.place;
    cfg.on = true;
    Sections sec;
    const int count = design(cfg, sec, 48000.0, cfg.type.gainless() ? 0.0 : cfg.gain).value_or(0);
    double st[2][kMaxSections][2] = {};
    const bool ms = s.place == Place::mid || s.place == Place::side;
    const bool use_a = s.place == Place::stereo || s.place == Place::left || s.place == Place::mid;
    const bool use_b = s.place == Place::stereo || s.place == Place::right || s.place == Place::side;
    auto cascade = [&](double x, double (*state)[2]) {
      int i = 0;
      if (sec[0].one_pole) x = sec[0].tick_one_pole(x, state[0][0]), i = 1;
      for (; i < count; ++i) x = sec[size_t(i)].tick(x, state[i][0], state[i][1]);
      return x;
    };
    for (size_t j = 0; j < a.size(); ++j) {
      double x = a[j], y = b[j];
      if (ms) {
        const double m = 0.5 * (x + y), sd = 0.5 * (x - y);
        x = m, y = sd;
      }
      if (use_a) x += 1.0 * (cascade(x, st[0]) - x);
      if (use_b) y += 1.0 * (cascade(y, st[1]) - y);
      if (ms) a[j] = x + y, b[j] = x - y;
      else a[j] = x, b[j] = y;
    }
  }
  const double g = std::pow(10.0, output_db / 20.0);
  for (size_t j = 0; j < a.size(); ++j) {
    l[j] = float(g * a[j]);
    r[j] = float(g * b[j]);
  }
}

double worst_db(const std::vector<float>& x, const std::vector<float>& y) {
  double worst = 0;
  for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(double(x[i]) - double(y[i])));
  return testing_support::to_db(std::max(worst, 1e-30));
}

TEST(EqNull, SettledBandsMatchTheFrameByFrameReference) {
  const std::vector<BandSetup> bells = [] {
    std::vector<BandSetup> v;
    for (int b = 0; b < 24; ++b)
      v.push_back({BandType::bell, 60.0 * std::pow(200.0, b / 23.0), b % 2 ? -5.0 : 4.0, 1.2, 12, Place::stereo});
    return v;
  }();
  const std::vector<BandSetup> mixed = {
      {BandType::low_cut, 30, 0, 0.7071, 96, Place::stereo},   {BandType::high_cut, 16000, 0, 0.9, 48, Place::stereo},
      {BandType::low_shelf, 120, 3, 0.7, 12, Place::left},     {BandType::high_shelf, 8000, -4, 0.7, 12, Place::right},
      {BandType::notch, 3000, 0, 4, 12, Place::stereo},        {BandType::band_pass, 700, 0, 0.5, 12, Place::left},
      {BandType::tilt, 1000, 2, 0.5, 12, Place::stereo},       {BandType::bell, 25, 9, 3, 12, Place::right},
      {BandType::bell, 20000, -9, 0.3, 12, Place::stereo},     {BandType::low_cut, 80, 0, 0.7071, 24, Place::right},
  };
  // Mid and side bands and an odd slope (a one-pole section) take the sub-block path; they
  // must agree as well.
  const std::vector<BandSetup> other_paths = {
      {BandType::bell, 400, 6, 1, 12, Place::mid}, {BandType::high_shelf, 5000, 3, 0.7, 12, Place::side},
      {BandType::low_cut, 40, 0, 0.7071, 18, Place::stereo}};
  struct Case {
    const char* name;
    const std::vector<BandSetup>* bands;
    double output_db;
  };
  const std::vector<BandSetup> one = {bells[10]};
  const std::vector<BandSetup> three = {bells[2], bells[9], bells[20]};
  const Case cases[] = {{"one bell", &one, 0.0},
                        {"three bells", &three, 1.0},
                        {"24 bells", &bells, -3.0},
                        {"mixed types and placements", &mixed, 2.0},
                        {"mid, side and one-pole bands", &other_paths, 0.0}};
  for (const Case& c : cases) {
    const size_t n = 20000;
    auto l = testing_support::noise(n, 31, 0.5), r = testing_support::noise(n, 32, 0.4);
    for (size_t i = 0; i < n; ++i) l[i] += float(0.3 * std::sin(0.003 * double(i)));
    auto rl = l, rr = r;
    Eq eq;
    eq.prepare(1024, 48000.0f);
    eq.set_params(params_of(*c.bands, c.output_db));
    const size_t sizes[] = {1024, 333, 1, 64, 777};
    for (size_t at = 0, k = 0; at < n; ++k) {
      const size_t m = std::min(sizes[k % 5], n - at);
      eq.process(l.data() + at, r.data() + at, uint32_t(m), dsp::ProcessCtx{});
      at += m;
    }
    reference(*c.bands, c.output_db, rl, rr);
    EXPECT_LT(worst_db(l, rl), -120.0) << c.name;
    EXPECT_LT(worst_db(r, rr), -120.0) << c.name;
    EXPECT_GT(worst_db(rl, testing_support::noise(n, 31, 0.5)), -40.0) << c.name << ": the bands do change the signal";
  }
}

}  // namespace
