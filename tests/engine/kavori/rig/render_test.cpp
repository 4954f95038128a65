/*
 * Renders whole signals offline through a rig and checks length, level, alignment and agreement
 * with the live processor. Test signals go through kr::render with a knob array, and the results
 * are compared by mean level, by peak position or sample by sample. Rigs made from one-tap
 * captures have a gain known in advance, which makes the expected decibels exact. Level
 * comparisons skip the start of the signal, where filters are still settling.
 */
#include "engine/kavori/rig/render.h"

#include <gtest/gtest.h>

#include "tests/support/nam_fixtures.h"

#include <cmath>
#include <numbers>

#include "engine/kavori/excite/loudness.h"
#include "engine/kavori/rig/kavori.h"

namespace {

using kavori::Instrument;
using kavori::Rig;
namespace kr = kavori::rig;

kavori::nam::Capture linear_capture(double rate, float tap) { return kst::nam_fixture::one_tap(rate, tap); }

std::vector<float> sine(size_t n, double hz = 1000.0, double amp = 0.25) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(amp * std::sin(2.0 * std::numbers::pi * hz * double(i) / 48000.0));
  return v;
}

// Mean power in dB from sample `from` to the end. `from` must lie below the size, since the sum is
// divided by the number of samples left.
double level_db(const std::vector<float>& y, size_t from) {
  double s = 0;
  for (size_t i = from; i < y.size(); ++i) s += double(y[i]) * y[i];
  return 10.0 * std::log10(s / double(y.size() - from));
}

// Sixty points of 0 dB make the cabinet curve flat, so level and timing can be attributed to the
// rest of the path.
Rig flat(Rig r) {
  r.cab_db.assign(60, 0.0f);
  return r;
}

TEST(RigRender, BothPathsKeepTheLengthAndTheLevelKnob) {
  const Rig amp = Rig::starter(Instrument::Guitar, "crunch");
  Rig nam = Rig::from_nam(linear_capture(44100, 0.5f), Instrument::Guitar, kavori::CabChoice::Off);
  auto knobs = kr::neutral_knobs();
  EXPECT_TRUE(kr::render(amp, knobs, {}, 48000.0f).empty());
  EXPECT_TRUE(kr::render(nam, knobs, {}, 48000.0f).empty());

  const std::vector<float> x = sine(9600);
  // The cast gives both list entries the type const Rig*; without it the loop's list would mix two
  // pointer types and not compile.
  for (const Rig* r : {&amp, static_cast<const Rig*>(&nam)}) {
    const std::vector<float> base = kr::render(*r, knobs, x, 48000.0f);
    ASSERT_EQ(base.size(), x.size());
    auto louder = knobs;
    // Knobs are addressed by their position in kParams, where 7 is level_db and 6, used further
    // down, is cab_blend.
    louder[7] = 6.0f;
    const std::vector<float> up = kr::render(*r, louder, x, 48000.0f);
    EXPECT_NEAR(level_db(up, 4800) - level_db(base, 4800), 6.0, 0.01) << r->name;  // 10^(6/20)
  }

  // The bridge of a 44.1 kHz capture delays by 37 samples; the render lines the output up: an
  // impulse at sample 0 comes out centred on sample 0.
  std::vector<float> click(2000, 0.0f);
  // Placed at 100 rather than 0 so that a shift in either direction shows: an uncorrected delay of
  // 37 would put the peak at 137.
  click[100] = 1.0f;
  const std::vector<float> y = kr::render(flat(nam), knobs, click, 48000.0f);
  size_t peak = 0;
  for (size_t i = 0; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
  EXPECT_EQ(peak, 100u);

  // With the blend at the threshold the one-channel path gives the channel output.
  auto dry = knobs;
  dry[6] = 5e-4f;
  auto none = knobs;
  none[6] = 0.0f;
  EXPECT_EQ(kr::render(amp, dry, x, 48000.0f), kr::render(amp, none, x, 48000.0f));

  // A flat linear rig carrying one tap of 0.5 plays a sine 6.02 dB down.
  Rig half = flat(Rig::from_nam(linear_capture(48000, 0.5f), Instrument::Guitar, kavori::CabChoice::Off));
  // from_nam has already chosen a level that makes up for the quiet tap, so it is cleared to leave
  // the bare loss of 20 * log10(0.5) = -6.02 dB.
  half.level_db = 0;
  const std::vector<float> h = kr::render(half, knobs, x, 48000.0f);
  EXPECT_NEAR(level_db(h, 4800) - level_db(x, 4800), -6.02, 0.02);
}

TEST(RigRender, LevellingBringsRigsToACommonLoudness) {
  // The level is -20 minus the loudness, held within -36 to 36: -70 asks for 50 and gets 36, and
  // 20 asks for -40 and gets -36. A loudness that is not a number leaves the level at 0.
  EXPECT_EQ(kavori::level_from_loudness(-20.0f), 0.0);
  EXPECT_EQ(kavori::level_from_loudness(-70.0f), 36.0);
  EXPECT_EQ(kavori::level_from_loudness(20.0f), -36.0);
  EXPECT_EQ(kavori::level_from_loudness(NAN), 0.0);
  for (Instrument i : {Instrument(Instrument::Guitar), Instrument(Instrument::Bass)}) {
    const Rig tenth = Rig::from_nam(linear_capture(48000, 0.1f), i, kavori::CabChoice::Off);
    // A tap of 0.1 costs 20 dB. The 24 dB needed to reach -20 means the phrase measures -44
    // through it, while a capture with no output stops at the upper limit.
    EXPECT_NEAR(tenth.level_db, 24.0, 0.02) << i.word();
    const Rig silent = Rig::from_nam(linear_capture(48000, 0.0f), i, kavori::CabChoice::Off);
    EXPECT_EQ(silent.level_db, 36.0) << i.word();
  }
}

TEST(RigRender, TheProcessorPlaysWhatTheRenderGives) {
  Rig rig = Rig::starter(Instrument::Guitar, "edge");
  rig.cab_db.assign(60, 0.0f);  // a flat cabinet: the live FIR and the offline one both pass
  auto knobs = kr::neutral_knobs();
  knobs[0] = 6.0f;
  const std::vector<float> x = sine(48000, 220.0, 0.3);
  const std::vector<float> offline = kr::render(rig, knobs, x, 48000.0f);
  auto k = std::make_unique<kr::Kavori>();
  k->prepare(512, 48000.0f);
  k->set_state(rig.to_state());
  k->set_params({{"gain", 6.0}});
  std::vector<float> l = x, r = x;
  for (size_t at = 0; at < x.size(); at += 512)
    k->process(l.data() + at, r.data() + at, uint32_t(std::min<size_t>(512, x.size() - at)), dsp::ProcessCtx{});
  // Compared only from half a second on, after the live path's parameter smoothing has died away.
  // The last of the 512-frame blocks holds 384 frames, as 48000 = 93 * 512 + 384.
  for (size_t i = 24000; i < x.size(); ++i) ASSERT_NEAR(l[i], offline[i], 1e-5f) << i;
}

}  // namespace
