// The synth's effect rack run on its own, with probe units in its slots: chain order, 8 ms unit
// fades, the 4 ms reorder dip and the parameter slices each unit receives.
#include "engine/dsp/ondril/fx/rack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/ondril/fx/delay.h"
#include "engine/dsp/ondril/fx/dimension.h"
#include "engine/dsp/ondril/fx/dist.h"
#include "engine/dsp/ondril/fx/mod_delay.h"
#include "engine/dsp/ondril/fx/phaser.h"
#include "engine/dsp/ondril/fx/pass_through.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace od = dsp::ondril;
namespace ts = testing_support;
using fx::Order;

// What a probe saw.
struct Log {
  int resets = 0, runs = 0;
  // Stays at -1 until the first run, which then stores how many resets came before it.
  int resets_at_first_run = -1;
  int run_stamp = 0;  // the rack-wide count of runs when this probe last ran
  // The addresses are kept as well as the lengths, so a test can tell which rows of the caller's
  // values were handed over.
  const float* configured = nullptr;
  size_t configured_len = 0;
  const float* ran = nullptr;
  size_t ran_len = 0;
};

// Shared by all probes and not cleared between tests, so stamps are meaningful just when compared
// with one another: the smaller one ran earlier.
int g_runs = 0;

// y = gain x + memory y[-1] on each channel: a gain of -1 without memory makes fades exact; a
// memory makes `reset` matter.
class Probe final : public fx::Unit {
 public:
  // The probe keeps a reference to its log, which must therefore outlive the rack that owns the
  // probe.
  Probe(Log& log, float gain, float memory) : log_(log), gain_(gain), memory_(memory) {}
  void prepare(uint32_t, float) override {}
  void reset() override {
    ++log_.resets;
    z_[0] = z_[1] = 0.0f;
  }
  void configure(std::span<const float> p) override {
    log_.configured = p.data();
    log_.configured_len = p.size();
  }
  void run(std::span<const float> p, std::span<float> l, std::span<float> r, const fx::RunCtx&) override {
    // The counter is compared before it is raised, so the reset count is captured on the first run
    // alone.
    if (log_.runs++ == 0) log_.resets_at_first_run = log_.resets;
    log_.run_stamp = ++g_runs;
    log_.ran = p.data();
    log_.ran_len = p.size();
    std::span<float> ch[2] = {l, r};
    // Samples are replaced in place, and each output is also kept as the memory for the next
    // sample of its channel, across calls as well.
    for (int c = 0; c < 2; ++c)
      for (float& v : ch[c]) v = z_[c] = gain_ * v + memory_ * z_[c];
  }

 private:
  Log& log_;
  float gain_, memory_;
  float z_[2] = {};
};

// The logs must stay declared before the rack: the rack's initialiser builds probes that refer to
// them. The values come last and are not needed for that step.
struct Rig {
  std::array<Log, 17> logs{};
  fx::Rack rack;
  std::vector<float> values = std::vector<float>(501, 0.0f);  // every unit off

  explicit Rig(float rate = 48000.0f, float gain = -1.0f, float memory = 0.0f) : rack(make(gain, memory)) {
    rack.prepare(64, rate);
    // The first two rows of a unit are its switch and this one, and neither is part of the slice
    // the unit receives. This row gets 1 to 17.
    for (uint32_t u = 0; u < 17; ++u) values[od::kFxRow + od::FX_START[u] + 1] = float(u + 1);
  }
  fx::Units make(float gain, float memory) {
    fx::Units units;
    // Each unit gets its own share of the memory: with 0.5 the factors run from 0.025 for unit 0
    // to 0.425 for unit 16, so the units are not interchangeable.
    for (uint32_t u = 0; u < 17; ++u) units[u] = std::make_unique<Probe>(logs[u], gain, memory * float(u + 1) / 20.0f);
    return units;
  }
  // Just the value changes; the rack sees it at the next process call, so no configure is needed
  // to start a fade.
  void set_on(uint32_t u, bool on) { values[od::kFxRow + od::FX_START[u]] = on ? 1.0f : 0.0f; }
  // The effect rows are the last 139 of the 501 values, starting at row 362.
  std::span<const float> fx_values() const { return std::span<const float>(values).subspan(od::kFxRow, 139); }
  // Runs x through in chunks of `chunk` frames (left and right the same unless given).
  std::vector<float> run(std::vector<float> x, uint32_t chunk, std::vector<float>* right = nullptr) {
    std::vector<float> r = right ? *right : x;
    const dsp::ProcessCtx ctx;
    for (size_t i = 0; i < x.size(); i += chunk)
      rack.process(fx_values(), std::span<float>(x).subspan(i, chunk), std::span<float>(r).subspan(i, chunk), ctx, 220.0f);
    if (right) *right = r;
    return x;
  }
};

Order identity() {
  Order o{};
  for (uint32_t u = 0; u < 17; ++u) o[u] = u;
  return o;
}

TEST(EffectRack, ANewRackPassesItsInputAndRunsNoUnit) {
  fx::Rack plain;
  plain.prepare(64, 48000.0f);
  std::vector<float> values(501, 0.0f);
  plain.configure(values, identity(), false);
  // The two sides carry different noise, so swapped or mixed channels would show up in the exact
  // comparison.
  const std::vector<float> in = ts::noise(640, 1), in_r = ts::noise(640, 2);
  std::vector<float> l = in, r = in_r;
  for (size_t i = 0; i < l.size(); i += 64)
    plain.process(std::span<const float>(values).subspan(362, 139), std::span<float>(l).subspan(i, 64),
                  std::span<float>(r).subspan(i, 64), dsp::ProcessCtx{}, 220.0f);
  EXPECT_EQ(l, in);
  EXPECT_EQ(r, in_r);

  Rig rig;
  std::vector<float> zeros(640, 0.0f);
  EXPECT_EQ(rig.run(zeros, 16), zeros);
  EXPECT_EQ(rig.run(in, 16), in);
  // The probes invert the signal, so the equal output already suggests they stayed idle; the run
  // counts confirm it.
  for (const Log& log : rig.logs) EXPECT_EQ(log.runs, 0);
}

TEST(EffectRack, DefaultSlotsReadTheirUnitsParameterCounts) {
  fx::Rack rack;
  rack.prepare(64, 48000.0f);
  // Parameters per unit without the two leading rows. They add up to 105, and 17 times 2 more
  // gives the 139 effect rows.
  const uint32_t counts[17] = {12, 4, 5, 6, 5, 7, 8, 9, 6, 10, 3, 5, 5, 5, 1, 8, 6};
  EXPECT_NE(dynamic_cast<fx::Dist*>(&rack.unit(0)), nullptr);
  // Slots 2 and 4 hold the same class and differ in their voice count. The cast to a reference
  // throws if the slot holds another type.
  EXPECT_EQ(dynamic_cast<fx::ModDelay&>(rack.unit(2)).voices(), 2u);
  EXPECT_NE(dynamic_cast<fx::Phaser*>(&rack.unit(3)), nullptr);
  EXPECT_EQ(dynamic_cast<fx::ModDelay&>(rack.unit(4)).voices(), 1u);
  EXPECT_NE(dynamic_cast<fx::Delay*>(&rack.unit(7)), nullptr);
  EXPECT_NE(dynamic_cast<fx::Dimension*>(&rack.unit(10)), nullptr);
  const dsp::ProcessCtx block;
  const fx::RunCtx ctx{block, 48000.0f, 220.0f};
  for (uint32_t u = 0; u < 17; ++u) {
    if (auto* placeholder = dynamic_cast<fx::PassThrough*>(&rack.unit(u))) {
      EXPECT_EQ(placeholder->params(), counts[u]) << u;
    }
    // Every unit, built or a placeholder, runs on exactly its own rows and stops on fewer (the
    // distortion reads its last rows only on its full path: its own tests cover that).
    std::vector<float> l(16, 0.1f), r(16, 0.1f);
    // One value fewer than needed: for unit 14, which has a single parameter, that is an empty
    // slice.
    const std::vector<float> own(counts[u], 0.0f), short_by_one(counts[u] - 1, 0.0f);
    rack.unit(u).run(own, l, r, ctx);
    if (u != 0) EXPECT_DEATH(rack.unit(u).run(short_by_one, l, r, ctx), "fewer") << u;
  }
  // The loop checks the count in run; this checks that configure refuses a short slice too.
  fx::PassThrough dist(12);
  const std::vector<float> eleven(11, 0.0f);
  EXPECT_DEATH(dist.configure(eleven), "fewer parameters");
}

TEST(EffectRack, SwitchingAUnitFadesItOverEightMilliseconds) {
  // Eight milliseconds are 384 frames at 48 kHz, so frame 191 is the 192nd and lies half way, and
  // frame 383 ends the fade. At 44.1 kHz the fade lasts 352.8 frames: no frame lies exactly half
  // way, so 0 skips that check, and the 23rd chunk of 16 ends at frame 367.
  const struct {
    float rate;
    uint32_t chunk;
    size_t half, full;  // the frame at which the blend is exactly half way, and the first fully wet one
  } cases[] = {{48000, 16, 191, 383}, {96000, 32, 383, 767}, {44100, 16, 0, 367}};
  for (const auto& c : cases) {
    Rig rig(c.rate);
    // Taken as a baseline, so resets made while the rack was set up do not count.
    const int resets = rig.logs[4].resets;
    rig.set_on(4, true);
    // With an input of 1 and a probe that gives -1, the output shows the blend directly: 1 is dry,
    // 0 is half way and -1 is fully wet.
    const std::vector<float> y = rig.run(std::vector<float>(1600, 1.0f), c.chunk);
    EXPECT_EQ(rig.logs[4].resets_at_first_run, resets + 1) << c.rate;  // reset before the first run
    if (c.half) EXPECT_EQ(y[c.half], 0.0f) << c.rate;
    EXPECT_NE(y[c.full - 1], -1.0f) << c.rate;
    for (size_t i = c.full; i < y.size(); ++i) ASSERT_EQ(y[i], -1.0f) << c.rate << " at " << i;
    // Linear in between: 1 - 2 x (frames faded) / (the fade's frames), over every whole chunk
    // before the last (at 44.1 kHz the last one ends the fade part of the way through).
    const double frames = c.rate * 0.008;
    // At 44.1 kHz the whole chunks cover 22 times 16, or 352 frames. The step of 7 samples
    // different positions within the chunks.
    for (size_t i = 0; i < size_t(frames / c.chunk) * c.chunk; i += 7) ASSERT_NEAR(y[i], 1.0 - 2.0 * double(i + 1) / frames, 2e-6) << c.rate << " at " << i;

    rig.set_on(4, false);
    const int runs = rig.logs[4].runs;
    const std::vector<float> back = rig.run(std::vector<float>(1600, 1.0f), c.chunk);
    EXPECT_NE(back[c.full - 1], 1.0f);
    for (size_t i = c.full; i < back.size(); ++i) ASSERT_EQ(back[i], 1.0f) << c.rate << " at " << i;
    // The fade takes 24 chunks at 48 and 96 kHz and 23 at 44.1 kHz. The input is much longer, so
    // further runs after the fade would raise the count.
    EXPECT_EQ(rig.logs[4].runs, runs + int((c.full + 1) / c.chunk)) << "runs only while fading out";
    EXPECT_EQ(rig.rack.fade(4), 0.0f);
  }
}

TEST(EffectRack, AChangeOfOrderDipsTheOutputForFourMilliseconds) {
  // All units are off in these racks, so a change in the output can come just from the dip and not
  // from the new order.
  Order other = identity();
  std::swap(other[0], other[8]);

  // Smooth: down to exactly 0 at the end of chunk 12, the new order from chunk 13, back at 1
  // four milliseconds later.
  Rig rig;
  rig.rack.configure(rig.values, other, true);
  EXPECT_TRUE(rig.rack.pending());
  // Four milliseconds at 48 kHz are 192 frames, or 12 chunks of 16. The order switches once the
  // gain has reached 0, where a jump in the signal cannot be heard.
  std::vector<float> y = rig.run(std::vector<float>(192, 1.0f), 16);
  for (size_t i = 0; i < 192; ++i) ASSERT_NEAR(y[i], 1.0 - double(i + 1) / 192.0, 1e-6) << i;
  EXPECT_EQ(y[191], 0.0f);
  EXPECT_EQ(rig.rack.order(), other);
  EXPECT_FALSE(rig.rack.pending());
  y = rig.run(std::vector<float>(400, 1.0f), 16);
  EXPECT_NE(y[190], 1.0f);
  for (size_t i = 191; i < y.size(); ++i) ASSERT_EQ(y[i], 1.0f) << i;

  // At once, without the flag: no frame differs.
  Rig quick;
  quick.rack.configure(quick.values, other, false);
  EXPECT_EQ(quick.rack.order(), other);
  EXPECT_FALSE(quick.rack.pending());
  EXPECT_EQ(quick.run(std::vector<float>(400, 1.0f), 16), std::vector<float>(400, 1.0f));

  // The order in use sent again while another is pending leaves that one pending.
  Rig again;
  again.rack.configure(again.values, other, true);
  // Three chunks take the dip down a quarter. The request that follows does not restart it: 144
  // more frames complete the 192 and reach 0.
  again.run(std::vector<float>(48, 1.0f), 16);
  again.rack.configure(again.values, identity(), true);
  EXPECT_TRUE(again.rack.pending());
  EXPECT_EQ(again.rack.pending_order(), other);
  const std::vector<float> z = again.run(std::vector<float>(144, 1.0f), 16);
  EXPECT_EQ(z[143], 0.0f);
  EXPECT_EQ(again.rack.order(), other);

  // `reset` ends a dip at once.
  Rig cut;
  cut.rack.configure(cut.values, other, true);
  cut.run(std::vector<float>(48, 1.0f), 16);
  // The gain stands at 0.75 here, after 48 of 192 frames. The reset puts it back to 1 and adopts
  // the waiting order instead of dropping it.
  cut.rack.reset();
  EXPECT_EQ(cut.rack.dip_gain(), 1.0f);
  EXPECT_EQ(cut.rack.order(), other);
  EXPECT_FALSE(cut.rack.pending());
  EXPECT_EQ(cut.run(std::vector<float>(64, 1.0f), 16), std::vector<float>(64, 1.0f));
}

TEST(EffectRack, UnitsRunInTheOrderInUseUntilTheDipReachesSilence) {
  Rig rig;
  rig.set_on(0, true);
  rig.set_on(1, true);
  // 640 frames outlast the 384-frame fade, so both units are fully on before the order changes.
  rig.run(std::vector<float>(640, 0.5f), 16);
  Order swapped = identity();
  std::swap(swapped[0], swapped[1]);
  rig.rack.configure(rig.values, swapped, true);
  for (int chunk = 1; chunk <= 14; ++chunk) {
    rig.run(std::vector<float>(16, 0.5f), 16);
    // Both units run in each chunk, so the smaller stamp tells which came first. The old order
    // holds for the 12 chunks of the dip and the swapped one from chunk 13.
    const bool dist_first = rig.logs[0].run_stamp < rig.logs[1].run_stamp;
    EXPECT_EQ(dist_first, chunk <= 12) << "chunk " << chunk;
  }
}

TEST(EffectRack, EachUnitGetsExactlyItsOwnRows) {
  Rig rig;
  for (uint32_t u = 0; u < 17; ++u) {
    rig.set_on(u, true);
    // Each parameter row holds its own row number, so the first value of a slice reveals where the
    // slice begins.
    for (uint32_t r = od::kFxRow + od::FX_START[u] + 2; r < od::kFxRow + od::FX_START[u + 1]; ++r) rig.values[r] = float(r);
  }
  rig.rack.configure(rig.values, identity(), false);
  for (uint32_t u = 0; u < 17; ++u) {
    const Log& log = rig.logs[u];
    // The difference of the two addresses is the starting row, which also shows that the unit gets
    // a view of the caller's values and not a copy. Effect rows start at 362 and the two leading
    // rows are skipped, hence 364.
    EXPECT_EQ(log.configured - rig.values.data(), ptrdiff_t(364 + od::FX_START[u])) << u;
    EXPECT_EQ(log.configured_len, size_t(od::FX_START[u + 1] - od::FX_START[u] - 2)) << u;
  }
  EXPECT_EQ(rig.logs[0].configured_len, 12u);
  EXPECT_EQ(rig.logs[0].configured[0], 364.0f);
  EXPECT_EQ(rig.logs[14].configured_len, 1u);
  EXPECT_EQ(rig.logs[14].configured[0], 482.0f);
  EXPECT_EQ(rig.logs[16].configured_len, 6u);
  // The last unit's six rows start at 495 and end at 500, the last of the 501 values.
  EXPECT_EQ(rig.logs[16].configured[0], 495.0f);

  // One chunk is enough: a unit runs from the first chunk of its fade. This checks the slices cut
  // by process, which gets just the effect rows, against those cut by configure.
  rig.run(std::vector<float>(16, 0.1f), 16);
  for (uint32_t u = 0; u < 17; ++u) {
    EXPECT_EQ(rig.logs[u].ran_len, rig.logs[u].configured_len) << u;
    EXPECT_EQ(rig.logs[u].ran[0], float(364 + od::FX_START[u])) << u;
  }

  Order bad = identity();
  bad[3] = 17;
  EXPECT_DEATH(rig.rack.configure(rig.values, bad, false), "outside 0..16");
  // The row count must match exactly; one row short ends the program.
  EXPECT_DEATH(rig.rack.configure(std::span<const float>(rig.values).first(500), identity(), false), "501 rows");
}

TEST(EffectRack, ProcessesAtMostSixtyFourFramesWithoutAllocating) {
  Rig rig;
  for (uint32_t u = 0; u < 17; ++u) rig.set_on(u, true);
  // An odd number of sign flips turns 1 into -1, so a processed frame can be told from an
  // untouched one by its sign.
  rig.run(std::vector<float>(1024, 1.0f), 16);  // every unit fully on: 17 sign flips
  // Both channels are allocated before the counter starts, so that it sees the rack's work alone.
  std::vector<float> l(100, 1.0f), r(100, 1.0f);
  {
    ts::AllocCounter count;
    Order other = identity();
    std::swap(other[2], other[5]);
    rig.rack.configure(rig.values, other, true);
    // One call with 100 frames while a dip is pending. The first 64 are processed and the
    // remaining 36 must keep their input value.
    rig.rack.process(rig.fx_values(), l, r, dsp::ProcessCtx{}, 220.0f);
    rig.rack.configure(rig.values, identity(), false);
    EXPECT_EQ(count.allocations(), 0u);
  }
  // Frame 63 is still negative because 64 of the 192 dip frames leave the gain well above 0.
  EXPECT_LT(l[63], 0.0f);
  for (size_t i = 64; i < l.size(); ++i) ASSERT_EQ(l[i], 1.0f) << i;
}

TEST(EffectRack, ResetGivesTheSameOutputAgain) {
  const std::vector<float> dirt = ts::noise(2000, 3), in_l = ts::noise(1200, 4), in_r = ts::sine(500, 48000, 1200);
  auto fill = [](Rig& rig) {
    for (uint32_t u = 0; u < 17; ++u) rig.set_on(u, true);
    rig.rack.configure(rig.values, identity(), false);
  };
  // With a memory the output depends on earlier samples, so anything left over in a unit would
  // change the result.
  Rig fresh(48000.0f, -0.9f, 0.5f);
  fill(fresh);
  std::vector<float> r0 = in_r;
  const std::vector<float> l0 = fresh.run(in_l, 16, &r0);

  Rig used(48000.0f, -0.9f, 0.5f);
  fill(used);
  used.run(dirt, 16);
  Order other = identity();
  std::swap(other[0], other[16]);
  // This dip runs to its end, leaving units 0 and 16 swapped. The next change back to the plain
  // order gets just 32 of its 192 frames, so the reset falls in the middle of a dip.
  used.rack.configure(used.values, other, true);
  used.run(dirt, 16);
  used.rack.configure(used.values, identity(), true);
  used.run(std::vector<float>(32, 0.3f), 16);
  used.rack.reset();
  // The fades go back to 0 although the switches are on, so the units fade in again just as they
  // do in the fresh rack.
  for (uint32_t u = 0; u < 17; ++u) EXPECT_EQ(used.rack.fade(u), 0.0f);
  std::vector<float> r1 = in_r;
  const std::vector<float> l1 = used.run(in_l, 16, &r1);
  EXPECT_EQ(l0, l1);
  EXPECT_EQ(r0, r1);
  // The channels get different input, so equal outputs here would mean that the comparisons above
  // prove little.
  EXPECT_NE(l0, r0);
}

}  // namespace
