// Lorvex Vazevad heard through its sandbox: the module translated from WebAssembly, behind the
// shim's KstApi table, driven by the community adapter the way the plug-in layer drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clap-plugins/community/adapter.h"
#include "community/lorvex/lorvex_params.h"
#include "community/shim/lorvex_api.h"
#include "tests/community/lorvex_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using namespace testing_support;
using lorvex_test::Description;
using lorvex_test::Instance;

constexpr double kRate = 48000.0;

const Description& desc() {
  static const Description d = lorvex_test::describe(lorvex_api());
  return d;
}

dsp::ParamMap params(std::initializer_list<std::pair<const char*, double>> overrides) {
  dsp::ParamMap map = dsp::defaults_of(desc().rows);
  for (const auto& [k, v] : overrides) map[k] = v;
  return map;
}

struct Rendered {
  std::vector<float> left, right;
};

// Renders through a fresh adapter in 512-frame host blocks, the module prepared for 256 frames
// so that the adapter has to chunk.
Rendered render(const dsp::ParamMap& map, std::vector<float> left, std::vector<float> right) {
  community::Adapter a(lorvex_api(), desc().rows);
  a.prepare(256, float(kRate));
  a.set_params(map);
  dsp::ProcessCtx ctx;
  ctx.sample_rate = float(kRate);
  for (size_t at = 0; at < left.size(); at += 512) {
    const uint32_t n = uint32_t(std::min<size_t>(512, left.size() - at));
    a.process(left.data() + at, right.data() + at, n, ctx);
  }
  EXPECT_FALSE(a.failed());
  return {std::move(left), std::move(right)};
}

// The phaser is linear in each channel's own input while its notches stand still, so a small
// probe impulse in the left channel reads the left response at that moment: its spectrum is
// the transfer function. Hits that fire the sweep go into the right channel only (the detector
// hears both channels), so the left output around a probe is the probe's response alone.
constexpr float kProbe = 0.01f;  // below the detector's -60 dBFS gate: a probe fires nothing

double response_db(const std::vector<float>& y, size_t at, double hz) {
  const double w = 2 * M_PI * hz / kRate;
  double re = 0, im = 0;
  for (size_t i = 0; i < 4096 && at + i < y.size(); ++i) {
    re += y[at + i] * std::cos(w * double(i));
    im -= y[at + i] * std::sin(w * double(i));
  }
  return 10 * std::log10((re * re + im * im) / (kProbe * kProbe) + 1e-30);
}

// The lowest notch: the first frequency (1/48-octave steps from 40 Hz) at least 20 dB down and
// no higher than its neighbours.
double lowest_notch_hz(const std::vector<float>& y, size_t at) {
  std::vector<double> hz, g;
  for (double f = 40; f < 20000; f *= std::exp2(1.0 / 48)) {
    hz.push_back(f);
    g.push_back(response_db(y, at, f));
  }
  for (size_t i = 1; i + 1 < g.size(); ++i)
    if (g[i] < -20 && g[i] <= g[i - 1] && g[i] <= g[i + 1]) return hz[i];
  return 0;
}

// Four notches of eight all-pass stages: the lowest sits at tan(pi/16), about 0.2 of the centre.
double lowest_notch_for(double center_hz) { return center_hz * std::tan(M_PI / 16); }

TEST(LorvexSound, EachHitThrowsTheNotchUpAndItGlidesBack) {
  const size_t n = size_t(kRate * 4.5);
  const size_t hits[] = {size_t(kRate * 0.25), size_t(kRate * 1.75), size_t(kRate * 3.25)};
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  std::vector<size_t> probes;
  for (size_t h : hits) {
    right[h] = 1.0f;
    for (size_t p : {h - 6000, h + 480, h + size_t(kRate * 0.2), h + size_t(kRate * 1.2)}) {
      left[p] = kProbe;
      probes.push_back(p);
    }
  }
  const auto map = params({{"zap", 1.0}, {"center_hz", 800}, {"decay_ms", 800}, {"feedback", 0.0},
                           {"depth", 1.0}, {"spread_oct", 0.0}, {"mix", 1.0}});
  const Rendered out = render(map, left, right);
  const double rest = lowest_notch_for(800);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("hit " + std::to_string(k));
    const double before = lowest_notch_hz(out.left, probes[k * 4]);
    const double just_after = lowest_notch_hz(out.left, probes[k * 4 + 1]);
    const double falling = lowest_notch_hz(out.left, probes[k * 4 + 2]);
    const double later = lowest_notch_hz(out.left, probes[k * 4 + 3]);
    EXPECT_NEAR(before, rest, rest * 0.05);
    // A full-scale click fires the whole sweep: at least 60% of four octaves up.
    EXPECT_GT(just_after, rest * std::exp2(2.4 * 0.9)) << "the sweep did not fire";
    EXPECT_LT(falling, just_after * 0.8) << "the sweep is not falling back";
    EXPECT_GT(falling, rest * 1.5);
    EXPECT_NEAR(later, rest, rest * 0.1) << "the sweep did not come back";
  }
}

TEST(LorvexSound, ZapZeroLeavesTheNotchWhereItRests) {
  const size_t n = size_t(kRate * 1.0);
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  right[12000] = 1.0f;
  left[12480] = kProbe;
  const auto map = params({{"zap", 0.0}, {"center_hz", 800}, {"feedback", 0.0}, {"spread_oct", 0.0}, {"mix", 1.0}});
  const Rendered out = render(map, left, right);
  EXPECT_NEAR(lowest_notch_hz(out.left, 12480), lowest_notch_for(800), 8);
}

TEST(LorvexSound, SpreadPutsTheChannelsNotchesAnOctaveApart) {
  const size_t n = 12000;
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  left[4000] = right[4000] = kProbe;
  const auto map = params({{"zap", 0.0}, {"center_hz", 800}, {"feedback", 0.0}, {"spread_oct", 1.0}, {"mix", 1.0}});
  const Rendered out = render(map, left, right);
  const double l = lowest_notch_hz(out.left, 4000), r = lowest_notch_hz(out.right, 4000);
  EXPECT_NEAR(l, lowest_notch_for(800 / std::sqrt(2.0)), 6);
  EXPECT_NEAR(std::log2(r / l), 1.0, 0.05);
}

TEST(LorvexSound, MixZeroIsTheDrySignal) {
  const size_t n = size_t(kRate * 2);
  std::vector<float> l = noise(n, 11, 0.3), r = noise(n, 12, 0.3);
  for (size_t c = 1000; c < n; c += 12000) l[c] = r[c] = 0.95f;
  const Rendered out = render(params({{"mix", 0.0}, {"zap", 1.0}, {"feedback", 0.9}}), l, r);
  double worst = 0;
  for (size_t i = 0; i < n; ++i)
    worst = std::max({worst, std::fabs(double(out.left[i]) - l[i]), std::fabs(double(out.right[i]) - r[i])});
  EXPECT_LE(worst, 1e-6);
}

// Straight through the KstApi table, so that the adapter's clamp cannot hide what the module does.
struct Extreme {
  const char* name;
  bool at_max;
};

void PrintTo(const Extreme& e, std::ostream* os) { *os << e.name << (e.at_max ? " at max" : " at min"); }

class LorvexExtremes : public ::testing::TestWithParam<Extreme> {};

TEST_P(LorvexExtremes, StaysFiniteAndBoundedOnHitsAndLoudNoise) {
  const Extreme e = GetParam();
  const int idx = desc().index_of(e.name);
  ASSERT_GE(idx, 0);
  const auto& row = desc().rows[size_t(idx)];
  Instance inst(lorvex_api());
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(lorvex_api()->prepare(inst.handle(), 1024, 48000.0f), 0);
  ASSERT_EQ(lorvex_api()->set_param(inst.handle(), uint32_t(idx), float(e.at_max ? row.max : row.min)), 0);
  const size_t n = size_t(kRate * 1.5);
  // White noise at +12 dBFS (peaks of 4) with full-scale clicks on top, then silence.
  std::vector<float> l = noise(n, 21, 4.0), r = noise(n, 22, 4.0);
  for (size_t c = 0; c < n; c += 6000) l[c] = r[c] = 4.0f;
  for (size_t i = n * 2 / 3; i < n; ++i) l[i] = r[i] = 0.0f;
  ASSERT_TRUE(inst.run(l, r, 1024));
  // Output gain at most +12 dB (about 3.98); the phaser itself never gains more than unity.
  const double gain = std::pow(10.0, (std::string_view(e.name) == "output_db" && e.at_max ? 12 : 0) / 20.0);
  EXPECT_TRUE(all_clean(l) && all_clean(r));
  EXPECT_LE(std::max(peak(l), peak(r)), 2 * 4.0 * gain);
}

std::vector<Extreme> all_extremes() {
  std::vector<Extreme> v;
  for (const LxParamRow& row : lx_params)
    for (bool m : {false, true}) v.push_back({row.name, m});
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, LorvexExtremes, ::testing::ValuesIn(all_extremes()),
                         [](const auto& info) { return std::string(info.param.name) + (info.param.at_max ? "_max" : "_min"); });

TEST(LorvexSound, SilenceAfterABurstHasNoSubnormals) {
  const size_t n = size_t(kRate * 6);
  std::vector<float> l = noise(n, 31, 0.5), r = noise(n, 32, 0.5);
  for (size_t i = size_t(kRate * 0.2); i < n; ++i) l[i] = r[i] = 0.0f;
  const Rendered out = render(params({{"feedback", 0.9}, {"mix", 1.0}}), l, r);
  EXPECT_TRUE(all_clean(out.left) && all_clean(out.right));
  EXPECT_LT(peak(out.left, size_t(kRate * 5)), 1e-6);
}

TEST(LorvexSound, ResetGivesTheSameOutputAsAFreshInstance) {
  const size_t n = 9000;
  std::vector<float> a = noise(n, 41, 0.5), b = noise(n, 42, 0.5);
  b[100] = 1.0f;
  Instance used(lorvex_api()), fresh(lorvex_api());
  for (Instance* i : {&used, &fresh}) ASSERT_EQ(lorvex_api()->prepare(i->handle(), 512, 48000.0f), 0);
  std::vector<float> al = a, ar = a;
  ASSERT_TRUE(used.run(al, ar, 512));
  ASSERT_EQ(lorvex_api()->reset(used.handle()), 0);
  std::vector<float> ul = b, ur = b, fl = b, fr = b;
  ASSERT_TRUE(used.run(ul, ur, 512));
  ASSERT_TRUE(fresh.run(fl, fr, 512));
  EXPECT_EQ(ul, fl);
  EXPECT_EQ(ur, fr);
}

TEST(LorvexSound, AKnobMoveGlidesWithoutAStep) {
  // A jump of output_db from -24 to +12 dB on a steady sine: no sample-to-sample jump larger
  // than the sine itself makes.
  const size_t n = 24000;
  std::vector<float> l = sine(220, kRate, n, 0.25), r = l;
  community::Adapter a(lorvex_api(), desc().rows);
  a.prepare(512, float(kRate));
  a.set_params(params({{"output_db", -24.0}, {"mix", 0.0}}));
  dsp::ProcessCtx ctx;
  a.process(l.data(), r.data(), 4800, ctx);
  EXPECT_TRUE(a.set_param_real(uint32_t(desc().index_of("output_db")), 12.0));
  for (size_t at = 4800; at < n; at += 480) a.process(l.data() + at, r.data() + at, 480, ctx);
  double step = 0;
  for (size_t i = 4801; i < n; ++i) step = std::max(step, std::fabs(double(l[i]) - l[i - 1]));
  const double sine_step = 0.25 * 3.98 * 2 * M_PI * 220 / kRate;
  EXPECT_LT(step, sine_step * 1.05);
  EXPECT_NEAR(peak(l, n - 4800), 0.25 * 3.981, 0.01);
}

TEST(LorvexSound, ProcessAndParameterChangesDoNotAllocate) {
  community::Adapter a(lorvex_api(), desc().rows);
  a.prepare(256, float(kRate));
  const auto map = params({{"zap", 0.9}});
  std::vector<float> l = noise(2048, 51, 0.5), r = l;
  dsp::ProcessCtx ctx;
  AllocCounter count;
  a.set_params(map);
  a.set_param_real(0, 0.3);
  a.process(l.data(), r.data(), 2048, ctx);
  a.reset();
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_FALSE(a.failed());
}

}  // namespace

namespace {

TEST(LorvexSound, OutOfRangeValuesAreClampedAndANanKeepsTheLastValue) {
  // output_db far above its +12 dB maximum plays at +12 dB; a NaN afterwards changes nothing.
  const uint32_t out_db = uint32_t(desc().index_of("output_db")), mix = uint32_t(desc().index_of("mix"));
  Instance inst(lorvex_api());
  ASSERT_EQ(lorvex_api()->prepare(inst.handle(), 256, 48000.0f), 0);
  ASSERT_EQ(lorvex_api()->set_param(inst.handle(), mix, 0.0f), 0);
  ASSERT_EQ(lorvex_api()->set_param(inst.handle(), out_db, 40.0f), 0);
  EXPECT_EQ(lorvex_api()->set_param(inst.handle(), out_db, std::nanf("")), 0);
  EXPECT_NE(lorvex_api()->set_param(inst.handle(), 9, 0.5f), 0) << "there is no tenth parameter";
  std::vector<float> l(256, 0.1f), r(256, 0.1f);
  ASSERT_TRUE(inst.run(l, r, 256));
  EXPECT_NEAR(l[255], 0.1 * std::pow(10.0, 12.0 / 20), 1e-5);
}

}  // namespace
