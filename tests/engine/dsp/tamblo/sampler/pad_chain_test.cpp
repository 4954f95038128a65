// The pad effect chain on test tones, one call per 512-frame span as the renderer makes them.
#include "engine/dsp/tamblo/sampler/pad_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <memory>
#include <vector>

#include "engine/dsp/common/flush.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

namespace tb = dsp::tamblo;
using tb::sampler::PadChain;
using tb::sampler::PadRt;
using testing_support::rms;
using testing_support::sine;

constexpr uint32_t kSpan = 512;
constexpr double kRate = 48000.0;

PadRt pad(std::initializer_list<std::pair<size_t, double>> values) {
  tb::PadValues v;
  for (const auto& [row, x] : values) v[row] = x;
  return PadRt::from(v);
}

// A chain and a running 1 kHz sine of amplitude 0.5, played span by span.
struct Rig {
  std::unique_ptr<PadChain> chain = std::make_unique<PadChain>();
  std::vector<float> tone = sine(1000.0, kRate, 48000 * 4, 0.5);
  size_t at = 0;
  std::vector<float> in_l, in_r, l, r;
  dsp::ProcessCtx ctx;

  Rig() { chain->prepare(1024, float(kRate)); }

  // One span through the chain; the unprocessed input stays in in_l / in_r.
  float run(const PadRt& p, bool raw = false, uint32_t n = kSpan) {
    in_l.assign(tone.begin() + long(at), tone.begin() + long(at + n));
    in_r = in_l;
    at = (at + n) % (tone.size() - 4800);  // whole cycles of the tone, so the loop has no seam
    l = in_l;
    r = in_r;
    return chain->process(p, l.data(), r.data(), n, ctx, raw);
  }
};

TEST(TambloPadChain, EqGainGlidesInAndOut) {
  Rig rig;
  const PadRt on = pad({{23, 6.0}, {22, 1000.0}});  // bell 1 at 1 kHz, +6 dB
  const PadRt off = pad({{22, 1000.0}});
  double expect = 0.0;
  for (int call = 1; call <= 17; ++call) {
    rig.run(on);
    expect += (6.0 - expect) * 0.35;
    EXPECT_NEAR(rig.chain->eq_s[3], expect, 1e-4) << call;
    EXPECT_NE(rig.chain->eq_s[3], 6.0f) << call;
  }
  for (int call = 18; call <= 30; ++call) {
    rig.run(on);
    EXPECT_EQ(rig.chain->eq_s[3], 6.0f) << call;
  }
  // A bell of +6 dB at the tone's own frequency doubles it.
  EXPECT_NEAR(20.0 * std::log10(rms(rig.l) / rms(rig.in_l)), 6.0, 0.05);

  rig.run(off);
  EXPECT_NEAR(rig.chain->eq_s[3], 6.0 * 0.65, 1e-4);
  int calls = 1;
  while (rig.chain->eq_live && calls < 100) {
    rig.run(off);
    ++calls;
  }
  EXPECT_FALSE(rig.chain->eq_live);
  EXPECT_GT(calls, 10);
  rig.run(off);
  EXPECT_EQ(rig.l, rig.in_l);  // out of the chain: bit-identical
  EXPECT_EQ(rig.r, rig.in_r);
}

TEST(TambloPadChain, StagesThatAreOffLeaveTheSignalBitIdentical) {
  struct Case {
    const char* what;
    PadRt p;
  };
  const Case cases[] = {
      {"defaults", pad({})},
      {"comp_ratio 1", pad({{30, -40.0}, {31, 1.0}})},
      {"comp_ratio 1.001", pad({{30, -40.0}, {31, 1.001}})},
      {"drive 0.0005", pad({{tb::pad_row::drive, 0.0005}})},
      {"eq gains 0.01 dB", pad({{21, 0.01}, {23, -0.01}, {26, 0.01}, {29, 0.01}})},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.chain->configure(c.p);
    for (int call = 0; call < 4; ++call) {
      EXPECT_EQ(rig.run(c.p), 0.0f) << c.what;
      EXPECT_EQ(rig.l, rig.in_l) << c.what;
      EXPECT_EQ(rig.r, rig.in_r) << c.what;
    }
    EXPECT_FALSE(rig.chain->drive_live) << c.what;
    EXPECT_FALSE(rig.chain->eq_live) << c.what;
  }
}

TEST(TambloPadChain, CompressorReportsItsReductionWithoutMakeUp) {
  Rig rig;
  const PadRt p = pad({{30, -30.0}, {31, 8.0}, {32, 1.0}, {34, 6.0}});
  rig.chain->configure(p);
  float gr = 0.0f;
  for (int call = 0; call < 40; ++call) gr = rig.run(p);
  // A -6 dBFS peak, 24 dB over a -30 dB threshold at 8:1 (4 dB soft knee): about 21 dB of reduction.
  EXPECT_NEAR(gr, 21.0, 1.5);
  const double out_db = 20.0 * std::log10(testing_support::peak(rig.l));
  EXPECT_NEAR(out_db, 20.0 * std::log10(0.5) - gr + 6.0, 0.5);
}

TEST(TambloPadChain, HardDriveAndDcOfTheAsymmetricShapes) {
  {
    Rig rig;
    const PadRt p = pad({{tb::pad_row::drive, 1.0}, {tb::pad_row::sat_type, 3}});
    std::vector<float> out;
    for (int call = 0; call < 40; ++call) {
      rig.run(p);
      if (call >= 4) out.insert(out.end(), rig.l.begin(), rig.l.end());
    }
    EXPECT_TRUE(rig.chain->drive_live);
    // 8x gain into a clamp at 1, then 1 / sqrt(8): nearly a square of amplitude 0.354.
    EXPECT_NEAR(rms(out), 0.3341, 0.3341 * 0.01);
  }
  for (int type : {1, 2}) {
    Rig rig;
    const PadRt p = pad({{tb::pad_row::drive, 1.0}, {tb::pad_row::sat_type, double(type)}});
    std::vector<float> out;
    for (int call = 0; call < 104; ++call) {
      rig.run(p);
      out.insert(out.end(), rig.l.begin(), rig.l.end());
    }
    // From 0.1 s on, over whole cycles of the tone.
    const size_t from = 4800, to = from + 48 * ((out.size() - from) / 48);
    double mean = 0.0;
    for (size_t i = from; i < to; ++i) mean += out[i];
    mean /= double(to - from);
    EXPECT_LT(std::fabs(mean), 1e-4) << type;
    EXPECT_GT(rms(out), 0.1) << type;
  }
}

TEST(TambloPadChain, RawModeGlidesTheEqOutAndStopsTheOtherStages) {
  Rig rig;
  const PadRt p = pad({{21, 9.0}, {30, -30.0}, {31, 6.0}, {35, 6.0}, {tb::pad_row::drive, 0.8}});
  rig.chain->configure(p);
  for (int call = 0; call < 30; ++call) EXPECT_GE(rig.run(p), 0.0f);
  EXPECT_TRUE(rig.chain->drive_live);
  EXPECT_EQ(rig.chain->eq_s[1], 9.0f);

  EXPECT_EQ(rig.run(p, true), 0.0f);
  EXPECT_FALSE(rig.chain->drive_live);
  EXPECT_NEAR(rig.chain->eq_s[1], 9.0 * 0.65, 1e-4);
  EXPECT_TRUE(rig.chain->eq_live);
  int calls = 1;
  while (rig.chain->eq_live && calls < 100) {
    EXPECT_EQ(rig.run(p, true), 0.0f);
    ++calls;
  }
  EXPECT_FALSE(rig.chain->eq_live);
  rig.run(p, true);
  EXPECT_EQ(rig.l, rig.in_l);

  // Raw mode ends: the drive starts from cleared filters, like a chain that never ran it.
  const PadRt drive_only = pad({{tb::pad_row::drive, 0.8}});
  Rig fresh;
  rig.run(drive_only);
  fresh.at = rig.at - kSpan;
  fresh.run(drive_only);
  EXPECT_EQ(rig.l, fresh.l);
}

TEST(TambloPadChain, ProcessingAllocatesNothing) {
  Rig rig;
  const PadRt p = pad({{21, 6.0}, {23, -4.0}, {26, 3.0}, {29, 2.0}, {30, -24.0}, {31, 4.0}, {35, 4.0}, {36, -3.0},
                       {tb::pad_row::drive, 0.5}, {tb::pad_row::sat_type, 2}});
  rig.chain->configure(p);
  std::vector<float> l(kSpan), r(kSpan);
  testing_support::AllocCounter count;
  for (int call = 0; call < 50; ++call) {
    for (uint32_t i = 0; i < kSpan; ++i) l[i] = r[i] = 0.5f * std::sin(0.13f * float(i));
    rig.chain->process(p, l.data(), r.data(), kSpan, rig.ctx, call % 7 == 3);
  }
  EXPECT_EQ(count.allocations(), 0u);
}

bool clean(float v) { return v == 0.0f || std::fpclassify(v) == FP_NORMAL; }

// After a loud hit every stage decays into exact zeros or tiny normal numbers, never through
// subnormal ones (which would cost many times the CPU on most machines).
TEST(TambloPadChain, SilenceAfterAHitStaysOutOfSubnormals) {
  for (int type = 0; type <= 3; ++type) {
    auto chain = std::make_unique<PadChain>();
    chain->prepare(1024, float(kRate));
    const PadRt p = pad({{21, 12.0}, {23, 6.0}, {26, -6.0}, {29, 9.0}, {30, -36.0}, {31, 10.0}, {35, 9.0},
                         {36, 6.0}, {tb::pad_row::drive, 1.0}, {tb::pad_row::sat_type, double(type)}});
    chain->configure(p);
    dsp::ProcessCtx ctx;
    std::vector<float> l(kSpan), r(kSpan);
    size_t bad = 0;
    float last = 1.0f;
    for (int call = 0; call < 94 * 3; ++call) {  // 3 s
      for (uint32_t i = 0; i < kSpan; ++i) l[i] = r[i] = call == 0 && i < 64 ? (i % 2 ? -1.0f : 1.0f) : 0.0f;
      chain->process(p, l.data(), r.data(), kSpan, ctx, false);
      for (uint32_t i = 0; i < kSpan; ++i) bad += !clean(l[i]) + !clean(r[i]);
      for (const dsp::Biquad& b : chain->eq) bad += !clean(b.s1) + !clean(b.s2);
      for (const auto& o : chain->os) {
        for (const dsp::Biquad& b : o.up_chain()) bad += !clean(b.s1) + !clean(b.s2);
        for (const dsp::Biquad& b : o.down_chain()) bad += !clean(b.s1) + !clean(b.s2);
      }
      for (float v : chain->dc) bad += !clean(v);
      last = std::max(testing_support::peak(l), testing_support::peak(r));
    }
    EXPECT_EQ(bad, 0u) << type;
    // What is left is the 1e-20 offset that keeps the drive's filters out of subnormals (and, after
    // the DC blocker of the asymmetric shapes, its rounding noise near 1e-27), far below 1e-18.
    EXPECT_LT(last, 1e-18f) << type;
  }
}

}  // namespace

namespace {

// The drive as it was evaluated, sample by sample and channel by channel: up-sampled to two,
// shaped, filtered down, the first filtered value kept, the asymmetric shapes DC-blocked.
struct DriveReference {
  std::array<dsp::color::Oversampler, 2> os;
  std::array<float, 4> dc{};
  DriveReference() {
    for (auto& o : os) {
      o.set(2, float(kRate));
      o.clear();
    }
  }
  void run(int type, float d, float* x, uint32_t n, size_t c) {
    const float k = 1.0f + 7.0f * d, norm = 1.0f / std::sqrt(k), dry = 1.0f - d;
    const float r = 1.0f - 2.0f * std::numbers::pi_v<float> * 8.0f / float(kRate);
    auto shape = [&](float v) {
      switch (type) {
        case 1: return std::tanh(v + 0.25f) - std::tanh(0.25f);
        case 2: return v >= 0.0f ? v / (1.0f + v) : v / (1.0f - 0.6f * v);
        case 3: return std::clamp(v, -1.0f, 1.0f);
        default: return std::tanh(v);
      }
    };
    for (uint32_t i = 0; i < n; ++i) {
      float out = 0.0f;
      for (uint32_t j = 0; j < 2; ++j) {
        const float u = os[c].up(j, x[i]);
        const float w = os[c].down(dry * u + d * shape(k * u) * norm + 1e-20f);
        if (j == 0) out = w;
      }
      if (type == 1 || type == 2) {
        const float y = out - dc[2 * c] + r * dc[2 * c + 1];
        dc[2 * c] = out;
        dc[2 * c + 1] = dsp::common::flush(y);
        out = y;
      }
      x[i] = out;
    }
  }
};

// Every shape, driven harder between spans, in spans of many lengths: the same floats as the
// sample-by-sample evaluation.
TEST(TambloPadChain, TheDriveGivesTheFloatsOfTheSampleBySampleEvaluation) {
  const std::vector<float> noise_l = testing_support::noise(20000, 3, 0.9), noise_r = testing_support::noise(20000, 4, 0.6);
  const uint32_t spans[] = {1, 7, 255, 256, 257, 512, 1000, 64};
  for (int type = 0; type < 4; ++type) {
    auto chain = std::make_unique<PadChain>();
    chain->prepare(1024, float(kRate));
    DriveReference ref;
    dsp::ProcessCtx ctx;
    size_t at = 0;
    for (size_t s = 0; at + 1000 < noise_l.size(); ++s) {
      const uint32_t n = spans[s % std::size(spans)];
      const double drive = 0.2 + 0.1 * double(s % 8);
      const PadRt p = pad({{tb::pad_row::drive, drive}, {tb::pad_row::sat_type, double(type)}});
      std::vector<float> l(noise_l.begin() + long(at), noise_l.begin() + long(at + n));
      std::vector<float> r(noise_r.begin() + long(at), noise_r.begin() + long(at + n));
      std::vector<float> want_l = l, want_r = r;
      chain->process(p, l.data(), r.data(), n, ctx, false);
      ref.run(type, p.drive, want_l.data(), n, 0);
      ref.run(type, p.drive, want_r.data(), n, 1);
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(l[i], want_l[i]) << type << " span " << s << " sample " << i;
        ASSERT_EQ(r[i], want_r[i]) << type << " span " << s << " sample " << i;
      }
      at += n;
    }
  }
}

}  // namespace

namespace {

// The whole chain (EQ bands switching on, moving and going flat, compressor, transient shaper,
// drive) over noise in spans of many lengths, against a hash of the earlier evaluation's output:
// the same floats, bit for bit.
TEST(TambloPadChain, TheChainRendersAsTheEarlierEvaluationBitForBit) {
  const std::vector<float> noise_l = testing_support::noise(30000, 7, 0.8), noise_r = testing_support::noise(30000, 8, 0.5);
  const uint32_t spans[] = {1, 7, 64, 333, 512, 1000, 65};
  auto chain = std::make_unique<PadChain>();
  chain->prepare(1024, float(kRate));
  dsp::ProcessCtx ctx;
  std::vector<float> out_l, out_r;
  size_t at = 0;
  for (size_t s = 0; at + 1000 < noise_l.size(); ++s) {
    const uint32_t n = spans[s % std::size(spans)];
    // Low shelf, two bells and a high shelf in turn, their gains moving; later the compressor,
    // the transient shaper and the drive join.
    const double g = s < 40 ? 0.0 : 6.0 * std::sin(0.3 * double(s));
    const PadRt p = pad({{21, s % 9 < 5 ? 4.0 : 0.0},
                         {23, g},
                         {26, s > 20 ? -5.0 : 0.0},
                         {29, s % 13 < 6 ? 3.0 : 0.0},
                         {30, -18.0},
                         {31, s > 30 ? 4.0 : 1.0},
                         {35, s > 50 ? 5.0 : 0.0},
                         {tb::pad_row::drive, s > 60 ? 0.4 : 0.0},
                         {tb::pad_row::sat_type, 2}});
    chain->configure(p);
    std::vector<float> l(noise_l.begin() + long(at), noise_l.begin() + long(at + n));
    std::vector<float> r(noise_r.begin() + long(at), noise_r.begin() + long(at + n));
    chain->process(p, l.data(), r.data(), n, ctx, false);
    out_l.insert(out_l.end(), l.begin(), l.end());
    out_r.insert(out_r.end(), r.begin(), r.end());
    at += n;
  }
  const uint64_t h = testing_support::bits_hash(out_l, out_r);
  EXPECT_EQ(h, 0x4b1f039e4951ecb3ull);
  if (h != 0x4b1f039e4951ecb3ull) std::printf("chain renders 0x%016llxull\n", (unsigned long long)h);
}

}  // namespace
