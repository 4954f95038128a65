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

// 24 dynamic bands on every placement (bells and low shelves), gliding to new frequencies while
// one band fades out and back in: every 256th frame of the output, as the sub-block evaluation
// gave it before settled fades, glides and detectors were skipped.
dsp::ParamMap dynamic_params(double shift, bool second_on) {
  dsp::ParamMap p = defaults();
  for (int b = 0; b < 24; ++b) {
    const std::string k = fmt::format("b{}_", b + 1);
    p[k + "on"] = (b == 1 && !second_on) ? 0 : 1;
    p[k + "type"] = b % 6 == 5 ? 1 : 0;
    p[k + "freq"] = shift * 60.0 * std::pow(200.0, double(b) / 23.0);
    p[k + "gain"] = b % 2 ? -5.0 : 4.0;
    p[k + "q"] = 1.2;
    p[k + "place"] = b % 5;
    p[k + "dyn_thresh"] = -40.0;
    p[k + "dyn_range"] = b % 3 ? -9.0 : 6.0;
  }
  return p;
}

TEST(EqNull, MovingDynamicBandsMatchTheirRecordedOutput) {
  static constexpr float kRecorded[][2] = {
      {0.117383324, -0.126411304},
      {-0.19292666, -0.111370355},
      {-0.0673980266, -0.066401653},
      {-0.175602078, 0.00322765321},
      {0.0177848432, 0.110188216},
      {0.166963398, -0.0311156921},
      {0.0534480996, -0.0286318157},
      {-0.169293284, -0.0428977348},
      {0.0451123975, -0.0924160704},
      {0.0278906077, -0.0550153479},
      {-0.113903783, -0.112682514},
      {0.0262645259, -0.0975752175},
      {0.05016445, 0.0557028763},
      {-0.146013275, -0.0375241488},
      {0.0171590652, 0.109555699},
      {0.0888357982, -0.0275440998},
      {-0.0404620543, -0.145575941},
      {0.0460602902, 0.0389993116},
      {0.0970686004, -0.139108017},
      {-0.0228377394, 0.0818556175},
      {-0.0165913794, -0.113738894},
      {0.000333441829, -0.0926432312},
      {0.0420156196, 0.183392256},
      {0.00062407006, -0.00902480446},
      {-0.126273647, -0.0317173973},
      {-0.0218936261, 0.0521566235},
      {0.0343005508, -0.100791529},
      {-0.0981268212, -0.0600862652},
      {-0.0693341568, 0.112335749},
      {0.0412134118, -0.0517760441},
      {0.0334511511, 0.058436688},
      {-0.040870294, -0.0390870944},
  };
  const size_t n = 8192;
  std::vector<float> l(n), r(n);
  uint32_t seed = 7;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    l[i] = 0.6f * (float(seed >> 8) / 16777216.0f - 0.5f);
    seed = seed * 1664525u + 1013904223u;
    r[i] = 0.4f * (float(seed >> 8) / 16777216.0f - 0.5f) + 0.3f * float(std::sin(0.002 * double(i)));
  }
  Eq eq;
  eq.prepare(512, 48000.0f);
  eq.set_params(dynamic_params(1.0, true));
  for (size_t at = 0; at < n; at += 512) {
    if (at == 2048) eq.set_params(dynamic_params(1.3, false));
    if (at == 5120) eq.set_params(dynamic_params(1.3, true));
    eq.process(l.data() + at, r.data() + at, 512, dsp::ProcessCtx{});
  }
  double worst = 0;
  for (size_t k = 0; k < std::size(kRecorded); ++k) {
    const size_t i = 255 + 256 * k;
    worst = std::max({worst, std::abs(double(l[i]) - kRecorded[k][0]), std::abs(double(r[i]) - kRecorded[k][1])});
  }
  EXPECT_LT(testing_support::to_db(std::max(worst, 1e-30)), -120.0);
}

}  // namespace
