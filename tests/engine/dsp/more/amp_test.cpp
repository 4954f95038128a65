// The amp: its tube curve, the filter list the panel draws, the voicings and the designs near the
// top of a low sample rate.
#include "engine/dsp/more/amp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/dsp/more/amp_family.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Rig;
using dsp::FilterKind;
using dsp::more::Amp;
using namespace testing_support;

const Amp& amp_of(const Rig& rig) { return static_cast<const Amp&>(*rig.dev); }

TEST(AmpTube, ZeroGivesZeroForAnyBiasAndTheHalvesDiffer) {
  for (float bias : {0.0f, 0.15f, -0.1f, 0.7f}) EXPECT_EQ(dsp::more::amp_tube(0.0f, bias), 0.0f) << bias;
  EXPECT_FLOAT_EQ(dsp::more::amp_tube(1.0f, 0.15f), std::tanh(1.15f) - std::tanh(0.15f));
  EXPECT_GT(std::fabs(dsp::more::amp_tube(3.0f, 0.15f)), 0.0f);
  EXPECT_NE(dsp::more::amp_tube(3.0f, 0.15f), -dsp::more::amp_tube(-3.0f, 0.15f));
}

TEST(AmpFilters, FourToneRowsThenSixCabinetRows) {
  const auto off = dsp::more::amp_filters(false, 1, 2, 3, 4);
  ASSERT_EQ(off.size(), 4u);
  EXPECT_EQ(off[0].kind, FilterKind::LowShelf);
  EXPECT_EQ(off[0].freq_hz, 130.0f);
  EXPECT_EQ(off[0].gain_db, 1.0f);
  EXPECT_EQ(off[1].kind, FilterKind::Peaking);
  EXPECT_EQ(off[1].q, 0.7f);
  EXPECT_EQ(off[2].kind, FilterKind::HighShelf);
  EXPECT_EQ(off[2].freq_hz, 3200.0f);
  EXPECT_EQ(off[3].freq_hz, 4200.0f);
  EXPECT_EQ(off[3].gain_db, 4.0f);

  const auto on = dsp::more::amp_filters(true, 0, 0, 0, 0);
  ASSERT_EQ(on.size(), 10u);
  const struct {
    FilterKind kind;
    float f, q, g;
  } cab[6] = {{FilterKind::HighPass, 85, 0.9f, 0},  {FilterKind::Peaking, 115, 1.2f, 3},
              {FilterKind::Peaking, 420, 1.0f, -3.5f}, {FilterKind::Peaking, 2700, 1.3f, 4},
              {FilterKind::LowPass, 5200, 0.8f, 0}, {FilterKind::LowPass, 6000, 0.6f, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(on[size_t(4 + i)].kind, cab[i].kind) << i;
    EXPECT_EQ(on[size_t(4 + i)].freq_hz, cab[i].f) << i;
    EXPECT_EQ(on[size_t(4 + i)].q, cab[i].q) << i;
    EXPECT_EQ(on[size_t(4 + i)].gain_db, cab[i].g) << i;
  }
}

TEST(Amp, SilenceGivesSilence) {
  for (double model : {0.0, 1.0, 2.0}) {
    Rig rig("amp", {{"model", model}, {"gain_db", 48.0}, {"bass", 12.0}});
    const std::vector<float> y = rig.run(std::vector<float>(4800, 0.0f));
    EXPECT_EQ(peak(y), 0.0) << model;
    EXPECT_EQ(rig.meter(0), 0.0f);
    EXPECT_EQ(rig.meter(1), 0.0f);
    EXPECT_EQ(rig.meter(2), 0.0f);
  }
}

TEST(Amp, At16kHzTheCleanToneLowPassIsDesignedAt7840Hz) {
  Rig rig("amp", {{"model", 0.0}}, 16000.0f);
  dsp::Biquad want;
  dsp::more::amp_design(want, FilterKind::LowPass, 16000.0f, 7840.0f, 1.414f, 1.0f);
  for (int ch = 0; ch < 2; ++ch) {
    const dsp::Biquad& got = amp_of(rig).section(ch, Amp::kToneLp);
    EXPECT_EQ(got.b0, want.b0);
    EXPECT_EQ(got.b1, want.b1);
    EXPECT_EQ(got.a1, want.a1);
    EXPECT_EQ(got.a2, want.a2);
  }
  // The same section as the generic cookbook design at 7840 Hz, up to 32-bit rounding.
  dsp::Biquad ref;
  ref.set(FilterKind::LowPass, 16000.0f, 7840.0f, 0.707f, 0.0f);
  EXPECT_NEAR(want.b0, ref.b0, 1e-4f);
  EXPECT_NEAR(want.a1, ref.a1, 1e-4f);
  EXPECT_NEAR(want.a2, ref.a2, 1e-4f);
  // The 9000 Hz designed at 16 kHz is not a pass-through, and every fixed frequency above 7840 Hz
  // lands on the same design.
  EXPECT_NE(want.b0, 1.0f);
}

TEST(Amp, ModelRoundsHalvesUpAndStaysInRange) {
  const struct {
    double in;
    uint8_t model;
  } cases[] = {{0.5, 1}, {1.5, 2}, {-3.0, 0}, {7.0, 2}, {0.49, 0}, {std::nan(""), 1}};
  for (const auto& c : cases) {
    Rig rig("amp", {{"model", c.in}});
    EXPECT_EQ(amp_of(rig).model(), c.model) << c.in;
  }
}

TEST(Amp, CabAtExactlyHalfIsOff) {
  Rig half("amp", {{"cab", 0.5}}), on("amp", {{"cab", 0.51}});
  EXPECT_FALSE(amp_of(half).cab());
  EXPECT_TRUE(amp_of(on).cab());
}

TEST(Amp, AnEmptyMapPlaysAtMinus6dB) {
  Rig empty("amp");
  empty.dev->prepare(1024, 48000.0f);
  empty.dev->set_params({});
  Rig minus6("amp", {{"level_db", -6.0}});
  const std::vector<float> x = sine(220.0, 48000.0, 4800, 0.3);
  EXPECT_EQ(empty.run(x), minus6.run(x));
}

TEST(Amp, MoreModelMoreDistortion) {
  // The same 220 Hz tone through each voicing: the high-gain chain squashes it hardest, so its
  // crest factor (peak over RMS) is the lowest.
  double crest[3];
  for (int m = 0; m < 3; ++m) {
    Rig rig("amp", {{"model", double(m)}, {"cab", 0.0}});
    const std::vector<float> y = rig.run(sine(220.0, 48000.0, 24000, 0.5));
    crest[m] = peak(y, 4800) / rms(y, 4800);
  }
  EXPECT_LT(crest[2], crest[0]);
}

TEST(Amp, MetersReadInputDriveAndOutputPeaks) {
  Rig rig("amp", {{"gain_db", 12.0}});
  std::vector<float> x = sine(440.0, 48000.0, 4800, 0.25), r = x;
  rig.run(x, r, 4800);
  EXPECT_NEAR(rig.meter(0), 0.25f, 1e-3f);
  EXPECT_GT(rig.meter(1), rig.meter(0));
  EXPECT_NEAR(rig.meter(2), peak(x), 1e-6);
  auto* ring = rig.dev->tap()->ring(0);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->written(), 4800u);
  EXPECT_FLOAT_EQ(ring->at(4799), 0.5f * (x[4799] + r[4799]));
  rig.dev->process(x.data(), r.data(), 0, rig.ctx);
  EXPECT_EQ(rig.meter(0), 0.0f);
  EXPECT_EQ(rig.meter(2), 0.0f);
}

TEST(Amp, RowsAreAsListed) {
  const auto rows = dsp::more::amp_rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].name, "model");
  EXPECT_EQ(rows[0].unit, "enum");
  EXPECT_EQ(rows[6].name, "cab");
  EXPECT_EQ(rows[6].unit, "bool");
  EXPECT_EQ(rows[7].name, "level_db");
  EXPECT_EQ(rows[7].def, -10.0);
  EXPECT_EQ(rows[7].min, -36.0);
}

}  // namespace

namespace {

// The level (dB) of a quiet tone through the clean amp without its cabinet, so that only the
// linear filters shape it.
double tone_db(double freq, const dsp::ParamMap& tone) {
  dsp::ParamMap m = {{"model", 0.0}, {"gain_db", 0.0}, {"cab", 0.0}, {"level_db", 0.0}};
  for (const auto& [k, v] : tone) m[k] = v;
  Rig rig("amp", m);
  const std::vector<float> y = rig.run(sine(freq, 48000.0, 24000, 0.001));
  return to_db(rms(y, 12000));
}

TEST(Amp, TheTrebleKnobLiftsAndCutsHighTonesAsThePanelDrawsIt) {
  // The panel draws the tone stack from `amp_filters`; the processor must sound like it: at 5 kHz
  // a treble setting moves the tone by the drawn shelf (about its full gain), at 200 Hz hardly.
  for (const double treble : {-12.0, -6.0, 6.0, 12.0}) {
    for (const double freq : {200.0, 5000.0}) {
      dsp::Biquad shelf;
      const auto rows = dsp::more::amp_filters(false, 0, 0, float(treble), 0);
      shelf.set(rows[2].kind, 48000.0f, rows[2].freq_hz, rows[2].q, rows[2].gain_db);
      const double drawn = to_db(shelf.magnitude(freq, 48000.0));
      const double heard = tone_db(freq, {{"treble", treble}}) - tone_db(freq, {{"treble", 0.0}});
      EXPECT_NEAR(heard, drawn, 0.5) << "treble " << treble << " at " << freq << " Hz";
    }
  }
  // Treble 0 leaves the high tones where the other controls put them: a 5 kHz tone sits within a
  // few dB of a 1 kHz one, not far below.
  EXPECT_NEAR(tone_db(5000, {}) - tone_db(1000, {}), 0.0, 6.0);
}

}  // namespace

namespace {

// FNV-1a over the bits of both channels.
uint64_t render_hash(const std::vector<float>& l, const std::vector<float>& r) {
  uint64_t h = 1469598103934665603ull;
  for (const std::vector<float>* ch : {&l, &r})
    for (float v : *ch) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
    }
  return h;
}

// Renders of every model with and without the cabinet, a gain that glides halfway, and one buffer
// as both channels, pinned to hashes of the floats the frame-by-frame evaluation gave.
TEST(Amp, RendersKeepTheFloatsOfTheFrameByFrameEvaluation) {
  struct Case {
    double model, cab;
    bool one_buffer;
    uint64_t hash;
  };
  const Case cases[] = {
      {0, 1, false, 6046441631948122803ull},
      {1, 1, false, 8879166028388480593ull},
      {2, 1, false, 7102109314481628435ull},
      {2, 0, false, 7364564117325966913ull},
      {1, 0, false, 7890813013156386834ull},
      {2, 1, true, 13000105794710152643ull},
  };
  std::vector<float> l0 = noise(9000, 11, 0.2), r0(l0.size());
  for (size_t i = 0; i < l0.size(); ++i) {
    r0[i] = 0.4f * float(std::sin(0.011 * double(i))) - 0.3f * l0[i];
    l0[i] += 0.3f * float(std::sin(0.023 * double(i)));
  }
  for (const Case& c : cases) {
    Amp a;
    a.prepare(512, 48000.0f);
    a.set_params({{"model", c.model}, {"cab", c.cab}, {"gain_db", 30.0}, {"bass", 3.0}, {"treble", -2.0}});
    std::vector<float> l = l0, r = c.one_buffer ? l0 : r0;
    dsp::ProcessCtx ctx;
    for (size_t at = 0; at < l.size(); at += 100) {
      if (at == 4500) a.set_params({{"model", c.model}, {"cab", c.cab}, {"gain_db", 12.0}, {"level_db", -2.0}});
      const uint32_t n = uint32_t(std::min<size_t>(100, l.size() - at));
      a.process(l.data() + at, c.one_buffer ? l.data() + at : r.data() + at, n, ctx);
    }
    EXPECT_EQ(render_hash(l, c.one_buffer ? l : r), c.hash) << &c - cases;
  }
}

}  // namespace
