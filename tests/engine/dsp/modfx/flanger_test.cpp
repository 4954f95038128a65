#include "engine/dsp/modfx/flanger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/modfx/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::modfx::Flanger;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;
namespace ts = testing_support;

constexpr float kRate = 48000.0f;

std::unique_ptr<Flanger> make(const ParamMap& overrides, float rate = kRate) {
  auto f = std::make_unique<Flanger>();
  f->set_params(defaults_with("flanger", overrides));
  f->prepare(512, rate);
  return f;
}

Stereo run(Flanger& f, Stereo in, uint32_t block = 256) {
  ts::process_blocks(f, in.l.data(), in.r.data(), in.size(), block);
  return in;
}

Stereo noise(size_t n) { return {ts::noise(n, 31, 0.4), ts::noise(n, 32, 0.4)}; }

// The flanger as it was evaluated before its chunks: everything per sample, both channels in
// turn. The device must give exactly its output.
class Reference {
 public:
  void prepare(const ParamMap& m) {
    len_ = uint32_t(std::floor(0.03 * double(kRate))) + 4;
    for (auto& l : line_) l.assign(len_, 0.0f);
    const float c = dsp::ParamSmoother::coefficient_for(0.025f, kRate);
    for (dsp::ParamSmoother* s : {&z_, &delay_, &depth_, &fb_, &spread_, &mix_}) s->coefficient = c;
    set(m);
    for (dsp::ParamSmoother* s : {&z_, &delay_, &depth_, &fb_, &spread_, &mix_}) s->value = s->target;
  }
  void set(const ParamMap& m) {
    rate_ = float(m.at("rate_hz"));
    sync_ = float(m.at("sync"));
    z_.set_target(m.at("through_zero") > 0.5 ? 1.0f : 0.0f);
    delay_.set_target(float(m.at("delay_ms")));
    depth_.set_target(float(m.at("depth")));
    fb_.set_target(float(m.at("feedback")));
    spread_.set_target(float(m.at("spread")) / 360.0f);
    mix_.set_target(float(m.at("mix")));
  }
  void process(float* left, float* right, uint32_t frames, const dsp::ProcessCtx& ctx) {
    const dsp::modfx::ClockBlock cb = clock_.block(ctx, frames, kRate, rate_, sync_);
    const float q = float(0.001 * double(kRate)), centre = float(0.01 * double(kRate)), longest = float(len_ - 3);
    float* io[2] = {left, right};
    auto flush = [](float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; };
    for (uint32_t i = 0; i < frames; ++i) {
      const float z_was = z_.value;
      float z = flush(z_.step());
      if (z == z_was) z = z_.target;
      z_.value = z;
      const float delay = delay_.step(), depth = depth_.step(), fb = fb_.step(), spread = spread_.step(),
                  mix = mix_.step();
      const float phi = float(cb.start + double(i) * cb.inc);
      for (int k = 0; k < 2; ++k) {
        const float ph = phi + float(k) * spread;
        const float tri = 1.0f - 4.0f * std::fabs(ph - std::floor(ph) - 0.5f);
        const float normal = std::max(delay * (1.0f - depth * (0.5f + 0.5f * tri)), 0.02f) * q;
        const float tz = centre + delay * depth * tri * q;
        const float raw = (1.0f - z) * normal + z * tz;
        const float d = raw >= 0.5f ? (raw <= longest ? raw : longest) : 0.5f;
        float* line = line_[k].data();
        const float in = io[k][i];
        line[w_] = flush(in + fb * memory_[k]);
        const float dry = z > 0.0f ? (1.0f - z) * in + z * dsp::common::read_delay(line, len_, w_, centre) : in;
        const float wet = dsp::common::read_delay(line, len_, w_, d);
        memory_[k] = flush(wet);
        io[k][i] = dry * (1.0f - mix) + (1.0f - 2.0f * z) * mix * wet;
      }
      w_ = w_ + 1 == len_ ? 0 : w_ + 1;
    }
  }

 private:
  std::vector<float> line_[2];
  uint32_t len_ = 0, w_ = 0;
  float memory_[2] = {};
  dsp::ParamSmoother z_, delay_, depth_, fb_, spread_, mix_;
  float rate_ = 0.25f, sync_ = 0.0f;
  dsp::modfx::Clock clock_;
};

// Blocks of `block` frames with the song playing at `tempo` from position 0.
Stereo run_song(Flanger& f, Stereo in, double tempo, uint32_t block = 500) {
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  ctx.playing = true;
  for (size_t at = 0; at < in.size(); at += block) {
    const uint32_t n = uint32_t(std::min<size_t>(block, in.size() - at));
    ctx.position = at;
    f.process(in.l.data() + at, in.r.data() + at, n, ctx);
  }
  return in;
}

// The delay of every sample's wet read, in samples, of a wet-only flanger without feedback: the
// ramp x[n] = n / 4096 reads back as (n - D) / 4096, negated in through-zero mode. Samples before
// the line has filled read nothing useful and are left at 0.
constexpr double kSlope = 1.0 / 4096.0;
Stereo ramp(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = float(double(i) * kSlope);
  return {x, x};
}
struct Delays {
  std::vector<double> l, r;
};
Delays delays_of(const Stereo& out, size_t from, bool through_zero) {
  Delays d{std::vector<double>(out.size()), std::vector<double>(out.size())};
  const double sign = through_zero ? -1.0 : 1.0;
  for (size_t i = from; i < out.size(); ++i) {
    d.l[i] = double(i) - sign * double(out.l[i]) / kSlope;
    d.r[i] = double(i) - sign * double(out.r[i]) / kSlope;
  }
  return d;
}
std::pair<double, double> range_of(const std::vector<double>& d, size_t from) {
  const auto [lo, hi] = std::minmax_element(d.begin() + long(from), d.end());
  return {*lo, *hi};
}

// The left delay the meter reports, sample by sample (one-sample blocks), lowest and highest.
std::pair<float, float> meter_range(Flanger& f, size_t frames) {
  float lo = 1e9f, hi = -1e9f, l = 0.0f, r = 0.0f;
  for (size_t i = 0; i < frames; ++i) {
    f.process(&l, &r, 1, dsp::ProcessCtx{});
    lo = std::min(lo, f.tap()->load(2));
    hi = std::max(hi, f.tap()->load(2));
  }
  return {lo, hi};
}

TEST(ModfxFlanger, IsTheFlangerRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("flanger");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &dsp::modfx::flanger_device());
  EXPECT_EQ(info->name, "Flanger");
  const char* names[] = {"delay_ms", "rate_hz", "sync", "depth", "feedback", "through_zero", "spread", "mix"};
  ASSERT_EQ(info->params.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Flng");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Modulation");
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_EQ(dsp::create("flanger")->latency(), 0u);
}

TEST(ModfxFlanger, GivesExactlyThePerSampleEvaluation) {
  const Stereo in = noise(48000);
  struct Case {
    const char* name;
    ParamMap first, later;
    uint32_t block;
  };
  const Case cases[] = {
      {"defaults", params({}), params({}), 1024},
      {"spread, fast, negative feedback", params({{"spread", 90.0}, {"rate_hz", 6.0}, {"feedback", -0.9}}),
       params({{"spread", 170.0}, {"rate_hz", 6.0}, {"feedback", 0.9}, {"delay_ms", 0.3}, {"depth", 1.0}}), 333},
      {"through zero on, then off", params({{"through_zero", 1.0}, {"spread", 45.0}}),
       params({{"through_zero", 0.0}, {"spread", 45.0}, {"mix", 0.9}}), 256},
      {"through zero gliding in, one-sample blocks", params({}), params({{"through_zero", 1.0}}), 1},
  };
  for (const Case& c : cases) {
    auto f = make(c.first);
    Reference ref;
    ref.prepare(defaults_with("flanger", c.first));
    Stereo a = in, b = in;
    for (size_t i = 0; i < in.size(); i += c.block) {
      if (i == 12000) {
        f->set_params(defaults_with("flanger", c.later));
        ref.set(defaults_with("flanger", c.later));
      }
      const uint32_t m = uint32_t(std::min<size_t>(c.block, in.size() - i));
      dsp::ProcessCtx ctx;
      ctx.position = i;
      f->process(a.l.data() + i, a.r.data() + i, m, ctx);
      ref.process(b.l.data() + i, b.r.data() + i, m, ctx);
    }
    EXPECT_EQ(a.l, b.l) << c.name;
    EXPECT_EQ(a.r, b.r) << c.name;
  }
}

TEST(ModfxFlanger, ThroughZeroReportsTenMillisecondsOfLatencyAtEveryRate) {
  const struct {
    float rate;
    uint32_t latency, line;
  } cases[] = {{48000.0f, 480, 1444}, {44100.0f, 441, 1327}, {96000.0f, 960, 2884}};
  for (const auto& c : cases) {
    auto f = make(params({{"through_zero", 1.0}}), c.rate);
    EXPECT_EQ(f->latency(), c.latency) << c.rate;
    EXPECT_EQ(f->line_length(), c.line) << c.rate;
    f->set_params(defaults_with("flanger", params({{"through_zero", 0.4}})));
    EXPECT_EQ(f->latency(), 0u) << c.rate;
    f->set_params(defaults_with("flanger", params({{"through_zero", 0.6}})));
    EXPECT_EQ(f->latency(), c.latency) << c.rate;
  }
}

TEST(ModfxFlanger, DepthSweepsTheDelayDownFromDelayMs) {
  // delay_ms 2.5: depth 0.8 sweeps 2.5 ms down to 0.5 ms, depth 0 holds it at 2.5 ms.
  const struct {
    double depth, lo_ms, hi_ms;
  } cases[] = {{0.8, 0.5, 2.5}, {0.0, 2.5, 2.5}, {0.5, 1.25, 2.5}};
  for (const auto& c : cases) {
    auto f = make(params({{"depth", c.depth}, {"rate_hz", 2.0}, {"feedback", 0.0}, {"mix", 1.0}}));
    const Stereo out = run(*f, ramp(48000));
    const auto [lo, hi] = range_of(delays_of(out, 2000, false).l, 2000);
    EXPECT_NEAR(lo, c.lo_ms * 48.0, 0.05) << c.depth;
    EXPECT_NEAR(hi, c.hi_ms * 48.0, 0.05) << c.depth;
    auto m = make(params({{"depth", c.depth}, {"rate_hz", 2.0}}));
    const auto [mlo, mhi] = meter_range(*m, 24000);
    EXPECT_NEAR(mlo, c.lo_ms, 1e-4) << c.depth;
    EXPECT_NEAR(mhi, c.hi_ms, 1e-4) << c.depth;
  }
}

TEST(ModfxFlanger, TheShortestDelayStopsAtTheFloorThenAtHalfASample) {
  // delay_ms 0.1 with depth 1 sweeps down to the 0.02 ms floor; at 16 kHz that is 0.32 samples,
  // below the half-sample clamp. A delay below one sample reads between this input and the last
  // one, never back into the line's oldest samples.
  const struct {
    float rate;
    double lo_samples;
  } cases[] = {{48000.0f, 0.96}, {16000.0f, 0.5}};
  for (const auto& c : cases) {
    auto f = make(params({{"delay_ms", 0.1}, {"depth", 1.0}, {"rate_hz", 5.0}, {"feedback", 0.0}, {"mix", 1.0}}),
                  c.rate);
    const Stereo out = run(*f, ramp(size_t(c.rate)));
    const auto [lo, hi] = range_of(delays_of(out, 2000, false).l, 2000);
    EXPECT_NEAR(lo, c.lo_samples, 0.01) << c.rate;
    EXPECT_NEAR(hi, 0.1 * c.rate / 1000.0, 0.01) << c.rate;
    auto m = make(params({{"delay_ms", 0.1}, {"depth", 1.0}, {"rate_hz", 5.0}}), c.rate);
    EXPECT_NEAR(meter_range(*m, size_t(c.rate / 5.0f)).first, c.lo_samples * 1000.0 / c.rate, 1e-5) << c.rate;
  }
}

TEST(ModfxFlanger, ThroughZeroSweepsOnBothSidesOfTheDryPath) {
  // delay_ms 5 at depth 1: the wet runs from 5 ms before to 5 ms after the 10 ms dry path.
  auto f = make(params({{"through_zero", 1.0}, {"delay_ms", 5.0}, {"depth", 1.0}, {"rate_hz", 2.0},
                        {"feedback", 0.0}, {"mix", 1.0}}));
  const Stereo out = run(*f, ramp(48000));
  const auto [lo, hi] = range_of(delays_of(out, 2000, true).l, 2000);
  EXPECT_NEAR(lo, 480.0 - 240.0, 0.05);
  EXPECT_NEAR(hi, 480.0 + 240.0, 0.05);
  auto m = make(params({{"through_zero", 1.0}, {"delay_ms", 5.0}, {"depth", 1.0}, {"rate_hz", 2.0}}));
  const auto [mlo, mhi] = meter_range(*m, 24000);
  EXPECT_NEAR(mlo, -5.0f, 1e-3f);
  EXPECT_NEAR(mhi, 5.0f, 1e-3f);
}

TEST(ModfxFlanger, SpreadRunsTheRightSweepAhead) {
  // At 1 Hz the right channel's delay now is the left's `spread` / 360 of a second later; at 180
  // degrees the two sit at opposite ends, their delays summing to twice the middle of the sweep
  // (10 ms x (1 - 0.9 / 2) each).
  for (double spread : {0.0, 90.0, 180.0}) {
    auto f = make(params({{"spread", spread}, {"delay_ms", 10.0}, {"depth", 0.9}, {"rate_hz", 1.0},
                          {"feedback", 0.0}, {"mix", 1.0}}));
    const Stereo out = run(*f, ramp(96000));
    const Delays d = delays_of(out, 2000, false);
    const size_t ahead = size_t(spread / 360.0 * 48000.0);
    double worst = 0.0;
    for (size_t i = 2000; i + ahead < 96000; ++i) worst = std::max(worst, std::fabs(d.r[i] - d.l[i + ahead]));
    EXPECT_LT(worst, 0.05) << spread;
    if (spread == 180.0) {
      for (size_t i = 2000; i < 96000; i += 997) EXPECT_NEAR(d.l[i] + d.r[i], 48.0 * 10.0 * (2.0 - 0.9), 0.05) << i;
    }
  }
}

TEST(ModfxFlanger, AHeldDelayOfTwoMillisecondsNullsTwoHundredFiftyHertz) {
  const struct {
    double hz, db, tolerance;
  } cases[] = {{250.0, -40.0, 0.0}, {500.0, 0.0, 0.1}};
  for (const auto& c : cases) {
    auto f = make(params({{"depth", 0.0}, {"delay_ms", 2.0}, {"feedback", 0.0}, {"mix", 0.5}}));
    const auto x = ts::sine(c.hz, kRate, 24000, 0.5);
    const Stereo out = run(*f, {x, x});
    const double db = ts::to_db(ts::rms(out.l, 4800) / ts::rms(x, 4800));
    if (c.tolerance > 0.0)
      EXPECT_NEAR(db, c.db, c.tolerance) << c.hz;
    else
      EXPECT_LT(db, c.db) << c.hz;
    EXPECT_FLOAT_EQ(f->tap()->load(2), 2.0f);
  }
}

TEST(ModfxFlanger, FeedbackCombsFromTheRawWetRead) {
  // depth 0 holds the delay at 96 samples; the wet read, stored, feeds the line's next sample, so
  // the loop is 97 samples long and the mix sits outside it:
  // H = (1 - mix) + mix e^(-jw96) / (1 - feedback e^(-jw97)).
  // Negative feedback is hollow: it lifts the odd multiples of 48000 / 194 Hz and dips the
  // multiples of 48000 / 97 Hz; positive feedback does the opposite.
  const double loop = 97.0;
  const struct {
    double feedback, hz;
  } cases[] = {{-0.95, 48000.0 / (2.0 * loop)}, {-0.95, 48000.0 / loop}, {-0.95, 1000.0},
               {0.95, 48000.0 / loop},         {0.95, 48000.0 / (2.0 * loop)}};
  for (const auto& c : cases) {
    auto f = make(params({{"depth", 0.0}, {"delay_ms", 2.0}, {"feedback", c.feedback}, {"mix", 0.5}}));
    const auto x = ts::sine(c.hz, kRate, 48000, 0.01);
    const Stereo out = run(*f, {x, x});
    const double w = 2.0 * M_PI * c.hz / 48000.0;
    const std::complex<double> h =
        0.5 + 0.5 * std::polar(1.0, -w * 96.0) / (1.0 - c.feedback * std::polar(1.0, -w * loop));
    const double db = ts::to_db(ts::rms(out.l, 36000) / ts::rms(x, 36000));
    EXPECT_NEAR(db, ts::to_db(std::abs(h)), 0.25) << c.feedback << " " << c.hz;
  }
}

TEST(ModfxFlanger, ThroughZeroCancelsWhereTheSweepCrossesTheDryPath) {
  // Depth 0 in through-zero mode holds the wet on the dry path: everything cancels, with the
  // feedback too (both paths read the same line).
  auto held = make(params({{"through_zero", 1.0}, {"depth", 0.0}, {"feedback", 0.9}, {"mix", 0.5}}));
  const Stereo out = run(*held, noise(9600));
  EXPECT_EQ(ts::peak(out.l, 0), 0.0);
  EXPECT_EQ(ts::peak(out.r, 0), 0.0);

  // Swept at 0.1 Hz by +-5 ms: a 100 Hz sine vanishes around the crossing a quarter cycle in
  // (2.5 s) and comes back whole half a cycle later, where the wet is half a period late.
  auto f = make(params({{"through_zero", 1.0}, {"delay_ms", 5.0}, {"depth", 1.0}, {"rate_hz", 0.1},
                        {"feedback", 0.0}, {"mix", 0.5}}));
  const auto x = ts::sine(100.0, kRate, 250000, 0.5);
  const Stereo swept = run(*f, {x, x});
  EXPECT_LT(ts::to_db(ts::peak(swept.l, 120000 - 240, 120000 + 240) / 0.5), -40.0);
  EXPECT_GT(ts::to_db(ts::peak(swept.l, 240000 - 2400, 240000 + 2400) / 0.5), -0.5);
}

TEST(ModfxFlanger, TurningThroughZeroOnGlidesOver25Ms) {
  // Held at 2 ms with the switch off, then on: the delay relative to the dry path glides from
  // 2 ms to 0 and the wet's polarity from + to -, both with the 25 ms smoother, without a step.
  auto f = make(params({{"depth", 0.0}, {"delay_ms", 2.0}, {"feedback", 0.0}, {"mix", 1.0}}));
  Stereo dc{std::vector<float>(4800, 0.5f), std::vector<float>(4800, 0.5f)};
  run(*f, dc);
  EXPECT_EQ(f->latency(), 0u);
  f->set_params(defaults_with("flanger", params({{"through_zero", 1.0}, {"depth", 0.0}, {"delay_ms", 2.0},
                                                 {"feedback", 0.0}, {"mix", 1.0}})));
  EXPECT_EQ(f->latency(), 480u);
  const Stereo first = run(*f, {std::vector<float>(1200, 0.5f), std::vector<float>(1200, 0.5f)}, 1200);
  const double e = std::exp(-1.0);
  EXPECT_NEAR(f->tap()->load(2), 2.0 * e, 1e-3);
  EXPECT_NEAR(first.l.back(), 0.5 * (1.0 - 2.0 * (1.0 - e)), 1e-3);
  double step = 0.0;
  for (size_t i = 1; i < first.size(); ++i) step = std::max(step, double(std::fabs(first.l[i] - first.l[i - 1])));
  EXPECT_LT(step, 1e-3);
  const Stereo later = run(*f, {std::vector<float>(24000, 0.5f), std::vector<float>(24000, 0.5f)});
  EXPECT_EQ(later.l.back(), -0.5f);
  EXPECT_EQ(f->tap()->load(2), 0.0f);
}

TEST(ModfxFlanger, MixZeroReturnsTheInputDelayedOnlyInThroughZeroMode) {
  const Stereo in = noise(20000);
  auto plain = make(params({{"mix", 0.0}, {"feedback", 0.95}, {"depth", 1.0}}));
  const Stereo out = run(*plain, in);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);

  // The dry path of through-zero mode is a fixed tap of the line, so it carries the feedback:
  // without feedback it is the input, 10 ms late.
  for (const auto& [rate, lat] : {std::pair{48000.0f, size_t(480)}, std::pair{44100.0f, size_t(441)}}) {
    auto tz = make(params({{"mix", 0.0}, {"feedback", 0.0}, {"depth", 1.0}, {"through_zero", 1.0}}), rate);
    const Stereo late = run(*tz, in, 333);
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_EQ(late.l[i], i < lat ? 0.0f : in.l[i - lat]) << rate << " " << i;
      ASSERT_EQ(late.r[i], i < lat ? 0.0f : in.r[i - lat]) << rate << " " << i;
    }
  }

  // Switched on while running: once z has settled (well within 15000 samples, 12.5 time
  // constants) the input comes back exactly 480 samples late.
  auto later = make(params({{"mix", 0.0}, {"feedback", 0.0}}));
  run(*later, noise(4800));
  later->set_params(defaults_with("flanger", params({{"mix", 0.0}, {"feedback", 0.0}, {"through_zero", 1.0}})));
  const Stereo settled = run(*later, in);
  for (size_t i = 15000; i < in.size(); ++i) ASSERT_EQ(settled.l[i], in.l[i - 480]) << i;
}

TEST(ModfxFlanger, BeforePrepareTheBuffersPassUnchanged) {
  Flanger f;
  f.set_params(defaults_with("flanger", params({{"through_zero", 1.0}, {"mix", 1.0}})));
  Stereo in = noise(1000);
  const Stereo out = run(f, in);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(ModfxFlanger, LockedToTheSongTheSweepFollowsTheTempo) {
  // sync 1: one sweep per beat; at the start of every beat the delay is longest (delay_ms),
  // half a beat later shortest (delay_ms x (1 - depth)).
  const struct {
    double tempo;
    size_t beat;
  } cases[] = {{120.0, 24000}, {90.0, 32000}};
  for (const auto& c : cases) {
    auto f = make(params({{"sync", 1.0}, {"delay_ms", 4.0}, {"depth", 0.5}, {"feedback", 0.0}, {"mix", 1.0}}));
    const Stereo out = run_song(*f, ramp(4 * c.beat), c.tempo);
    const Delays d = delays_of(out, 2000, false);
    for (size_t b = 1; b < 4; ++b) {
      EXPECT_NEAR(d.l[b * c.beat], 4.0 * 48.0, 0.05) << c.tempo << " " << b;
      EXPECT_NEAR(d.l[b * c.beat + c.beat / 2], 2.0 * 48.0, 0.05) << c.tempo << " " << b;
    }
    EXPECT_NEAR(f->tap()->load(1), float(c.tempo / 60.0), 1e-5f) << c.tempo;
  }
}

TEST(ModfxFlanger, SilenceAfterABurstEndsInExactZeros) {
  for (double tz : {0.0, 1.0}) {
    auto f = make(params({{"feedback", 0.95}, {"through_zero", tz}, {"spread", 90.0}, {"mix", 1.0}}));
    run(*f, noise(48000));
    const Stereo tail = run(*f, {std::vector<float>(48000 * 10, 0.0f), std::vector<float>(48000 * 10, 0.0f)}, 1024);
    EXPECT_TRUE(ts::all_clean(tail.l));
    EXPECT_TRUE(ts::all_clean(tail.r));
    EXPECT_EQ(ts::peak(tail.l, tail.size() - 48000), 0.0) << tz;
    EXPECT_EQ(ts::peak(tail.r, tail.size() - 48000), 0.0) << tz;
  }
}

TEST(ModfxFlanger, ResetGivesTheSameOutputAgain) {
  const ParamMap m = params({{"feedback", -0.8}, {"spread", 45.0}, {"rate_hz", 3.0}, {"through_zero", 1.0}});
  auto f = make(m);
  const Stereo in = noise(12000);
  run(*f, noise(30000));
  f->reset();
  const Stereo first = run(*f, in);
  run(*f, noise(20000));
  f->reset();
  const Stereo second = run(*f, in);
  EXPECT_EQ(first.l, second.l);
  EXPECT_EQ(first.r, second.r);
  EXPECT_EQ(first.l, run(*make(m), in).l);
}

TEST(ModfxFlanger, ProcessAndSetParamsAllocateNothing) {
  auto f = make(params({}));
  const ParamMap next = defaults_with("flanger", params({{"through_zero", 1.0}, {"sync", 1.0}}));
  Stereo in = noise(4096);
  ts::AllocCounter count;
  f->set_params(next);
  ts::process_blocks(*f, in.l.data(), in.r.data(), in.size(), 512);
  f->set_params({});
  ts::process_blocks(*f, in.l.data(), in.r.data(), in.size(), 512);
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
