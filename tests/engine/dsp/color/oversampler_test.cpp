/*
 * Checks the oversampler that devices put around a non-linear stage. For each input sample the
 * caller runs j from 0 up to the factor, passing up's result through its stage into down, and
 * keeps the output of step 0. Each direction is a chain of six biquads with memory, so tests look
 * at the states as well as the samples. The early tests pin the design, the memory rules and the
 * exact arithmetic of these per-sample calls, which then serve as the reference for the block,
 * pair and pipelined forms. Short tests of the parameter smoother and the colour factory stand in
 * between.
 */
#include "engine/dsp/color/oversampler.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/common/param_smoother.h"
#include "tests/support/signals.h"

namespace {

using dsp::Biquad;
using dsp::color::Oversampler;

// Magnitude of the component at `freq` in x (rate `rate`), as the amplitude of a sine.
double amplitude_at(const std::vector<double>& x, double freq, double rate) {
  std::complex<double> acc = 0.0;
  // No window is applied, so a tone reads true only over a whole number of its cycles; otherwise
  // other tones leak into the sum.
  for (size_t i = 0; i < x.size(); ++i) acc += x[i] * std::polar(1.0, -2.0 * M_PI * freq * double(i) / rate);
  return 2.0 * std::abs(acc) / double(x.size());
}

TEST(Oversampler, FactorIsClampedAndBelowTwoPassesThrough) {
  Oversampler os;
  EXPECT_EQ(os.factor(), 0u);
  EXPECT_EQ(os.up(0, 0.25f), 0.25f);
  os.set(0, 48000.0f);
  EXPECT_EQ(os.factor(), 1u);
  // 1e-30 shows that the pass-through is exact: the 1e-20 that the filtered path adds to its input
  // would swamp it.
  for (float x : {0.5f, -0.75f, 1e-30f, 3.0f}) {
    EXPECT_EQ(os.up(0, x), x);
    EXPECT_EQ(os.down(x), x);
  }
  os.set(9, 48000.0f);
  EXPECT_EQ(os.factor(), 4u);
}

TEST(Oversampler, SectionsAreButterworthLowPassesAtTheCutOffForTheDesignRate) {
  struct Case {
    float rate, cutoff;
  };
  // The cut-off is 0.45 of the base rate, held to 22000 Hz: 44100 * 0.45 = 19845, while 96000 *
  // 0.45 = 43200 is cut back.
  for (const Case c : {Case{44100.0f, 19845.0f}, Case{96000.0f, 22000.0f}}) {
    Oversampler os;
    os.set(2, c.rate);
    // These are the section Qs of a twelfth-order Butterworth low-pass, sharpest first. The order
    // matters, since each is compared with the section at the same place in both chains.
    const float q[] = {3.8306487f, 1.3065629f, 0.8213397f, 0.63023615f, 0.5411961f, 0.5043145f};
    for (int i = 0; i < 6; ++i) {
      Biquad ref;
      // Designed for the raised rate, twice the base rate here, because that is where the sections
      // run.
      ref.set(dsp::FilterKind::LowPass, c.rate * 2.0f, c.cutoff, q[i], 0.0f);
      for (const auto* chain : {&os.up_chain(), &os.down_chain()}) {
        const Biquad& b = (*chain)[size_t(i)];
        EXPECT_EQ(b.b0, ref.b0) << c.rate << " section " << i;
        EXPECT_EQ(b.b1, ref.b1);
        EXPECT_EQ(b.b2, ref.b2);
        EXPECT_EQ(b.a1, ref.a1);
        EXPECT_EQ(b.a2, ref.a2);
      }
    }
  }
}

TEST(Oversampler, RepeatedSetKeepsTheMemoryAndAChangeClearsIt) {
  auto dirty = [](Oversampler& os) {
    for (int i = 0; i < 16; ++i) os.down(os.up(0, 0.7f));
  };
  Oversampler os;
  os.set(2, 48000.0f);
  dirty(os);
  const float s1 = os.up_chain()[0].s1, d1 = os.down_chain()[5].s1;
  // Makes the later comparisons with zero meaningful: the memory really was in use.
  ASSERT_NE(s1, 0.0f);
  // Setting the same factor and rate again must not disturb a running signal; a change of either
  // one clears both chains.
  os.set(2, 48000.0f);
  EXPECT_EQ(os.up_chain()[0].s1, s1);
  EXPECT_EQ(os.down_chain()[5].s1, d1);
  os.set(4, 48000.0f);
  EXPECT_EQ(os.up_chain()[0].s1, 0.0f);
  dirty(os);
  os.set(4, 44100.0f);
  EXPECT_EQ(os.up_chain()[0].s1, 0.0f);
  EXPECT_EQ(os.down_chain()[5].s2, 0.0f);
  dirty(os);
  os.clear();
  EXPECT_EQ(os.factor(), 4u);
  EXPECT_EQ(os.up_chain()[3].s1, 0.0f);
}

TEST(Oversampler, UpFeedsTheScaledSampleThenTinyConstants) {
  Oversampler os;
  os.set(3, 48000.0f);
  // Takes the chain by value, so running the reference does not advance the oversampler's own
  // states.
  auto through = [](std::array<Biquad, 6> chain, float v) {
    for (Biquad& b : chain) v = b.tick(v);
    return v;
  };
  const auto before = os.up_chain();
  // Step 0 carries the sample and the other steps carry none, which would lower the level by the
  // factor, so the sample is multiplied by it first: 0.5 * 3 = 1.5. The 1e-20 vanishes beside 1.5
  // in a float and matters in the steps where it is the whole input.
  EXPECT_EQ(os.up(0, 0.5f), through(before, 0.5f * 3.0f + 1e-20f));
  Oversampler other;
  other.set(3, 48000.0f);
  EXPECT_EQ(other.up(1, 0.5f), through(before, 1e-20f));
  // The chain as it is before the call: the order in which a call's arguments are evaluated is
  // up to the compiler.
  const auto down_before = other.down_chain();
  EXPECT_EQ(other.down(0.25f), through(down_before, 0.25f + 1e-20f));
}

TEST(Oversampler, KeepsTheLevelOfAKilohertzSine) {
  for (uint32_t factor : {2u, 4u}) {
    Oversampler os;
    os.set(factor, 48000.0f);
    const auto x = testing_support::sine(1000.0, 48000.0, 48000, 0.5);
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      for (uint32_t j = 0; j < factor; ++j) {
        const float w = os.down(os.up(j, x[i]));
        // Every step has to go through down to keep its states right, though just the first result
        // of each group is kept.
        if (j == 0) y[i] = w;
      }
    const double change = testing_support::to_db(testing_support::rms(y, 4800) / testing_support::rms(x, 4800));
    EXPECT_NEAR(change, 0.0, 0.001) << "factor " << factor;
  }
}

TEST(Oversampler, TheUpChainRemovesTheImageOfATenKilohertzSine) {
  struct Case {
    uint32_t factor;
    double min_db;
  };
  for (const Case c : {Case{2, 100.0}, Case{4, 68.0}}) {
    Oversampler os;
    os.set(c.factor, 48000.0f);
    const double rate = 48000.0 * c.factor;
    const auto x = testing_support::sine(10000.0, 48000.0, 9600, 1.0);
    std::vector<double> up;
    for (float v : x)
      for (uint32_t j = 0; j < c.factor; ++j) up.push_back(os.up(j, v));
    // A whole number of cycles of both tones (10 Hz bins), after the sections have settled.
    const size_t n = size_t(rate / 10.0);
    std::vector<double> tail(up.end() - ptrdiff_t(n), up.end());
    // Raising the rate mirrors a 10 kHz tone around 48 kHz, giving an image at 48 - 10 = 38 kHz.
    // In the 0.1 s measured, the tones make 1000 and 3800 whole cycles.
    const double wanted = amplitude_at(tail, 10000.0, rate), image = amplitude_at(tail, 38000.0, rate);
    EXPECT_NEAR(wanted, 1.0, 0.01);
    EXPECT_LT(20.0 * std::log10(image / wanted), -c.min_db) << "factor " << c.factor;
  }
}

TEST(ParamSmoother, TheFirstTargetIsTakenAtOnceAndLaterOnesGlide) {
  dsp::ParamSmoother s;
  EXPECT_FLOAT_EQ(s.coefficient, 0.001f);
  EXPECT_FALSE(s.primed);
  s.set_target(0.8f);
  EXPECT_TRUE(s.primed);
  EXPECT_EQ(s.value, 0.8f);
  s.set_target(0.0f);
  EXPECT_EQ(s.value, 0.8f);
  s.coefficient = 0.5f;
  // Each step covers the coefficient's share of the distance left: from 0.8 toward 0 at 0.5 gives
  // 0.4, then 0.2.
  EXPECT_FLOAT_EQ(s.step(), 0.4f);
  EXPECT_FLOAT_EQ(s.step(), 0.2f);
  // 0.03 s at 48000 Hz is 1440 samples, the time constant in the exponent.
  EXPECT_NEAR(dsp::ParamSmoother::coefficient_for(0.03f, 48000.0f), 1.0 - std::exp(-1.0 / 1440.0), 1e-7);
}

TEST(ColorFactory, IdsAreCaseSensitiveAndUnbuiltDevicesAnswerNone) {
  for (const char* id : {"Retro", "RETRO", "retro ", "saturator", "reverb", ""}) EXPECT_EQ(dsp::color::create(id), nullptr) << id;
}

}  // namespace

namespace {

// The vector targets the run forms take their own ways on: the machine's best, and on x86-64 also
// eight-lane AVX2 and four-lane SSE4 (where this machine has them).
std::vector<int64_t> target_sets() {
  // To Highway, 0 means no override, so the best target of the machine is chosen.
  std::vector<int64_t> sets = {0};
#if HWY_ARCH_X86
  for (int64_t t : {int64_t(HWY_AVX2), int64_t(HWY_SSE4)})
    if ((hwy::SupportedTargets() & t) != 0) sets.push_back(t);
#endif
  return sets;
}

void runs_give_the_same_floats_as_the_sample_calls();

// The run forms against the per-sample calls, over runs of several lengths in a row (shorter and
// longer than the chain, so the brigade fills and drains mid-signal): the same floats, states
// included, at every factor, for one channel and for a pair, on every vector target.
TEST(Oversampler, RunsGiveTheSameFloatsAsTheSampleCalls) {
  for (const int64_t targets : target_sets()) {
    SCOPED_TRACE(targets);
    hwy::SetSupportedTargetsForTest(targets);
    runs_give_the_same_floats_as_the_sample_calls();
    // The override is global and would carry over into later tests. A failing ASSERT in the helper
    // returns from the helper alone, so this reset still runs.
    hwy::SetSupportedTargetsForTest(0);
  }
}

void runs_give_the_same_floats_as_the_sample_calls() {
  const std::vector<float> x = testing_support::noise(700, 5, 0.9);
  // The lengths add up to 700, the length of the input, so each is used exactly once; the buffers
  // are sized for the longest, 414, at factor 4.
  const uint32_t runs[] = {1, 3, 5, 6, 7, 64, 200, 414};
  for (uint32_t f : {1u, 2u, 3u, 4u}) {
    Oversampler one, a, b, ref_a, ref_b;
    for (Oversampler* o : {&one, &a, &b, &ref_a, &ref_b}) o->set(f, 44100.0f);
    std::vector<float> up(4 * 414), up_b(4 * 414), out(414), out_b(414), got1(x.size()), got_a(x.size()),
        got_b(x.size()), want_a(x.size()), want_b(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      float w[2] = {};
      for (uint32_t j = 0; j < f; ++j) {
        // A non-linear stage between the chains, as the devices have.
        const float wa = ref_a.down(std::tanh(2.0f * ref_a.up(j, x[i])));
        // The second channel gets the negated input and a harder drive, so a pair form that mixed
        // up its channels would give different floats.
        const float wb = ref_b.down(std::tanh(3.0f * ref_b.up(j, -x[i])));
        if (j == 0) w[0] = wa, w[1] = wb;
      }
      want_a[i] = w[0];
      want_b[i] = w[1];
    }
    std::vector<float> neg(x.size());
    for (size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
    size_t at = 0;
    for (size_t r = 0; at < x.size(); ++r) {
      const uint32_t n = std::min<uint32_t>(runs[r % std::size(runs)], uint32_t(x.size() - at));
      one.up_run(x.data() + at, n, up.data());
      for (uint32_t k = 0; k < n * one.factor(); ++k) up[k] = std::tanh(2.0f * up[k]);
      one.down_run(up.data(), n, got1.data() + at);
      Oversampler::up_run2(a, b, x.data() + at, neg.data() + at, n, up.data(), up_b.data());
      for (uint32_t k = 0; k < n * a.factor(); ++k) {
        up[k] = std::tanh(2.0f * up[k]);
        up_b[k] = std::tanh(3.0f * up_b[k]);
      }
      Oversampler::down_run2(a, b, up.data(), up_b.data(), n, got_a.data() + at, got_b.data() + at);
      at += n;
    }
    // A pair pipelined: each run's down chains in the pass of the next run's up chains, runs of
    // 64, 15 and 63 (whose high-rate steps end just short of a multiple of 64) and a shorter last
    // one.
    for (const uint32_t run : {64u, 15u, 63u}) {
      Oversampler c, d;
      for (Oversampler* o : {&c, &d}) o->set(f, 44100.0f);
      std::vector<float> piped_a(x.size()), piped_b(x.size());
      // Two buffer sets per channel: while the down chains read one, the up chains fill the other
      // with the next run.
      std::vector<float> cu[2] = {std::vector<float>(4 * run), std::vector<float>(4 * run)};
      std::vector<float> du[2] = {std::vector<float>(4 * run), std::vector<float>(4 * run)};
      int cur = 0;
      // The loop expects the current buffers to be upsampled already, so the first run is prepared
      // ahead of it.
      Oversampler::up_run2(c, d, x.data(), neg.data(), run, cu[0].data(), du[0].data());
      for (size_t from = 0; from < x.size(); from += run) {
        const uint32_t n = uint32_t(std::min<size_t>(run, x.size() - from));
        const uint32_t next = uint32_t(std::min<size_t>(run, x.size() - from - n));
        float* ua = cu[cur].data();
        float* ub = du[cur].data();
        for (uint32_t k = 0; k < n * c.factor(); ++k) {
          ua[k] = std::tanh(2.0f * ua[k]);
          ub[k] = std::tanh(3.0f * ub[k]);
        }
        // The combined call takes one length for both halves, so it fits only when the next run is
        // as long as this one. With runs of 64, the 700 samples end in a run of 60: the step
        // before it and the last step take the separate calls, and the last has nothing left to
        // upsample.
        if (next == n) {
          Oversampler::down_up_run2(c, d, ua, ub, n, piped_a.data() + from, piped_b.data() + from,
                                    x.data() + from + n, neg.data() + from + n, cu[1 - cur].data(),
                                    du[1 - cur].data());
        } else {
          Oversampler::down_run2(c, d, ua, ub, n, piped_a.data() + from, piped_b.data() + from);
          if (next > 0)
            Oversampler::up_run2(c, d, x.data() + from + n, neg.data() + from + n, next, cu[1 - cur].data(),
                                 du[1 - cur].data());
        }
        cur = 1 - cur;
      }
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(piped_a[i], want_a[i]) << f << " " << run << " " << i;
        ASSERT_EQ(piped_b[i], want_b[i]) << f << " " << run << " " << i;
      }
    }
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(got1[i], want_a[i]) << f << " " << i;
      ASSERT_EQ(got_a[i], want_a[i]) << f << " " << i;
      ASSERT_EQ(got_b[i], want_b[i]) << f << " " << i;
    }
    // The output keeps one high-rate step per sample, so the states are compared too, to catch a
    // difference that has not yet reached a kept sample.
    for (int k = 0; k < Oversampler::kSections; ++k) {
      EXPECT_EQ(a.up_chain()[k].s1, ref_a.up_chain()[k].s1);
      EXPECT_EQ(a.down_chain()[k].s2, ref_a.down_chain()[k].s2);
      EXPECT_EQ(b.down_chain()[k].s1, ref_b.down_chain()[k].s1);
    }
  }
}

}  // namespace
