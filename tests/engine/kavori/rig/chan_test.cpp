#include "engine/kavori/rig/chan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/kavori/cab/curve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/cab/prior.h"
#include "engine/kavori/nam/capture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/kavori_earlier.h"
#include "tests/support/nam_fixtures.h"
#include "tests/support/signals.h"

namespace {

using kavori_earlier::old_amp;
using kavori_earlier::OldCabinet;
using kavori::Instrument;
using kavori::Voicing;
using kavori::rig::Chan;
using kavori::rig::ChanParams;

const Instrument kGuitar = Instrument::Guitar;

ChanParams neutral() {
  ChanParams p;
  p.tight_hz = 15.0f;
  p.cab_blend = 0.0f;
  return p;
}

// Gain in dB of a sine at `hz` through a fresh channel, measured after it settles.
double gain_db(const ChanParams& p, const Voicing& v, double hz, float amplitude = 0.5f, float rate = 48000.0f) {
  Chan ch(rate);
  ch.configure(p, v, kGuitar);
  const int settle = int(rate), n = int(rate);
  double in_sq = 0, out_sq = 0;
  for (int i = 0; i < settle + n; ++i) {
    const float x = amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    const float y = ch.tick(p, v, x);
    if (i >= settle) {
      in_sq += double(x) * x;
      out_sq += double(y) * y;
    }
  }
  return 10.0 * std::log10(out_sq / in_sq);
}

TEST(RigChannel, TheLinearVoicingIsTightThenPush) {
  ChanParams p = neutral();
  p.tight_hz = 120.0f;
  p.push_db = 4.0f;
  Chan ch(48000.0f);
  ch.configure(p, kavori::eq_only(), kGuitar);
  dsp::Biquad tight, push;
  tight.set(dsp::FilterKind::HighPass, 48000.0f, 120.0f, 0.707f, 0.0f);
  push.set(dsp::FilterKind::Peaking, 48000.0f, 800.0f, 0.5f, 4.0f);
  for (int i = 0; i < 4000; ++i) {
    const float x = float(std::sin(0.013 * double(i * i % 101))) * 0.5f;
    ASSERT_EQ(ch.tick(p, kavori::eq_only(), x), push.tick(tight.tick(x))) << i;
  }
}

TEST(RigChannel, FiltersSitWhereTheyShould) {
  struct Case {
    const char* what;
    float ChanParams::*field;
    float value;
    double hz, db;
  };
  for (const Case& c : {Case{"tight 500 at 100 Hz", &ChanParams::tight_hz, 500, 100, -27.97},
                        Case{"tight 500 at 1 kHz", &ChanParams::tight_hz, 500, 1000, -0.26},
                        Case{"push at 800 Hz", &ChanParams::push_db, 6, 800, 6.00},
                        Case{"push at 1 kHz", &ChanParams::push_db, 6, 1000, 5.69},
                        Case{"mid at 650 Hz", &ChanParams::mid, 12, 650, 12.00},
                        Case{"bass shelf midpoint", &ChanParams::bass, 12, 130, 6.00},
                        Case{"treble at 15 kHz", &ChanParams::treble, 12, 15000, 11.99}}) {
    ChanParams p = neutral();
    p.*c.field = c.value;
    EXPECT_NEAR(gain_db(p, kavori::eq_only(), c.hz), c.db, 0.02) << c.what;
  }
}

TEST(RigChannel, TheCleanStageHasItsSmallSignalGain) {
  ChanParams p = neutral();
  p.drive_db = -12.0f;
  const Voicing& clean = kavori::voicing_of(kGuitar, "clean");
  const double amplitude = std::pow(10.0, -80.0 / 20.0) * std::sqrt(2.0);  // -80 dBFS RMS
  const double db = gain_db(p, clean, 1000.0, float(amplitude)) - 80.0;
  EXPECT_NEAR(db, -98.10, 0.05);
}

TEST(RigChannel, SilenceStaysSilentInEveryVoicing) {
  for (Instrument inst : {Instrument(Instrument::Guitar), Instrument(Instrument::Bass)}) {
    std::vector<const Voicing*> all{&kavori::eq_only()};
    for (const Voicing& v : kavori::voicings(inst)) all.push_back(&v);
    for (const Voicing* v : all) {
      ChanParams p = neutral();
      p.drive_db = 40.0f;
      p.sag = 0.5f;
      p.low_clean = 0.5f;
      p.cab_blend = 1.0f;
      Chan ch(48000.0f);
      ch.configure(p, *v, inst);
      for (int i = 0; i < 20000; ++i) ASSERT_LT(std::fabs(ch.tick(p, *v, 0.0f)), 1e-15f) << v->id << " " << i;
    }
  }
}

// Plays a loud sine and reports which coupling states moved and the last sag gain.
struct AfterLoud {
  std::array<float, 4> coupling;
  float last_sag;
};
AfterLoud loud(const Voicing& v, float sag) {
  ChanParams p = neutral();
  p.drive_db = 30.0f;
  p.sag = sag;
  Chan ch(48000.0f);
  ch.configure(p, v, kGuitar);
  for (int i = 0; i < 4800; ++i) ch.tick(p, v, 0.8f * float(std::sin(0.05 * i)));
  return {ch.coupling, ch.last_sag};
}

TEST(RigChannel, StagesUseTheirCouplingAndSagCompresses) {
  const AfterLoud one = loud(kavori::voicing_of(kGuitar, "clean"), 0.0f);
  EXPECT_EQ(one.coupling, (std::array<float, 4>{}));
  EXPECT_EQ(one.last_sag, 1.0f);  // sag 0 leaves the stages unscaled
  const AfterLoud two = loud(kavori::voicing_of(kGuitar, "crunch"), 0.0f);
  EXPECT_NE(two.coupling[0], 0.0f);
  EXPECT_NE(two.coupling[1], 0.0f);
  EXPECT_EQ(two.coupling[2], 0.0f);
  EXPECT_EQ(two.coupling[3], 0.0f);
  const AfterLoud three = loud(kavori::voicing_of(kGuitar, "high_gain"), 0.0f);
  for (float s : three.coupling) EXPECT_NE(s, 0.0f);
  EXPECT_LT(loud(kavori::voicing_of(kGuitar, "crunch"), 0.8f).last_sag, 0.8f);
}

TEST(RigChannel, TheCabinetIsSkippedAtTheThresholdAndMixedAboveIt) {
  const std::vector<float> taps = {0.0f, 1.0f};  // one sample of delay
  auto run = [&](float blend, bool load) {
    ChanParams p = neutral();
    p.cab_blend = blend;
    Chan ch(48000.0f);
    if (load) ch.fir.load(taps);
    ch.configure(p, kavori::eq_only(), kGuitar);
    std::vector<float> out;
    for (int i = 0; i < 64; ++i) out.push_back(ch.tick(p, kavori::eq_only(), i == 3 ? 1.0f : 0.0f));
    return out;
  };
  EXPECT_EQ(run(5e-4f, true), run(0.0f, true));
  EXPECT_NE(run(6e-4f, true), run(0.0f, true));
  // A new channel's one identity tap is transparent whatever the blend.
  const std::vector<float> dry = run(0.0f, false);
  for (float blend : {6e-4f, 0.3f, 1.0f}) {
    const std::vector<float> y = run(blend, false);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], dry[i], 1e-7f) << blend;
  }

  kavori::rig::Fir fir;
  fir.reserve(2048);
  const std::vector<float> k1(1024, 0.001f), k2(2048, 0.0005f);
  testing_support::AllocCounter allocs;
  fir.load(k1);
  fir.load(k2);
  EXPECT_EQ(allocs.allocations(), 0u);
  EXPECT_EQ(fir.size(), 2048u);
}

std::optional<kavori::nam::Net> tiny_net() {
  auto cap = kavori::nam::Capture::parse(kst::nam_fixture::tiny_wavenet(), "/caps/tiny.nam");
  if (!cap) return std::nullopt;
  auto net = kavori::nam::Net::build(*cap);
  if (!net) return std::nullopt;
  return std::move(*net);
}

TEST(RigChannel, CopyStateKeepsTwoChannelsInStepAndClearRestoresTheNetwork) {
  for (bool with_net : {false, true}) {
    const Voicing& v = kavori::voicing_of(kGuitar, "high_gain");
    ChanParams p = neutral();
    p.drive_db = 24.0f;
    p.sag = 0.3f;
    p.cab_blend = 0.7f;
    p.bass = 3.0f;
    Chan a(48000.0f), b(48000.0f);
    std::vector<float> cab(256);
    for (size_t i = 0; i < cab.size(); ++i) cab[i] = std::exp(-float(i) / 30.0f) * (i % 2 ? -0.1f : 0.2f);
    a.fir.load(cab);
    b.fir.load(cab);
    if (with_net) {
      a.net = tiny_net();
      b.net = tiny_net();
      ASSERT_TRUE(a.net && b.net);
    }
    a.configure(p, v, kGuitar);
    b.configure(p, v, kGuitar);
    for (int i = 0; i < 3000; ++i) a.tick(p, v, 0.5f * float(std::sin(0.03 * i)));
    b.copy_state(a);
    testing_support::AllocCounter allocs;
    bool same = true;
    for (int i = 0; i < 3000; ++i) {
      const float x = 0.4f * float(std::sin(0.021 * i));
      same = same && a.tick(p, v, x) == b.tick(p, v, x);
    }
    a.flush_biquads();
    a.clear();
    EXPECT_EQ(allocs.allocations(), 0u);
    EXPECT_TRUE(same) << with_net;
    if (with_net) {
      const auto& now = std::get<kavori::nam::WaveNet>(a.net->kind);
      const auto& snap = std::get<kavori::nam::WaveNet>(*a.net->snapshot);
      EXPECT_EQ(now.counter, snap.counter);
      EXPECT_EQ(now.arrays[0].layers[0].history, snap.arrays[0].layers[0].history);
    }
  }
}

TEST(RigChannel, BadSamplesCostOneSampleAndFlushingChangesNothingAudible) {
  // A NaN from upstream is taken as silence; the network keeps playing afterwards.
  const Voicing& v = kavori::eq_only();
  ChanParams p = neutral();
  Chan ch(48000.0f), ref(48000.0f);
  auto net = kavori::nam::Net::build(*kavori::nam::Capture::parse(kst::nam_fixture::lstm(), "/caps/l.nam"));
  ASSERT_TRUE(net);
  ch.net = *net;
  ref.net = *net;
  ch.configure(p, v, kGuitar);
  ref.configure(p, v, kGuitar);
  for (int i = 0; i < 200; ++i) {
    const float x = i == 50 ? std::nanf("") : i == 51 ? INFINITY : 0.3f * float(std::sin(0.1 * i));
    const float y = ch.tick(p, v, x);
    const float r = ref.tick(p, v, i == 50 || i == 51 ? 0.0f : x);
    ASSERT_EQ(y, r) << i;
    ASSERT_TRUE(std::isfinite(y)) << i;
  }

  // Flushing tiny biquad states between blocks leaves the output the same above -200 dBFS.
  ChanParams q = neutral();
  q.drive_db = 20.0f;
  q.bass = 6.0f;
  q.cab_blend = 1.0f;
  const Voicing& crunch = kavori::voicing_of(kGuitar, "crunch");
  Chan f(48000.0f), g(48000.0f);
  f.configure(q, crunch, kGuitar);
  g.configure(q, crunch, kGuitar);
  const float floor = std::pow(10.0f, -200.0f / 20.0f);
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 256; ++i) {
      const float x = block < 4 ? 0.5f * float(std::sin(0.02 * (block * 256 + i))) : 0.0f;
      const float yf = f.tick(q, crunch, x), yg = g.tick(q, crunch, x);
      if (std::fabs(yg) > floor) ASSERT_NEAR(yf, yg, std::fabs(yg) * 1e-3f + floor) << block << " " << i;
    }
    f.flush_biquads();
  }
}

}  // namespace

namespace {

// The partitioned cabinet a block at a time and a sample at a time against the direct sum it
// replaced, for kernels of every shape (the guitar and bass priors at 48 kHz, the guitar's at
// 44.1 kHz, which leaves a short last partition, a head alone, a head and one tap more): within
// -120 dBFS of the direct sum over blocks of every shape (shorter than a span, whole spans, spans
// and a remainder, across partition ends), and block and per-sample runs give the same floats,
// also after a switch between them and after writes without filtering.
TEST(RigChannel, TheCabinetByPartitionsNullsAgainstTheDirectSum) {
  const auto prior_kernel = [](float rate, bool bass) {
    return kavori::cab::min_phase(kavori::cab::prior(bass), kavori::cab::tap_count(rate, bass), rate);
  };
  std::vector<float> decaying(65);
  for (size_t i = 0; i < decaying.size(); ++i) decaying[i] = std::exp(-float(i) / 9.0f) * (i % 3 ? 0.3f : -0.5f);
  const std::vector<std::vector<float>> kernels = {prior_kernel(48000.0f, false), prior_kernel(48000.0f, true),
                                                   prior_kernel(44100.0f, false),
                                                   std::vector<float>(decaying.begin(), decaying.begin() + 64),
                                                   decaying, {0.0f, 1.0f}};
  std::vector<float> x = testing_support::noise(6000, 17, 0.9);
  for (size_t i = 0; i < x.size(); ++i) x[i] += 0.5f * float(std::sin(0.02 * double(i)));
  const uint32_t blocks[] = {1, 31, 32, 33, 256, 100, 1024, 7, 64};
  for (const std::vector<float>& kernel : kernels) {
    OldCabinet old{kernel, {}};
    kavori::rig::Fir a, b;
    a.load(kernel);
    b.load(kernel);
    std::vector<float> want(x.size()), by_sample(x.size()), got(x.size());
    for (size_t i = 0; i < x.size(); ++i) want[i] = old.run(x[i]);
    for (size_t i = 0; i < x.size(); ++i) by_sample[i] = a.run(x[i]);
    size_t at = 0;
    for (size_t r = 0; at < x.size(); ++r) {
      const uint32_t n = std::min<uint32_t>(blocks[r % std::size(blocks)], uint32_t(x.size() - at));
      b.run_block(x.data() + at, n, got.data() + at);
      at += n;
    }
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(got[i], by_sample[i]) << kernel.size() << " " << i;
      worst = std::max(worst, std::fabs(double(got[i]) - double(want[i])));
      peak = std::max(peak, std::fabs(double(want[i])));
    }
    EXPECT_GT(peak, 0.1) << kernel.size();
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << kernel.size();

    // Writes without filtering keep the history; the outputs after them still null, and the
    // two filters stay in step whichever way they run.
    std::vector<float> more = testing_support::noise(3000, 5, 0.7);
    for (size_t i = 0; i < 500; ++i) {
      a.write(more[i]);
      b.write(more[i]);
      old.run(more[i]);
    }
    worst = 0.0;
    for (size_t i = 500; i < more.size(); i += 100) {
      const uint32_t n = uint32_t(std::min<size_t>(100, more.size() - i));
      std::vector<float> y(n);
      b.run_block(more.data() + i, n, y.data());
      for (uint32_t q = 0; q < n; ++q) {
        ASSERT_EQ(y[q], a.run(more[i + q])) << kernel.size() << " " << i + q;
        worst = std::max(worst, std::fabs(double(y[q]) - double(old.run(more[i + q]))));
      }
    }
    EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << kernel.size();
  }
}

// A copied state carries the partitions' spectra and the block in progress: the copy plays on
// exactly as the original, and a cleared filter as a fresh one.
TEST(RigChannel, TheCabinetsCopiedStateAndClearPlayOnExactly) {
  const std::vector<float> kernel =
      kavori::cab::min_phase(kavori::cab::prior(false), kavori::cab::tap_count(48000.0f, false), 48000.0f);
  const std::vector<float> x = testing_support::noise(5000, 3, 0.8);
  kavori::rig::Fir a, b, fresh;
  for (auto* f : {&a, &b, &fresh}) f->load(kernel);
  for (size_t i = 0; i < 2077; ++i) a.run(x[i]);
  b.copy_state(a);
  for (size_t i = 2077; i < x.size(); ++i) ASSERT_EQ(a.run(x[i]), b.run(x[i])) << i;
  a.clear();
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(a.run(x[i]), fresh.run(x[i])) << i;
}

}  // namespace

namespace {

// Every guitar voicing and a bass one, with sag, push and the tone stack, over host blocks of 1,
// 64, 333 and 1024 frames (runs ending inside a vector of lanes, on a run's edge and past it) and
// with the drive, sag, push and input gain moving between blocks: the amp's run form gives the same
// floats as its per-sample form, alone and as a stereo pair, and the channel's output (amp, then
// the guitar prior's cabinet by blocks) stays within -120 dBFS of the earlier evaluation (the
// per-sample amp above, then the per-sample cabinet).
TEST(RigChannel, TheAmpByRunsNullsAgainstTheEarlierEvaluation) {
  std::vector<float> x = testing_support::noise(9000, 23, 0.05);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] += 0.4f * float(std::sin(0.0137 * double(i))) * std::exp(-float(i % 3000) / 1000.0f);
  std::vector<float> xb(x.size());
  for (size_t i = 0; i < x.size(); ++i) xb[i] = -0.7f * x[x.size() - 1 - i];
  const std::vector<float> kernel =
      kavori::cab::min_phase(kavori::cab::prior(false), kavori::cab::tap_count(48000.0f, false), 48000.0f);
  struct Case {
    Instrument instrument;
    const char* voicing;
    float drive_db, sag, push_db, low_clean;
  };
  const Case cases[] = {{kGuitar, "clean", 6, 0.3f, 0, 0},     {kGuitar, "edge", 18, 0.2f, 3, 0.1f},
                        {kGuitar, "crunch", 30, 0.3f, 5, 0},    {kGuitar, "high_gain", 46, 0.2f, 7, 0},
                        {kGuitar, "fuzz", 40, 0.1f, 2, 0},      {Instrument::Bass, "driven", 28, 0.25f, 3, 0.5f},
                        {kGuitar, "linear", 0, 0, 0, 0}};
  for (const uint32_t block : {1u, 64u, 333u, 1024u}) {
    for (const Case& c : cases) {
      const Voicing& v = kavori::voicing_of(c.instrument, c.voicing);
      ChanParams p = neutral();
      p.drive_db = c.drive_db;
      p.sag = c.sag;
      p.push_db = c.push_db;
      p.low_clean = c.low_clean;
      p.tight_hz = 90.0f;
      p.bass = 2.0f;
      p.treble = -3.0f;
      Chan runs(48000.0f), ticks(48000.0f), old(48000.0f), pair_a(48000.0f), pair_b(48000.0f), ticks_b(48000.0f);
      OldCabinet old_cab{kernel, {}};
      for (Chan* ch : {&runs, &ticks, &old, &pair_a, &pair_b, &ticks_b}) ch->fir.load(kernel);
      // The input gain glides through each block, as the device's smoothing gives it.
      std::vector<float> gain(x.size()), amp(x.size()), got(x.size()), amp_a(x.size()), amp_b(x.size());
      for (size_t i = 0; i < x.size(); ++i) gain[i] = 1.0f + 0.5f * float(std::sin(0.0009 * double(i)));
      double worst = 0.0, peak = 0.0;
      for (size_t at = 0; at < x.size(); at += block) {
        const uint32_t n = uint32_t(std::min<size_t>(block, x.size() - at));
        // The settings move every 2000 frames.
        const float move = float(at / 2000);
        p.drive_db = c.drive_db + (v.stages > 0 ? 4.0f * std::sin(move) : 0.0f);
        p.sag = c.sag * (1.0f + 0.5f * std::cos(move));
        p.push_db = c.push_db - move;
        for (Chan* ch : {&runs, &ticks, &old, &pair_a, &pair_b, &ticks_b}) ch->configure(p, v, c.instrument);
        runs.amp_run(p, v, x.data() + at, gain.data() + at, n, amp.data() + at);
        runs.fir.run_block(amp.data() + at, n, got.data() + at);
        // A stereo pair in one pass: the left as the channel alone, the right with its own input.
        Chan::amp_run2(pair_a, pair_b, p, v, x.data() + at, xb.data() + at, gain.data() + at, n, amp_a.data() + at,
                       amp_b.data() + at);
        for (size_t i = at; i < at + n; ++i) {
          ChanParams q = p;
          q.in_gain = gain[i];
          ASSERT_EQ(amp[i], ticks.amp_tick(q, v, x[i])) << c.voicing << " " << block << " " << i;
          ASSERT_EQ(amp_a[i], amp[i]) << c.voicing << " " << block << " " << i;
          ASSERT_EQ(amp_b[i], ticks_b.amp_tick(q, v, xb[i])) << c.voicing << " " << block << " " << i;
          const float want = old_cab.run(old_amp(old, q, v, x[i]));
          worst = std::max(worst, std::fabs(double(got[i]) - double(want)));
          peak = std::max(peak, std::fabs(double(want)));
        }
      }
      EXPECT_GT(peak, 0.05) << c.voicing;
      EXPECT_LT(20.0 * std::log10(worst + 1e-30), -120.0) << c.voicing << " " << block << " " << peak;
      EXPECT_EQ(runs.last_sag, ticks.last_sag) << c.voicing << " " << block;
      EXPECT_EQ(runs.drive_peak, ticks.drive_peak) << c.voicing << " " << block;
      EXPECT_EQ(pair_b.last_sag, ticks_b.last_sag) << c.voicing << " " << block;
      EXPECT_EQ(pair_b.drive_peak, ticks_b.drive_peak) << c.voicing << " " << block;
    }
  }
}

}  // namespace
