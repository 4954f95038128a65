/*
 * Checks the phaser device from the outside: its registry row, sweep range, notch, stage
 * crossfade, song lock, tail, reset and allocations. `make` sets the parameters before it prepares
 * the device, `run` sends a signal through it in blocks, and `meter` reads values the device
 * publishes while processing. The strictest test feeds one input to both the device and
 * `Reference`, a plain per-sample model, and limits their largest difference. `Reference` takes
 * its smoothing and cycle phase from the library's own ParamSmoother and Clock, so both sides need
 * the same parameter maps, block sizes and song positions.
 */
#include "engine/dsp/modfx/phaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/modfx/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::modfx::Phaser;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;

constexpr float kRate = 48000.0f;

// The map goes in before prepare, so processing starts from settled values instead of gliding from
// defaults. `Reference::prepare` snaps its smoothers in the same way, which lets the null test
// compare from frame 0.
std::unique_ptr<Phaser> make(const ParamMap& overrides) {
  auto p = std::make_unique<Phaser>();
  p->set_params(defaults_with("phaser", overrides));
  p->prepare(512, kRate);
  return p;
}

// The tap stores floats as raw words, so the bits are reinterpreted, not converted. Word 2 is the
// left channel's sweep frequency in Hz.
float meter(const Phaser& p, int word) { return std::bit_cast<float>(p.tap()->meters[word].load()); }

// Processing is in place. `in` is a copy, so the caller's signal stays intact for comparison with
// the returned output.
Stereo run(Phaser& p, Stereo in, uint32_t block = 256) {
  testing_support::process_blocks(p, in.l.data(), in.r.data(), in.size(), block);
  return in;
}

Stereo noise(size_t n) { return {testing_support::noise(n, 21, 0.4), testing_support::noise(n, 22, 0.4)}; }

// The phaser evaluated per sample: every stage of both channels, sin, exp2 and tan per sample and
// channel. The device must null
// against it below -120 dBFS.
class Reference {
 public:
  // The order matters: `set` fills the targets, the smoothers then jump to them, and last the fade
  // is cleared. Without that last step a first map with 12 stages would start a crossfade from the
  // initial 6.
  void prepare(const ParamMap& m) {
    const float c = dsp::ParamSmoother::coefficient_for(0.02f, kRate);
    for (dsp::ParamSmoother* s : {&depth_, &fb_, &center_, &spread_, &mix_}) s->coefficient = c;
    set(m);
    for (dsp::ParamSmoother* s : {&depth_, &fb_, &center_, &spread_, &mix_}) s->value = s->target;
    fade_ = 0.0f;
  }
  // A new stage count restarts the fade at 1, from the count last set. Setting the same count
  // again leaves a running fade alone. Rate and sync take effect at once, while the other values
  // glide through their smoothers.
  void set(const ParamMap& m) {
    const float st = std::round(float(m.at("stages")));
    const int n = std::clamp(int(st), 2, 12);
    if (n != stages_) {
      prev_ = stages_;
      stages_ = n;
      fade_ = 1.0f;
    }
    rate_ = float(m.at("rate_hz"));
    sync_ = float(m.at("sync"));
    depth_.set_target(float(m.at("depth")));
    fb_.set_target(float(m.at("feedback")));
    center_.set_target(float(m.at("center_hz")));
    // Degrees become a fraction of a cycle: 180 gives 0.5, which is added to the right channel's
    // phase.
    spread_.set_target(float(m.at("spread")) / 360.0f);
    mix_.set_target(float(m.at("mix")));
  }
  void process(float* left, float* right, uint32_t frames, const dsp::ProcessCtx& ctx) {
    constexpr float kPi = 3.14159265f, kTwoPi = 6.2831855f;
    const dsp::modfx::ClockBlock cb = clock_.block(ctx, frames, kRate, rate_, sync_);
    // The fade lasts 10 ms: 480 steps at 48 kHz.
    const float fade_step = 1.0f / (0.01f * kRate);
    const int n = stages_ - 1, np = prev_ - 1;
    float* io[2] = {left, right};
    for (uint32_t i = 0; i < frames; ++i) {
      const float depth = depth_.step(), fb = fb_.step(), center = center_.step(), spread = spread_.step(),
                  mix = mix_.step();
      // The fade is read before it is lowered, so the first sample after a change is still
      // entirely the old tap.
      const float c = fade_;
      fade_ = std::max(fade_ - fade_step, 0.0f);
      // The position is summed in double and narrowed afterwards, so the phase does not collect
      // float error across a long block.
      const float phi = float(cb.start + double(i) * cb.inc);
      for (int k = 0; k < 2; ++k) {
        const float ph = phi + float(k) * spread;
        // Taking off a quarter turn puts the sine at -1 for phase 0, so a cycle begins at its
        // lowest frequency.
        const float lfo = std::sin(kTwoPi * (ph - std::floor(ph)) - 0.5f * kPi);
        // Full depth moves the centre by 2.5 octaves: 800 Hz falls to 800 / 2^2.5, about 141.4 Hz,
        // and rises to about 4525 Hz. The clamp also keeps the tangent below its pole at half the
        // sample rate.
        const float f = std::clamp(center * std::exp2(lfo * depth * 2.5f), 20.0f, 0.45f * kRate);
        const float t = std::tan(kPi * f / kRate);
        // Coefficient of a first-order allpass that turns the phase by 90 degrees at `f`. For 800
        // Hz at 48 kHz, t is about 0.0524 and a about -0.900.
        const float a = (t - 1.0f) / (t + 1.0f);
        const float in = io[k][i];
        float x = in + memory_[k] * fb;
        float taps[12];
        // All twelve stages run whatever the stage count, so a switch to more stages picks up a
        // tap whose state is already warm.
        for (int s = 0; s < 12; ++s) {
          const float y = a * x + gx_[k][s] - a * gy_[k][s];
          // States below 1e-20 become exact zeros, so a decaying tail ends instead of lingering in
          // subnormal numbers.
          gx_[k][s] = std::fabs(x) < 1e-20f ? 0.0f : x;
          gy_[k][s] = std::fabs(y) < 1e-20f ? 0.0f : y;
          taps[s] = y;
          x = y;
        }
        // At c = 1 only the old tap sounds, at c = 0 only the new one. The feedback takes this
        // blended value, so it has no jump at a stage change either.
        const float out = taps[n] * (1.0f - c) + taps[np] * c;
        memory_[k] = std::fabs(out) < 1e-20f ? 0.0f : out;
        io[k][i] = in * (1.0f - mix) + mix * out;
      }
    }
  }

 private:
  dsp::ParamSmoother depth_, fb_, center_, spread_, mix_;
  // Previous input and previous output of each stage, per channel, and the last wet sample that
  // the feedback returns one sample later.
  float gx_[2][12] = {}, gy_[2][12] = {}, memory_[2] = {};
  // Both counts start equal, so the two tap indices are valid and identical until `set` brings
  // another count.
  int stages_ = 6, prev_ = 6;
  float fade_ = 0.0f, rate_ = 0.4f, sync_ = 0.0f;
  dsp::modfx::Clock clock_;
};

// Runs the device and the reference through `in` in blocks of `block`, applying `later` to both
// at frame `at`; answers the largest difference from frame `from` on.
double null_against_reference(const ParamMap& first, const ParamMap& later, size_t at, const Stereo& in,
                              uint32_t block, size_t from = 0) {
  auto p = make(first);
  Reference ref;
  ref.prepare(defaults_with("phaser", first));
  Stereo a = in, b = in;
  double worst = 0.0;
  for (size_t i = 0; i < in.size(); i += block) {
    // The change lands between blocks, when a block starts exactly at frame `at`: in blocks of
    // 100, frame 12000 opens the 121st block.
    if (i == at) {
      p->set_params(defaults_with("phaser", later));
      ref.set(defaults_with("phaser", later));
    }
    const uint32_t m = uint32_t(std::min<size_t>(block, in.size() - i));
    dsp::ProcessCtx ctx;
    // Both sides get the same song position, so their clocks see the same context.
    ctx.position = i;
    p->process(a.l.data() + i, a.r.data() + i, m, ctx);
    ref.process(b.l.data() + i, b.r.data() + i, m, ctx);
  }
  for (size_t i = from; i < in.size(); ++i)
    worst = std::max({worst, double(std::fabs(a.l[i] - b.l[i])), double(std::fabs(a.r[i] - b.r[i]))});
  return worst;
}

// The lowest and highest left sweep frequency over `frames`, one-sample blocks.
std::pair<float, float> sweep_range(Phaser& p, size_t frames) {
  // The start values lie outside the sweep's range, so the first reading replaces both.
  float lo = 1e9f, hi = 0.0f;
  float l = 0.0f, r = 0.0f;
  for (size_t i = 0; i < frames; ++i) {
    p.process(&l, &r, 1, dsp::ProcessCtx{});
    lo = std::min(lo, meter(p, 2));
    hi = std::max(hi, meter(p, 2));
  }
  return {lo, hi};
}

// The row is compared by address, so the registry has to hand out the device's own description,
// not a copy. The parameter order is fixed as well, and the size is asserted first so that the
// loop cannot index past the end.
TEST(ModfxPhaser, IsThePhaserRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("phaser");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &dsp::modfx::phaser_device());
  EXPECT_EQ(info->name, "Phaser");
  const char* names[] = {"stages", "rate_hz", "sync", "depth", "feedback", "center_hz", "spread", "mix"};
  ASSERT_EQ(info->params.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Phsr");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_EQ(dsp::create("phaser")->latency(), 0u);
}

TEST(ModfxPhaser, DepthOneSweepsTwoAndAHalfOctavesEachWay) {
  auto p = make(params({{"depth", 1.0}, {"rate_hz", 2.0}}));
  // 24000 frames at 2 Hz are exactly one cycle, so both turning points are passed.
  const auto [lo, hi] = sweep_range(*p, 24000);
  EXPECT_NEAR(lo, 800.0 / std::pow(2.0, 2.5), 0.2);
  EXPECT_NEAR(hi, 800.0 * std::pow(2.0, 2.5), 0.5);
  auto still = make(params({{"depth", 0.0}, {"rate_hz", 2.0}}));
  const auto [slo, shi] = sweep_range(*still, 24000);
  EXPECT_FLOAT_EQ(slo, 800.0f);
  EXPECT_FLOAT_EQ(shi, 800.0f);
}

// A centre of 100 Hz would dip to about 17.7 Hz and has to stop at 20. A centre of 4000 Hz would
// climb to about 22.6 kHz and at a rate of 8 kHz has to stop at 0.45 x 8000 = 3600 Hz.
TEST(ModfxPhaser, TheSweepStaysWithin20HzAnd045TimesTheRate) {
  for (float rate : {8000.0f, 48000.0f}) {
    for (double center : {100.0, 4000.0}) {
      Phaser p;
      p.set_params(defaults_with("phaser", params({{"depth", 1.0}, {"rate_hz", 10.0}, {"center_hz", center}})));
      p.prepare(512, rate);
      float lo = 1e9f, hi = 0.0f, l = 0.0f, r = 0.0f;
      // A tenth of a second, one whole cycle at 10 Hz. One-sample blocks let the meter be read at
      // every frame.
      for (int i = 0; i < int(rate / 10.0f); ++i) {
        p.process(&l, &r, 1, dsp::ProcessCtx{});
        lo = std::min(lo, meter(p, 2));
        hi = std::max(hi, meter(p, 2));
      }
      EXPECT_GE(lo, 20.0f) << rate << " " << center;
      EXPECT_LE(hi, 0.45f * rate) << rate << " " << center;
      if (center == 100.0) {
        EXPECT_FLOAT_EQ(lo, 20.0f);
      }
      if (center == 4000.0 && rate == 8000.0f) {
        EXPECT_FLOAT_EQ(hi, 3600.0f);
      }
    }
  }
}

TEST(ModfxPhaser, SpreadZeroIsMonoAnd180Opposite) {
  const auto mono = noise(8192);
  auto same = make(params({{"spread", 0.0}, {"depth", 1.0}}));
  const Stereo out = run(*same, {mono.l, mono.l});
  EXPECT_EQ(out.l, out.r);

  // At 1 Hz and 180 degrees the right channel sounds half a second after the left what the left
  // sounds now: a 1 kHz sine's level through the notches over a window on one side matches the
  // other side's level half a second later, and differs from the same side's.
  auto opp = make(params({{"spread", 180.0}, {"depth", 1.0}, {"rate_hz", 1.0}, {"feedback", 0.0}}));
  std::vector<float> l = testing_support::sine(1000, kRate, 48000, 0.5), r = l;
  testing_support::process_blocks(*opp, l.data(), r.data(), 48000, 256);
  // The two windows lie 24000 frames apart, half of the 1 Hz cycle and 500 whole periods of the 1
  // kHz sine, so only the sweep differs between them.
  const double l1 = testing_support::rms(l, 2000, 10000), r1 = testing_support::rms(r, 2000, 10000);
  const double l3 = testing_support::rms(l, 26000, 34000), r3 = testing_support::rms(r, 26000, 34000);
  EXPECT_NEAR(l1, r3, 0.02 * l1);
  EXPECT_NEAR(r1, l3, 0.02 * r1);
  EXPECT_GT(std::fabs(testing_support::to_db(l1 / r1)), 1.0);
}

// Equality is exact: the dry factor is 1 and the wet part is multiplied by 0, so no rounding may
// touch the input, even with strong feedback running.
TEST(ModfxPhaser, MixZeroReturnsTheInputUnchanged) {
  auto p = make(params({{"mix", 0.0}, {"feedback", 0.9}, {"depth", 1.0}}));
  const Stereo in = noise(20000);
  const Stereo out = run(*p, in);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  EXPECT_GT(meter(*p, 2), 20.0f);  // the stages kept running
}

// Halves round away from zero, so 2.5 gives 3, and clamping follows: 1 and -3 give 2, 40 gives 12.
// The count can be read before prepare.
TEST(ModfxPhaser, StagesRoundAndClampTo2To12) {
  const struct {
    double value;
    int stages;
  } cases[] = {{2.4, 2}, {11.6, 12}, {1.0, 2}, {2.5, 3}, {-3.0, 2}, {40.0, 12}, {6.0, 6}};
  for (const auto& c : cases) {
    Phaser p;
    p.set_params(defaults_with("phaser", params({{"stages", c.value}})));
    EXPECT_EQ(p.stages(), c.stages) << c.value;
  }
}

TEST(ModfxPhaser, NullsAgainstThePerSampleEvaluation) {
  const Stereo in = noise(48000);
  struct Case {
    const char* name;
    ParamMap first, later;
    uint32_t block;
    // Upper limit for the largest sample difference: -120 dB is 1e-6 of full scale, -108 dB about
    // 4e-6.
    double db;
  };
  // At feedback 0.9 through twelve stages one float step of a coefficient rings up to about
  // -113 dBFS: the per-sample evaluation's own rounding (its library sinf and tanf are a step off
  // the correctly rounded curves in about 1 % of arguments, and those curves null only to -113
  // dBFS there), so that corner nulls to -108 dBFS.
  const Case cases[] = {
      {"defaults", params({}), params({}), 1024, -120.0},
      {"12 stages, deep, fast", params({{"stages", 12}, {"depth", 1.0}, {"rate_hz", 7.0}, {"feedback", 0.5}}),
       params({{"stages", 12}, {"depth", 1.0}, {"rate_hz", 7.0}, {"feedback", 0.5}}), 333, -120.0},
      {"12 stages, deep, fast, ringing", params({{"stages", 12}, {"depth", 1.0}, {"rate_hz", 7.0}, {"feedback", 0.9}}),
       params({{"stages", 12}, {"depth", 1.0}, {"rate_hz", 7.0}, {"feedback", 0.9}}), 333, -108.0},
      {"gliding centre, depth, spread and mix",
       params({{"center_hz", 200.0}, {"depth", 0.2}, {"spread", 0.0}, {"mix", 0.2}, {"feedback", -0.8}}),
       params({{"center_hz", 3500.0}, {"depth", 0.9}, {"spread", 180.0}, {"mix", 1.0}, {"feedback", -0.8}}), 256,
       -120.0},
      {"fewer stages, crossfaded", params({{"stages", 12}}), params({{"stages", 3}}), 100, -120.0},
      {"two stages, one-sample blocks", params({{"stages", 2}, {"rate_hz", 10.0}}),
       params({{"stages", 2}, {"rate_hz", 10.0}}), 1, -120.0},
  };
  for (const Case& c : cases) {
    const double worst = null_against_reference(c.first, c.later, 12000, in, c.block);
    // The added 1e-30 keeps the logarithm finite when both outputs are identical; that case reads
    // -600 dB.
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), c.db) << c.name;
  }
  // More stages come in from a chain that kept running unheard: the crossfade into them nulls
  // against the reference from its first sample, at any block size.
  for (const uint32_t block : {512u, 100u})
    for (const double from : {2.0, 4.0, 6.0}) {
      const double worst = null_against_reference(params({{"stages", from}}), params({{"stages", 12}}), 12000, in, block);
      EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << from << " stages, blocks of " << block;
    }
}

// Each stage turns the phase by 90 degrees at the centre, so two invert an 800 Hz tone and an
// equal mix cancels it. At 400 Hz a stage turns about 53 degrees, two turn 106, and the sum keeps
// cos 53 = 0.6 of the level, or -4.4 dB.
TEST(ModfxPhaser, TwoStagesAtHalfMixNullTheCentre) {
  const struct {
    double hz, db, tolerance;
  } cases[] = {{400.0, -4.4, 0.1}, {800.0, -60.0, 0.0}};
  for (const auto& c : cases) {
    auto p = make(params({{"stages", 2}, {"depth", 0.0}, {"feedback", 0.0}, {"mix", 0.5}}));
    const auto x = testing_support::sine(c.hz, kRate, 48000, 0.5);
    const Stereo out = run(*p, {x, x});
    const double db = testing_support::to_db(testing_support::rms(out.l, 24000) / testing_support::rms(x, 24000));
    // A tolerance of 0 marks the row whose `db` is an upper limit, not a value to hit.
    if (c.tolerance > 0.0)
      EXPECT_NEAR(db, c.db, c.tolerance) << c.hz;
    else
      EXPECT_LT(db, c.db) << c.hz;
  }
}

TEST(ModfxPhaser, StageChangesCrossfadeOver10Ms) {
  auto p = make(params({{"stages", 2}, {"depth", 0.0}, {"feedback", 0.0}, {"mix", 1.0}}));
  const auto x = testing_support::sine(300.0, kRate, 9600, 0.5);
  Stereo in{x, x};
  // 9600 samples hold 60 whole periods of 300 Hz, so the second run continues the sine without a
  // jump of its own.
  run(*p, in);
  p->set_params(defaults_with("phaser", params({{"stages", 12}, {"depth", 0.0}, {"feedback", 0.0}, {"mix", 1.0}})));
  Stereo out = run(*p, in, 64);
  // No step: neighbouring samples of the output stay as close as a 300 Hz sine's.
  double step = 0.0;
  // 960 samples are 20 ms, twice the length of the crossfade. The stages alone keep the sine's
  // level, so its steepest step, about 0.0196, plus 5 % is the limit.
  for (size_t i = 1; i < 960; ++i) step = std::max(step, double(std::fabs(out.l[i] - out.l[i - 1])));
  EXPECT_LT(step, 0.5 * 2.0 * 3.1416 * 300.0 / 48000.0 * 1.05);
}

TEST(ModfxPhaser, LockedToABarItsLowestPointIsEveryBarStart) {
  auto p = make(params({{"sync", 4.0}, {"depth", 1.0}}));
  const uint64_t bar = 96000;  // 4 beats at 120 BPM
  float l = 0.0f, r = 0.0f;
  std::vector<float> bl(1000), br(1000);
  uint64_t pos = 0;
  float lowest = 1e9f;
  while (pos < 3 * bar + 1) {
    dsp::ProcessCtx ctx;
    ctx.tempo = 120.0;
    ctx.playing = true;
    ctx.position = pos;
    // A bar's first frame gets a block of its own, so the meter shows that very frame.
    if (pos % bar == 0) {
      p->process(&l, &r, 1, ctx);
      EXPECT_NEAR(meter(*p, 2), 800.0 / std::pow(2.0, 2.5), 0.05) << pos;
      // One cycle in a bar of 2 s is 0.5 Hz.
      EXPECT_NEAR(meter(*p, 1), 0.5f, 1e-6f);
      pos += 1;
    } else {
      // The block is cut at the bar line, so the next one starts on it: after the single frame
      // come 95 blocks of 1000 and one of 999.
      const uint32_t n = uint32_t(std::min<uint64_t>(1000, bar - pos % bar));
      p->process(bl.data(), br.data(), n, ctx);
      lowest = std::min(lowest, meter(*p, 2));
      pos += n;
    }
  }
  EXPECT_GE(lowest, 141.4f);
}

TEST(ModfxPhaser, SilenceAfterABurstEndsInExactZeros) {
  auto p = make(params({{"feedback", 0.9}, {"stages", 12}, {"mix", 1.0}}));
  run(*p, noise(48000));
  // Ten seconds let feedback of 0.9 through twelve stages die away. Only the last 1024 samples
  // have to be exactly zero.
  Stereo tail = run(*p, {std::vector<float>(48000 * 10, 0.0f), std::vector<float>(48000 * 10, 0.0f)}, 1024);
  EXPECT_TRUE(testing_support::all_clean(tail.l));
  EXPECT_TRUE(testing_support::all_clean(tail.r));
  EXPECT_EQ(testing_support::peak(tail.l, tail.size() - 1024), 0.0);
  EXPECT_EQ(testing_support::peak(tail.r, tail.size() - 1024), 0.0);
}

TEST(ModfxPhaser, ResetGivesTheSameOutputAgain) {
  auto p = make(params({{"feedback", -0.7}, {"spread", 45.0}, {"rate_hz", 3.0}}));
  const Stereo in = noise(12000);
  run(*p, noise(30000));
  // The new stage count leaves a crossfade pending before the first reset but not before the
  // second. Equal outputs therefore need reset to settle parameter changes as well as clear the
  // filter state.
  p->set_params(defaults_with("phaser", params({{"feedback", -0.7}, {"spread", 45.0}, {"rate_hz", 3.0}, {"stages", 4}})));
  p->reset();
  const Stereo first = run(*p, in);
  run(*p, noise(20000));
  p->reset();
  const Stereo second = run(*p, in);
  EXPECT_EQ(first.l, second.l);
  EXPECT_EQ(first.r, second.r);
}

TEST(ModfxPhaser, ProcessAndSetParamsAllocateNothing) {
  auto p = make(params({}));
  const ParamMap next = defaults_with("phaser", params({{"stages", 12}, {"sync", 1.0}}));
  Stereo in = noise(4096);
  // Counting starts here, after the map and the noise are built, since making those allocates.
  testing_support::AllocCounter count;
  p->set_params(next);
  testing_support::process_blocks(*p, in.l.data(), in.r.data(), in.size(), 512);
  // An empty map holds none of the keys, so this takes set_params through its path for missing
  // parameters.
  p->set_params({});
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
