#include "engine/dsp/eq/eq.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/eq/band.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using namespace dsp::eq;
using testing_support::rms;
using testing_support::sine;
using testing_support::to_db;

constexpr double kRate = 48000.0;

struct Rig {
  Eq eq;
  dsp::ParamMap params = defaults();
  dsp::ProcessCtx ctx;

  Rig() { eq.prepare(1024, float(kRate)); }
  void band(int n, std::initializer_list<std::pair<const char*, double>> values) {
    for (const auto& [k, v] : values) params[fmt::format("b{}_{}", n, k)] = v;
  }
  void apply() { eq.set_params(params); }
  // Runs mono material through both channels in blocks of `block` frames.
  std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& l, const std::vector<float>& r,
                                                        size_t block = 256) {
    std::vector<float> L = l, R = r;
    testing_support::process_blocks(eq, L.data(), R.data(), L.size(), block, ctx);
    return {L, R};
  }
  std::vector<float> run_mono(const std::vector<float>& x, size_t block = 256) { return run(x, x, block).first; }
};

double gain_db(const std::vector<float>& out, const std::vector<float>& in, size_t from, size_t to) {
  return to_db(rms(out, from, to) / rms(in, from, to));
}

// Largest step between neighbouring samples.
double largest_step(const std::vector<float>& x, size_t from, size_t to) {
  double m = 0.0;
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i) m = std::max(m, double(std::abs(x[i] - x[i - 1])));
  return m;
}

TEST(EqProcess, AnEqThatNeverReceivedParametersLeavesAudioUnchanged) {
  Eq eq;
  auto l = testing_support::noise(1000, 3), r = testing_support::noise(1000, 4);
  auto L = l, R = r;
  eq.process(L.data(), R.data(), 1000, {});
  EXPECT_EQ(L, l);
  EXPECT_EQ(R, r);
}

TEST(EqProcess, TheBellReadsSixDbAtItsCentreOnceFadedIn) {
  Rig rig;
  rig.apply();  // all bands off
  const auto x = sine(1000, kRate, 4800, 0.25);
  std::vector<float> L = x, R = x;
  rig.eq.process(L.data(), R.data(), 1000, rig.ctx);
  rig.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 6}, {"q", 1}});
  rig.apply();
  rig.eq.process(L.data() + 1000, R.data() + 1000, 3800, rig.ctx);
  EXPECT_NEAR(gain_db(L, x, 0, 960), 0.0, 1e-6);
  // 288 frames (6 ms) after switching on the band is at full effect
  EXPECT_NEAR(gain_db(L, x, 1000 + 288, 1000 + 288 + 960), 6.0, 0.05);
  EXPECT_NEAR(gain_db(R, x, 3000, 4800), 6.0, 0.05);
  // half-way through the fade it is a mix of dry and filtered signal
  const double mid = gain_db(L, x, 1000 + 130, 1000 + 160);
  EXPECT_GT(mid, 1.5);
  EXPECT_LT(mid, 4.5);
}

TEST(EqProcess, ChangingBellToHighShelfFadesOutAndInWithoutAStep) {
  Rig rig;
  rig.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 12}, {"q", 1}});
  rig.apply();
  const auto x = sine(200, kRate, 9600, 0.5);
  std::vector<float> L = x, R = x;
  rig.eq.process(L.data(), R.data(), 2000, rig.ctx);
  rig.band(1, {{"type", 2}});
  rig.apply();
  rig.eq.process(L.data() + 2000, R.data() + 2000, 7600, rig.ctx);
  // the input steps by at most 0.0131 per sample; cleared states switched in at once would jump
  // by more than a whole amplitude
  EXPECT_LT(largest_step(L, 1, 9600), 0.03);
  // afterwards the band is the shelf, as if it had always been one
  Rig shelf;
  shelf.band(1, {{"on", 1}, {"type", 2}, {"freq", 1000}, {"gain", 12}, {"q", 1}});
  shelf.apply();
  const auto ref = shelf.run_mono(x);
  double diff = 0.0;
  for (size_t i = 7200; i < 9600; ++i) diff = std::max(diff, double(std::abs(L[i] - ref[i])));
  EXPECT_LT(diff, 1e-4);
  EXPECT_EQ(rig.eq.band(0).running.type, BandType::high_shelf);
}

TEST(EqProcess, SoloingALeftPlacedBandSilencesTheRightOutput) {
  Rig rig;
  rig.band(3, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 6}, {"q", 2}, {"place", 1}});
  rig.apply();
  const auto x = sine(1000, kRate, 9600, 0.25);
  const auto low = sine(100, kRate, 9600, 0.25);
  std::vector<float> L = x, R = x, L2 = low;
  rig.eq.process(L.data(), R.data(), 1000, rig.ctx);
  rig.params["solo_band"] = 3;
  rig.apply();
  rig.eq.process(L.data() + 1000, R.data() + 1000, 4000, rig.ctx);
  for (size_t i = 1000 + 288; i < 5000; ++i) ASSERT_EQ(R[i], 0.0f) << i;
  // the left channel is the input through the band's band-pass: its centre passes at 0 dB ...
  EXPECT_NEAR(gain_db(L, x, 2000, 5000), 0.0, 0.1);
  // ... and a low tone is cut
  std::vector<float> R2 = low;
  rig.eq.process(L2.data(), R2.data(), 4800, rig.ctx);
  EXPECT_LT(gain_db(L2, low, 2400, 4800), -20.0);
  // solo off: the normal output fades back in over 6 ms
  rig.params["solo_band"] = 0;
  rig.apply();
  std::vector<float> L3 = x, R3 = x;
  rig.eq.process(L3.data(), R3.data(), 4800, rig.ctx);
  EXPECT_NEAR(gain_db(R3, x, 480, 4800), 0.0, 0.01);
  EXPECT_NEAR(gain_db(L3, x, 480, 4800), 6.0, 0.05);
}

TEST(EqProcess, FrequencyGainAndQGlideWhileTheBandStaysOn) {
  Rig rig;
  rig.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 6}, {"q", 1}, {"dyn_thresh", -30}});
  rig.apply();
  rig.band(1, {{"freq", 2000}, {"gain", -6}, {"q", 4}, {"dyn_thresh", -10}});
  rig.apply();
  std::vector<float> L(16, 0.1f), R(16, 0.1f);
  rig.eq.process(L.data(), R.data(), 16, rig.ctx);
  const double c12 = std::exp(-16.0 / (0.012 * kRate));
  const BandCfg& run = rig.eq.band(0).running;
  EXPECT_DOUBLE_EQ(run.freq, 2000.0 * std::pow(0.5, c12));
  EXPECT_DOUBLE_EQ(run.q, 4.0 * std::pow(0.25, c12));
  EXPECT_DOUBLE_EQ(run.gain, -6.0 + c12 * 12.0);
  EXPECT_EQ(run.dyn_thresh, -10.0);  // jumps
  EXPECT_EQ(rig.eq.band(0).designed_freq, run.freq);
}

TEST(EqProcess, ADynamicBandMovesByHalfTheOvershootUpToItsRange) {
  struct Case { double over, range, want; };
  for (const Case c : {Case{20, -6, -6.0}, Case{8, -6, -4.0}, Case{0, -6, -0.375}, Case{-3, -6, 0.0},
                       Case{8, 6, 4.0}, Case{1, -6, -0.6667}}) {
    // A low shelf detects through a low-pass, so a steady DC level is measured exactly.
    Rig rig;
    rig.band(1, {{"on", 1}, {"type", 1}, {"freq", 1000}, {"gain", 0}, {"dyn_thresh", -30}, {"dyn_range", c.range}});
    rig.apply();
    const float level = float(std::pow(10.0, (-30.0 + c.over) / 20.0));
    const std::vector<float> dc(96000, level);
    const auto out = rig.run_mono(dc);
    EXPECT_NEAR(rig.eq.tap()->load(0), c.want, 0.002) << c.over << " " << c.range;
    EXPECT_NEAR(to_db(out.back() / level), c.want, 0.002) << c.over << " " << c.range;
  }
}

TEST(EqProcess, DynamicRangeOnAGainlessBandDoesNothing) {
  Rig plain, dyn;
  plain.band(2, {{"on", 1}, {"type", 3}, {"freq", 300}});
  dyn.band(2, {{"on", 1}, {"type", 3}, {"freq", 300}, {"dyn_range", -12}, {"dyn_thresh", -60}});
  plain.apply();
  dyn.apply();
  const auto x = testing_support::noise(9600, 7, 0.5);
  EXPECT_EQ(plain.run_mono(x), dyn.run_mono(x));
  EXPECT_EQ(dyn.eq.tap()->load(1), 0.0f);
}

TEST(EqProcess, BypassFadesOutLikeOffAndTheMeterKeepsItsLastValue) {
  Rig off, byp;
  for (Rig* r : {&off, &byp}) {
    r->band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"dyn_range", -6}, {"dyn_thresh", -40}});
    r->apply();
  }
  const auto x = sine(1000, kRate, 9600, 0.5);
  off.run_mono(x);
  byp.run_mono(x);
  const float meter = byp.eq.tap()->load(0);
  EXPECT_LT(meter, -3.0f);
  off.params["b1_on"] = 0;
  byp.params["b1_bypass"] = 1;
  off.apply();
  byp.apply();
  EXPECT_EQ(off.run_mono(x), byp.run_mono(x));
  EXPECT_EQ(byp.eq.band(0).fade, 0.0);
  EXPECT_EQ(byp.eq.tap()->load(0), byp.eq.tap()->load(0));
  EXPECT_NE(byp.eq.tap()->load(0), 0.0f);
}

TEST(EqProcess, ScaleZeroGlidesTheCurveFlatButCutsKeepWorking) {
  Rig rig;
  rig.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 12}});
  rig.band(2, {{"on", 1}, {"type", 3}, {"freq", 2000}, {"slope", 48}});
  rig.apply();
  const auto x = sine(1000, kRate, 48000, 0.25);
  rig.params["scale"] = 0;
  rig.apply();
  const auto out = rig.run_mono(x);
  // the bell is flat after the scale's 20 ms glide; the 48 dB/oct low cut an octave above still cuts
  EXPECT_LT(gain_db(out, x, 24000, 48000), -40.0);
  Rig flat;
  flat.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 12}});
  flat.params["scale"] = 0;
  flat.apply();
  EXPECT_EQ(flat.run_mono(x), x);  // a flat bell is exactly transparent
}

TEST(EqProcess, AutoGainCompensatesTheCurveWithinEighteenDb) {
  Rig rig;
  rig.params["auto_gain"] = 1;
  rig.band(1, {{"on", 1}, {"type", 0}, {"freq", 1000}, {"gain", 0}});
  rig.apply();
  EXPECT_EQ(rig.eq.auto_gain_db(), 0.0);
  EXPECT_EQ(rig.eq.tap()->load(24), 0.0f);
  rig.band(1, {{"gain", 6}});
  rig.apply();
  EXPECT_NEAR(rig.eq.auto_gain_db(), -1.652, 0.002);
  EXPECT_NEAR(rig.eq.tap()->load(24), -1.652f, 0.002f);
  Rig big;
  big.params["auto_gain"] = 1;
  big.params["output_db"] = 24;
  big.band(1, {{"on", 1}, {"type", 2}, {"freq", 100}, {"gain", 30}, {"q", 0.7071067811865476}});
  big.apply();
  EXPECT_EQ(big.eq.auto_gain_db(), -18.0);
  EXPECT_NEAR(big.eq.output_gain(), std::pow(10.0, 6.0 / 20.0), 1e-12);
}

// 24 bands: dynamic bells, shelves and tilts, and 96 dB/oct cuts, some on one channel or mid/side.
dsp::ParamMap busy_params() {
  dsp::ParamMap p = defaults();
  for (int b = 1; b <= 24; ++b) {
    const std::string n = fmt::format("b{}_", b);
    const int type = b <= 2 ? 3 + (b - 1) : (b % 4 == 0 ? 1 : b % 4 == 1 ? 2 : b % 4 == 2 ? 7 : 0);
    p[n + "on"] = 1;
    p[n + "type"] = type;
    p[n + "freq"] = type == 3 ? 30 : type == 4 ? 19000 : 60.0 * std::pow(1.25, b);
    p[n + "gain"] = (b % 2 ? 4.0 : -5.0);
    p[n + "q"] = 1.5;
    p[n + "slope"] = 96;
    p[n + "place"] = b % 5;
    p[n + "dyn_thresh"] = -40;
    p[n + "dyn_range"] = (b % 3 ? -8.0 : 6.0);
  }
  p["auto_gain"] = 1;
  return p;
}

TEST(EqProcess, SilenceAfterABurstGivesNoDenormals) {
  Rig rig;
  rig.params = busy_params();
  rig.apply();
  std::vector<float> x = testing_support::noise(4800, 11, 0.9);
  x.resize(48000 * 10, 0.0f);  // the resonant 96 dB/oct low cut at 30 Hz rings for seconds
  auto [L, R] = rig.run(x, testing_support::noise(x.size(), 12, 0.0));
  EXPECT_TRUE(testing_support::all_clean(L));
  EXPECT_TRUE(testing_support::all_clean(R));
  for (int i = 0; i < kBands; ++i) {
    const Band& b = rig.eq.band(i);
    for (int s = 0; s < kMaxSections; ++s)
      for (double v : {b.sa[s][0], b.sa[s][1], b.sb[s][0], b.sb[s][1]})
        EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL) << i;
    EXPECT_NE(std::fpclassify(b.envelope), FP_SUBNORMAL);
  }
  EXPECT_EQ(L.back(), 0.0f);
  EXPECT_EQ(R.back(), 0.0f);
}

TEST(EqProcess, SettledChainsFallToExactZerosAndRepeatAfterReset) {
  // Settled bands run as one chain, a long one on scaled states: after a burst, silence comes
  // out as exact zeros with no subnormal state left, and a reset device plays what a fresh one
  // did, at host blocks that take both the single- and the double-precision ways in.
  struct Case {
    const char* name;
    int bells;
    bool cuts;
  };
  const Case cases[] = {{"3 bells", 3, false}, {"24 bells", 24, false}, {"20 bells and 96 dB/oct cuts", 20, true}};
  for (const Case& c : cases)
    for (size_t block : {size_t(256), size_t(333)}) {
      Rig rig;
      for (int b = 1; b <= c.bells; ++b)
        rig.band(b, {{"on", 1}, {"type", 0}, {"freq", 60.0 * std::pow(200.0, (b - 1) / 23.0)},
                     {"gain", b % 2 ? 4.0 : -5.0}, {"q", 1.2}, {"place", double(b % 3)}});
      if (c.cuts) {
        rig.band(21, {{"on", 1}, {"type", 3}, {"freq", 30}, {"slope", 96}});
        rig.band(22, {{"on", 1}, {"type", 4}, {"freq", 16000}, {"slope", 96}, {"place", 1}});
      }
      rig.apply();
      std::vector<float> x = testing_support::noise(4800, 11, 0.9), y = testing_support::noise(4800, 12, 0.5);
      x.resize(48000 * 10, 0.0f);  // the resonant 96 dB/oct low cut at 30 Hz rings for seconds
      y.resize(x.size(), 0.0f);
      const auto first = rig.run(x, y, block);
      EXPECT_TRUE(testing_support::all_clean(first.first)) << c.name;
      EXPECT_EQ(first.first.back(), 0.0f) << c.name;
      EXPECT_EQ(first.second.back(), 0.0f) << c.name;
      for (int i = 0; i < kBands; ++i)
        for (int s = 0; s < kMaxSections; ++s)
          for (double v : {rig.eq.band(i).sa[s][0], rig.eq.band(i).sa[s][1], rig.eq.band(i).sb[s][0],
                           rig.eq.band(i).sb[s][1]})
            EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL) << c.name;
      rig.eq.reset();
      EXPECT_EQ(rig.run(x, y, block), first) << c.name << " " << block;
    }
}

TEST(EqProcess, ResetGivesIdenticalOutput) {
  Rig rig;
  rig.params = busy_params();
  rig.params["solo_band"] = 5;
  rig.apply();
  const auto l = testing_support::noise(7000, 21, 0.5), r = testing_support::noise(7000, 22, 0.5);
  const auto first = rig.run(l, r, 333);
  rig.run(testing_support::noise(5000, 5, 0.8), testing_support::noise(5000, 6, 0.8));
  rig.eq.reset();
  EXPECT_EQ(rig.run(l, r, 333), first);
}

TEST(EqProcess, ProcessAndSetParamsAllocateNothing) {
  Rig rig;
  rig.params = busy_params();
  rig.apply();
  dsp::ParamMap other = rig.params;
  for (auto& [k, v] : other)
    if (k.ends_with("_freq")) v *= 1.1;
  std::vector<float> L = testing_support::noise(1024, 1), R = testing_support::noise(1024, 2);
  testing_support::AllocCounter count;
  for (int i = 0; i < 20; ++i) {
    rig.eq.set_params(i % 2 ? other : rig.params);
    rig.eq.process(L.data(), R.data(), 1024, rig.ctx);
  }
  rig.eq.reset();
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_EQ(count.frees(), 0u);
}

TEST(EqProcess, TheTapCarriesInputAndOutputAndTheRate) {
  Rig rig;
  rig.band(1, {{"on", 1}, {"gain", 6}});
  rig.apply();
  auto tap = rig.eq.tap();
  ASSERT_EQ(tap->rings.size(), 2u);
  EXPECT_EQ(tap->rings[0]->capacity(), 8192u);
  EXPECT_EQ(tap->rate(), 48000.0f);
  EXPECT_EQ(tap->hist_rate(), 0.0f);
  std::vector<float> L = {0.5f, 0.25f}, R = {0.1f, -0.25f};
  rig.eq.process(L.data(), R.data(), 2, rig.ctx);
  EXPECT_EQ(tap->rings[0]->written(), 2u);
  EXPECT_FLOAT_EQ(tap->rings[0]->at(0), 0.3f);
  EXPECT_FLOAT_EQ(tap->rings[1]->at(1), 0.5f * (L[1] + R[1]));
  Eq other;
  other.prepare(512, 44100.0f);
  EXPECT_EQ(other.tap()->rate(), 44100.0f);
}

}  // namespace

namespace {

TEST(EqProcess, AtOneKilohertzADynamicBandGrabsIn2msAndLetsGoOverAtLeast80ms) {
  // A low shelf passes DC at its own gain, so the output over the input is the band's gain at
  // every sample.
  Rig rig;
  rig.band(1, {{"on", 1}, {"type", 1}, {"freq", 1000}, {"gain", 0}, {"dyn_thresh", -30}, {"dyn_range", -6}});
  rig.apply();
  const size_t rest = 4800, burst = 9600;
  const float quiet = float(std::pow(10.0, -60.0 / 20.0)), loud = float(std::pow(10.0, -10.0 / 20.0));
  std::vector<float> in(rest, quiet);
  in.resize(rest + burst, loud);
  in.resize(rest + burst + 48000, quiet);
  const auto out = rig.run_mono(in, 64);
  const auto gain_at = [&](double ms) {
    const size_t i = size_t(ms * 48.0);
    return to_db(out[i] / in[i]);
  };
  EXPECT_NEAR(gain_at(90), 0.0, 0.01);                    // below the threshold: static and flat
  EXPECT_LT(gain_at(100 + 1), -1.0);                      // moving within a millisecond
  EXPECT_LT(gain_at(100 + 10), -5.5);                     // five attack times: nearly all of -6 dB
  EXPECT_NEAR(gain_at(100 + 190), -6.0, 0.05);
  const double end = 100 + 200;
  EXPECT_LT(gain_at(end + 30), -3.0);                     // the release has barely begun
  EXPECT_GT(gain_at(end + 30), -6.0);
  EXPECT_GT(gain_at(end + 900), -0.1);                    // and is over within a second
}

}  // namespace
