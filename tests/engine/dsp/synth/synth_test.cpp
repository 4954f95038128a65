#include "engine/dsp/synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::MidiEvent;
using dsp::synth::Synth;
using testing_support::params;

dsp::MidiEvent on(uint8_t key, uint8_t vel = 100, uint32_t frame = 0) { return {frame, 0x90, key, vel}; }
dsp::MidiEvent off(uint8_t key, uint32_t frame = 0) { return {frame, 0x80, key, 0}; }
dsp::MidiEvent cc(uint8_t n, uint32_t frame = 0) { return {frame, 0xB3, n, 0}; }

std::unique_ptr<Synth> make(const dsp::ParamMap& m = {}) {
  auto s = std::make_unique<Synth>();
  s->prepare(512, 48000.0f);
  s->set_params(testing_support::defaults_with("synth", m));
  return s;
}

using testing_support::play;

TEST(Synth, NoteHandlingStealingAndAllNotesOff) {
  auto s = make();
  for (uint8_t k = 0; k < 16; ++k) s->handle(on(uint8_t(40 + k)));
  s->handle(on(80));  // the 17th takes the voice of key 40, whose note-on came first
  EXPECT_EQ(s->voice(0).note, 80);
  EXPECT_EQ(s->voice(1).note, 41);
  s->handle(on(81));
  EXPECT_EQ(s->voice(1).note, 81);

  auto twice = make();
  twice->handle(on(60));
  twice->handle(on(60));
  twice->handle(on(62));
  twice->handle(off(60));
  EXPECT_EQ(twice->voice(0).stage, 4);
  EXPECT_EQ(twice->voice(1).stage, 4);
  EXPECT_EQ(twice->voice(2).stage, 1);
  twice->handle(on(62, 0));  // velocity 0 is a note-off
  EXPECT_EQ(twice->voice(2).stage, 4);

  for (uint8_t n : {120, 123}) {
    auto c = make();
    const auto out = play(*c, {on(60, 100, 0), on(64, 100, 0), cc(n, 24000)}, 24000 + 4800);
    EXPECT_EQ(c->voice(0).stage, 4) << int(n);
    EXPECT_EQ(c->voice(1).stage, 4) << int(n);
    // Released, not cut: the sound goes on after the controller and dies away.
    EXPECT_GT(testing_support::peak(out.l, 24000, 24100), 0.5 * testing_support::peak(out.l, 23900, 24000));
    EXPECT_LT(testing_support::peak(out.l, 28000), 0.5 * testing_support::peak(out.l, 23900, 24000));
  }
}

TEST(Synth, PitchBendAndWaveChoice) {
  auto s = make();
  EXPECT_EQ(s->bend_ratio(), 1.0f);
  s->handle({0, 0xE5, 0x7F, 0x7F});
  EXPECT_FLOAT_EQ(s->bend_ratio(), 1.1224462f);
  EXPECT_FLOAT_EQ(s->bend_ratio(), float(std::exp2(8191.0 / 8192.0 * 2.0 / 12.0)));
  s->handle({0, 0xE0, 0, 0});
  EXPECT_EQ(s->bend_ratio(), float(std::exp2(-1.0 / 6.0)));
  EXPECT_FLOAT_EQ(s->bend_ratio(), 0.8908987f);

  // Any wave value from 2.5 up plays the triangle.
  auto tri = make(params({{"wave", 3}}));
  const auto reference = play(*tri, {on(57)}, 4800);
  for (double w : {3.4, 7.0}) {
    auto t = make(params({{"wave", w}}));
    EXPECT_EQ(play(*t, {on(57)}, 4800).l, reference.l) << w;
  }
  auto sine = make(params({{"wave", 2}}));
  EXPECT_NE(play(*sine, {on(57)}, 4800).l, reference.l);
}

// Every note of every wave at 8, 22.05 and 48 kHz, pitch bend down, centred and up: no note at
// a low rate sounds louder than the same note at 48 kHz (a note whose pitch passes 0.45 of the
// rate plays nothing), and no phase step runs away. The level is the RMS of the sustained note,
// within 0.5 dB (the low-pass clamped below half the rate, and the aliases of the triangle, which
// is not band-limited); its peak within 1.5 dB.
TEST(Synth, EveryNoteAtLowRatesStaysWithinItsLevelAt48kHz) {
  struct Level {
    double rms, peak;
  };
  const auto level_of = [](float rate, int wave, uint8_t key, uint8_t bend) {
    Synth s;
    s.prepare(512, rate);
    s.set_params(testing_support::defaults_with("synth", params({{"wave", wave}})));
    const auto out = play(s, {{0, 0xE0, bend, bend}, on(key, 127)}, size_t(rate * 0.4));
    return Level{testing_support::rms(out.l, size_t(rate * 0.3)), testing_support::peak(out.l)};
  };
  for (int wave = 0; wave < 4; ++wave)
    for (int key = 0; key < 128; ++key)
      for (const uint8_t bend : {uint8_t(0), uint8_t(64), uint8_t(127)}) {
        const Level reference = level_of(48000.0f, wave, uint8_t(key), bend);
        ASSERT_LT(reference.peak, 0.5) << wave << " " << key;
        for (const float rate : {8000.0f, 22050.0f}) {
          const Level l = level_of(rate, wave, uint8_t(key), bend);
          EXPECT_LE(l.rms, reference.rms * 1.06 + 1e-9) << "wave " << wave << " key " << key << " at " << rate;
          EXPECT_LE(l.peak, reference.peak * 1.19 + 1e-9) << "wave " << wave << " key " << key << " at " << rate;
        }
      }
  // The highest note at 8 kHz lies far above half the rate: silence.
  EXPECT_EQ(level_of(8000.0f, 0, 127, 64).peak, 0.0);
  EXPECT_GT(level_of(8000.0f, 0, 100, 64).peak, 0.01);
}

// The limit 0.45 of the rate at its edge, at 8 kHz (3600 Hz): A7 (3520 Hz) sounds and A#7
// (3729 Hz, between the limit and half the rate) is silent; a full bend up (about two
// semitones) takes G7 to 3520 Hz (sounds) and G#7 to 3729 Hz (silent), and a full bend down
// brings A#7 back below the limit.
TEST(Synth, TheLimitBelowHalfTheRateHoldsWithPitchBend) {
  struct Case {
    uint8_t key;
    uint8_t bend;  // both data bytes of the bend message: 0 down, 64 centred, 127 up
    bool sounds;
  };
  const Case cases[] = {
      {105, 64, true}, {106, 64, false}, {103, 127, true}, {104, 127, false},
      {104, 64, true}, {106, 0, true},   {108, 0, false},
  };
  for (const Case& c : cases) {
    for (int wave = 0; wave < 4; ++wave) {
      Synth s;
      s.prepare(512, 8000.0f);
      s.set_params(testing_support::defaults_with("synth", params({{"wave", wave}})));
      const auto out = play(s, {{0, 0xE0, c.bend, c.bend}, on(c.key, 127)}, 4000);
      const double peak = testing_support::peak(out.l);
      if (c.sounds)
        EXPECT_GT(peak, 0.01) << "key " << int(c.key) << " bend " << int(c.bend) << " wave " << wave;
      else
        EXPECT_EQ(peak, 0.0) << "key " << int(c.key) << " bend " << int(c.bend) << " wave " << wave;
    }
  }
  // A note bent past the limit while it sounds falls silent, and sounds again bent back.
  Synth s;
  s.prepare(512, 8000.0f);
  s.set_params(testing_support::defaults_with("synth", {}));
  const auto out = play(s, {on(104, 127), {2000, 0xE0, 127, 127}, {4000, 0xE0, 0, 64}}, 6000);
  const auto peak_in = [&](size_t a, size_t b) {
    float p = 0;
    for (size_t i = a; i < b; ++i) p = std::max(p, std::fabs(out.l[i]));
    return p;
  };
  EXPECT_GT(peak_in(1000, 2000), 0.01f);
  EXPECT_EQ(peak_in(2000, 4000), 0.0f);
  EXPECT_GT(peak_in(4500, 6000), 0.01f);
}

TEST(Synth, EnvelopeFigures) {
  auto s = make(params({{"sustain", 0.7}, {"decay_ms", 200}}));
  EXPECT_FLOAT_EQ(s->attack_increment(), 1.0f / 240.0f);
  s->handle(on(60));
  std::vector<float> l(1), r(1);
  int frames = 0;
  float before = 0.0f;
  while (s->voice(0).stage != 3 && frames < 48000) {
    before = s->voice(0).envelope;
    s->process(l.data(), r.data(), 1, {});
    ++frames;
  }
  ASSERT_EQ(s->voice(0).stage, 3);
  EXPECT_LE(std::fabs(s->voice(0).envelope - 0.7f), 0.001f);
  EXPECT_GT(std::fabs(before - 0.7f), 0.001f);  // it entered stage 3 on the first frame within reach
  // Attack 240 frames, then the decay's time constant of 50 ms to within 0.001 of the level.
  const double expected = 240 + 0.05 * 48000 * std::log(0.3 / 0.001);
  EXPECT_NEAR(frames, expected, 8.0);  // 32-bit steps round both stages a little
}

TEST(Synth, ASustainedSineHasTheExpectedAmplitude) {
  auto s = make(params({{"wave", 2}}));
  const auto out = play(*s, {on(57, 127)}, 48000);
  const double amp = testing_support::peak(out.l, 24000);
  EXPECT_NEAR(amp, 0.1758, 0.1758 * 0.005);
  EXPECT_NEAR(testing_support::to_db(amp), -15.10, 0.05);
  EXPECT_EQ(out.l, out.r);
}

TEST(Synth, AReleasedVoiceStopsExactlyBelowTheThreshold) {
  auto s = make(params({{"wave", 2}, {"release_ms", 20}}));
  play(*s, {on(69, 127)}, 4800);
  s->handle(off(69));
  std::vector<float> l(1), r(1);
  bool stopped = false;
  for (int i = 0; i < 48000 && !stopped; ++i) {
    const float env = s->voice(0).envelope;
    s->process(l.data(), r.data(), 1, {});
    if (env * s->release_coefficient() < 1e-4f) {
      EXPECT_EQ(s->voice(0).stage, 0);
      EXPECT_EQ(l[0], 0.0f);  // the frame it falls below contributes nothing
      stopped = true;
    } else {
      ASSERT_EQ(s->voice(0).stage, 4);
    }
  }
  EXPECT_TRUE(stopped);
  const auto after = play(*s, {}, 4800);
  for (float v : after.l) ASSERT_EQ(v, 0.0f);
}

TEST(Synth, EventsLandOnTheirFrame) {
  auto s = make(params({{"attack_ms", 0.5}}));
  const auto out = play(*s, {on(60, 127, 300)}, 1024, 512);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
  EXPECT_NE(out.l[301], 0.0f);
}

TEST(Synth, SilenceResetAndAllocation) {
  auto s = make(params({{"resonance", 8}, {"cutoff", 300}}));
  const std::vector<MidiEvent> song = {on(48, 90, 0), on(55, 60, 100), on(60, 127, 2000), off(48, 9000),
                                       off(55, 9000), off(60, 12000)};
  const auto first = play(*s, song, 96000);
  for (size_t i = 48000; i < first.l.size(); ++i) ASSERT_EQ(first.l[i], 0.0f) << i;
  EXPECT_TRUE(testing_support::all_clean(first.l));
  s->handle(on(70));
  play(*s, {}, 3000);
  s->reset();
  EXPECT_EQ(play(*s, song, 96000).l, first.l);

  const dsp::ParamMap m = testing_support::defaults_with("synth", params({{"cutoff", 2000}}));
  std::vector<float> l(512), r(512);
  const MidiEvent burst[] = {on(60, 100, 10), on(67, 100, 20), {30, 0xE0, 0, 80}, off(60, 40)};
  testing_support::AllocCounter counter;
  for (int i = 0; i < 100; ++i) {
    s->set_params(m);
    dsp::ProcessCtx ctx;
    ctx.events = burst;
    s->process(l.data(), r.data(), 512, ctx);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(Synth, MetersCountVoicesAndTheLargestEnvelope) {
  auto s = make();
  play(*s, {on(60), on(64), on(67)}, 48000);
  EXPECT_EQ(s->tap()->load(0), 3.0f);
  EXPECT_NEAR(s->tap()->load(1), 0.7f, 0.001f);
  EXPECT_EQ(s->tap()->rings.size(), 1u);
}

TEST(Synth, Record) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("synth");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Basic Synth");
  EXPECT_TRUE(info->instrument);
  EXPECT_EQ(info->params.size(), 8u);
  ASSERT_TRUE(info->plugin.has_value());
  EXPECT_EQ(std::string_view(info->plugin->code), "Bsyn");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Instrument|Synth");
}

}  // namespace
