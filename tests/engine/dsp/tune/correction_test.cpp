// The pitch corrector's grain preparation, one grain at a time with the sung pitch set exactly:
// target choice with hysteresis, tolerance, retune speed, MIDI targets, the note range and the
// pitch and grain ratios. With no marks stored, the lookup answers the predicted period, so the
// sung period of a grain is whatever `pred_period` holds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/tune/tune.h"
#include "tests/support/device_rig.h"
#include "tests/support/vowel.h"

namespace {

using dsp::ParamMap;
using dsp::tune::Tune;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::note_hz;

// A corrector at the start of a voiced stretch, before its first prepared grain.
std::unique_ptr<Tune> started(const ParamMap& overrides, float rate = 48000.0f, double first_note = 60.0) {
  auto t = std::make_unique<Tune>();
  t->prepare(1024, rate);
  t->set_params(defaults_with("tune", overrides));
  t->pred_period = float(rate / note_hz(first_note));
  t->start_grain();
  return t;
}

// One grain sung at `note` (or with the sung period `period`): prepared and launched.
void sing_period(Tune& t, float period) {
  t.pred_period = period;
  t.prepare_grain();
  t.launch_grain();
}
void sing(Tune& t, double note, int grains = 1) {
  for (int i = 0; i < grains; ++i) sing_period(t, float(double(t.sample_rate) / note_hz(note)));
}

ParamMap own(const ParamMap& m) {
  ParamMap out = m;
  out["follow_project"] = 0;
  return out;
}

TEST(TuneCorrection, TheNearestAllowedNoteIsTheTargetTheLowerOnATie) {
  {
    auto t = started(own({}));  // C major
    sing(*t, 61.4);
    EXPECT_TRUE(t->has_target);
    EXPECT_EQ(t->target_note, 62);
    EXPECT_NEAR(t->sung, 61.4f, 1e-4f);
    EXPECT_NEAR(t->target, 62.0f, 1e-6f);
  }
  {
    // 44000 / 100 = 440 Hz: exactly MIDI 69, halfway between G and B of a G-and-B scale.
    auto t = started(own(params({{"scale", 13}, {"note_c", 0}, {"note_cs", 0}, {"note_d", 0}, {"note_ds", 0},
                                 {"note_e", 0}, {"note_f", 0}, {"note_fs", 0}, {"note_gs", 0}, {"note_a", 0},
                                 {"note_as", 0}})),
                     44000.0f);
    sing_period(*t, 100.0f);
    EXPECT_EQ(t->sung, 69.0f);
    EXPECT_EQ(t->target_note, 67);
  }
  {
    // A tuning grid moved by the reference and detune: the target is a note of the grid.
    auto t = started(own(params({{"reference_hz", 466}})));
    sing(*t, 61.4 + 0.99392);
    EXPECT_EQ(t->target_note, 62);
    EXPECT_NEAR(t->target, 62.99392f, 1e-4f);
  }
}

TEST(TuneCorrection, AHeldTargetStaysUntilAnotherNoteIsMoreThan015SemitoneNearer) {
  auto t = started(own(params({{"hard_tune", 1}})));
  sing(*t, 61.4);
  ASSERT_EQ(t->target_note, 62);
  sing(*t, 60.95, 4);  // 1.05 from D, 0.95 from C: within 0.15
  EXPECT_EQ(t->target_note, 62);
  EXPECT_NEAR(t->correction, 1.05f, 1e-3f);
  sing(*t, 60.93, 4);  // D holds down to 60.925
  EXPECT_EQ(t->target_note, 62);
  sing(*t, 60.9, 1);  // the median still holds two readings at 60.93
  EXPECT_EQ(t->target_note, 62);
  const float dt = t->next_syn_period / t->sample_rate;
  sing(*t, 60.9, 1);
  EXPECT_EQ(t->target_note, 60);
  EXPECT_NEAR(t->correction, -0.9f, 1e-3f);
  EXPECT_EQ(t->note_time, dt);  // a new note starts its clock
}

TEST(TuneCorrection, ToleranceLeavesCloseNotesAloneWithHysteresis) {
  auto t = started(own(params({{"hard_tune", 1}, {"tolerance", 20}})));
  sing(*t, 60.15, 200);
  EXPECT_TRUE(t->in_tolerance);
  EXPECT_EQ(t->correction, 0.0f);
  EXPECT_EQ(t->shift, 0.0f);
  sing(*t, 60.31, 400);  // beyond 0.2 but within 1.5 x 0.2 + 0.03
  EXPECT_TRUE(t->in_tolerance);
  EXPECT_EQ(t->correction, 0.0f);
  sing(*t, 60.36, 400);
  EXPECT_FALSE(t->in_tolerance);
  EXPECT_NEAR(t->correction, -0.36f, 1e-3f);
  sing(*t, 60.23, 400);  // not back within 0.2 yet
  EXPECT_FALSE(t->in_tolerance);
  EXPECT_NEAR(t->correction, -0.23f, 1e-3f);
  sing(*t, 60.17, 400);
  EXPECT_TRUE(t->in_tolerance);
  EXPECT_EQ(t->correction, 0.0f);
}

TEST(TuneCorrection, RetuneSpeed) {
  // Below 0.5 ms the correction jumps to its target on every grain.
  for (double speed : {0.0, 0.4}) {
    auto t = started(own(params({{"speed_ms", speed}, {"humanize", 0}, {"vibrato", 0}})));
    sing(*t, 61.4);
    EXPECT_NEAR(t->correction, 0.6f, 1e-4f) << speed;
    sing(*t, 61.3);
    EXPECT_NEAR(t->correction, 0.7f, 1e-4f) << speed;  // the median of 61.4, 61.4, 61.3
    sing(*t, 61.3);
    EXPECT_NEAR(t->correction, 0.7f, 1e-4f) << speed;
  }
  // 50 ms: a steady one-semitone step is 63 % corrected after 50 ms of grain time.
  auto t = started(own(params({{"speed_ms", 50}, {"humanize", 0}, {"vibrato", 0}, {"scale", 13}, {"note_cs", 0},
                               {"note_d", 0}, {"note_ds", 0}, {"note_e", 0}, {"note_f", 0}, {"note_fs", 0},
                               {"note_g", 0}, {"note_gs", 0}, {"note_a", 0}, {"note_as", 0}, {"note_b", 0}})),
                   48000.0f, 59.0);
  double elapsed = 0.0;
  bool checked = false;
  while (elapsed < 0.2) {
    elapsed += double(t->next_syn_period) / 48000.0;
    sing(*t, 59.0);
    ASSERT_EQ(t->target_note, 60);
    EXPECT_NEAR(t->correction, 1.0 - std::exp(-elapsed / 0.05), 1e-4) << elapsed;
    if (!checked && elapsed >= 0.05) {
      checked = true;
      EXPECT_NEAR(t->correction, 0.632, 0.02);
    }
  }
  EXPECT_TRUE(checked);
  // Humanise slows held notes, ramping in from 0.12 s to 0.52 s into the note: a step of the
  // sung pitch at 0.3 s is still far from corrected 0.3 s later.
  double off[2] = {};
  for (int h = 0; h < 2; ++h) {
    auto u = started(own(params({{"speed_ms", 50}, {"humanize", h}, {"vibrato", 0}})), 48000.0f, 61.4);
    double at = 0.0;
    while (at < 0.6) {
      at += double(u->next_syn_period) / 48000.0;
      sing(*u, at < 0.3 ? 61.4 : 61.6);
    }
    off[h] = std::fabs(u->correction - 0.4);
  }
  EXPECT_LT(off[0], 0.002);
  EXPECT_GT(off[1], 0.03);
}

TEST(TuneCorrection, HeldMidiNotesAreTheOnlyTargetsInAnyOctave) {
  auto t = started(own(params({{"midi_target", 1}, {"hard_tune", 1}})));
  t->held[64] = true;
  t->held_pc[4] = 1;
  t->held_count = 1;
  sing(*t, 61.4, 3);
  EXPECT_EQ(t->target_note, 64);
  sing(*t, 57.0, 3);  // E3 is nearer than E4
  EXPECT_EQ(t->target_note, 52);
  EXPECT_NEAR(t->correction, -5.0f, 1e-3f);
  t->held.fill(false);
  t->held_pc.fill(0);
  t->held_count = 0;
  sing(*t, 61.4, 3);
  EXPECT_EQ(t->target_note, 62);  // the scale again

  // A bypass switch of a custom scale counts only outside MIDI mode.
  const ParamMap custom = own(params({{"scale", 13}, {"note_e", 2}, {"hard_tune", 1}, {"midi_target", 1}}));
  auto by_scale = started(custom);
  sing(*by_scale, 64.2, 3);
  EXPECT_EQ(by_scale->target, 0.0f);
  EXPECT_EQ(by_scale->correction, 0.0f);
  auto by_midi = started(custom);
  by_midi->held_pc[4] = 1;
  by_midi->held_count = 1;
  sing(*by_midi, 64.2, 3);
  EXPECT_NEAR(by_midi->target, 64.0f, 1e-6f);
  EXPECT_NEAR(by_midi->correction, -0.2f, 1e-3f);
}

TEST(TuneCorrection, AVoiceOutsideTheNoteRangePassesAsSungAndTheCorrectionDecays) {
  auto t = started(own(params({{"range_low", 48}, {"range_high", 72}, {"speed_ms", 30}, {"humanize", 0},
                               {"vibrato", 0}})));
  sing(*t, 50.4, 100);
  EXPECT_NEAR(t->correction, -0.4f, 1e-3f);
  for (double note : {47.3, 72.7}) {
    sing(*t, 50.4, 100);
    float c = t->correction;
    for (int i = 0; i < 20; ++i) {
      sing(*t, note);
      if (i < 2) continue;  // the median takes two grains to move
      EXPECT_EQ(t->target, 0.0f) << note;
      if (c != 0.0f) {
        EXPECT_LT(std::fabs(t->correction), std::fabs(c)) << note;
      }
      c = t->correction;
    }
    EXPECT_NEAR(t->sung, float(note), 1e-3f);
  }
  // Within the range (half a semitone of margin) it is corrected.
  sing(*t, 47.6, 100);
  EXPECT_NEAR(t->target, 48.0f, 1e-6f);
}

TEST(TuneCorrection, ThePitchAndGrainRatios) {
  const float Pa = float(48000.0 / note_hz(57.0));
  const struct {
    const char* name;
    ParamMap map;
    float transpose_st;  // written over the cooked value when not 0 (beyond the rows' range)
    float spacing, ratio;
  } cases[] = {
      {"transpose 12", params({{"transpose", 12}}), 0, Pa / 2.0f, 1.0f},
      {"transpose 12 with the formants", params({{"transpose", 12}, {"formant_follow", 1}}), 0, Pa / 2.0f, 2.0f},
      {"formant only", params({{"formant", 12}}), 0, Pa, 2.0f},
      {"transpose -12", params({{"transpose", -12}, {"formant_follow", 1}}), 0, Pa * 2.0f, 0.5f},
      {"held to 2.3", params({{"formant", 12}, {"formant_follow", 1}}), 20, Pa / 2.3f, 2.0f},
      {"held to 0.45", params({{"formant", -12}, {"formant_follow", 1}}), -20, Pa / 0.45f, 0.5f},
  };
  for (const auto& c : cases) {
    ParamMap m = own(c.map);
    m["amount"] = 0;  // no correction: the shift is the transposition alone
    auto t = started(m);
    if (c.transpose_st != 0) t->transpose_st = c.transpose_st;
    sing_period(*t, Pa);
    EXPECT_NEAR(t->next_syn_period, c.spacing, 1e-3f * c.spacing) << c.name;
    EXPECT_NEAR(t->next_ratio, c.ratio, 1e-5f) << c.name;
    EXPECT_NEAR(t->next_width, std::max(std::min(c.spacing, Pa / c.ratio), 6.0f), 1e-3f * c.spacing) << c.name;
    EXPECT_NEAR(t->next_gain, std::sqrt(t->next_syn_period / t->next_width), 1e-6f) << c.name;
    EXPECT_FALSE(t->identity) << c.name;
  }
}

}  // namespace
