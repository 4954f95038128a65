// The Zorvik envelope's times, measured in samples at the oversampled rate.
#include "engine/dsp/zorvik/env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::zorvik::env::Env;
using dsp::zorvik::env::Settings;

constexpr float kRate = 192000.0f;

Env make(float attack, float decay, float sustain, float release, bool loop = false) {
  Env e;
  e.set(Settings{attack, decay, sustain, release, loop}, kRate);
  return e;
}

// Samples until the stage leaves `stage` (advances counted, the leaving one included).
int run_stage(Env& e, uint8_t stage, int limit = 10'000'000) {
  int n = 0;
  while (e.stage == stage && n < limit) {
    e.advance();
    ++n;
  }
  return n;
}

TEST(ZorvikEnvelope, AttackArrivesAtOneInItsTime) {
  Env e = make(100, 300, 0.5f, 100);
  e.note_on();
  for (int i = 0; i < 9600; ++i) e.advance();
  EXPECT_NEAR(e.value, 0.6755, 0.0005);
  int n = 9600 + run_stage(e, Env::kAttack);
  EXPECT_EQ(n, 19200);
  EXPECT_EQ(e.value, 1.0f);
  EXPECT_EQ(e.stage, Env::kDecay);
}

TEST(ZorvikEnvelope, ShortTimesHaveTheirFloors) {
  struct Case {
    float attack, release;
    int attack_samples, release_samples;
  };
  // 0.25 ms of attack is 48 samples; 0.5 ms of release falls 40 dB in 96 samples, 100 dB in 240.
  const Case cases[] = {{0, 0, 48, 240}, {0.1f, 0.2f, 48, 240}, {0.25f, 0.5f, 48, 240}, {1, 1, 192, 480}};
  for (const Case& c : cases) {
    Env e = make(c.attack, 1, 0, c.release);
    e.note_on();
    EXPECT_NEAR(run_stage(e, Env::kAttack), c.attack_samples, 1) << c.attack;
    e.value = 1.0f;
    e.note_off();
    EXPECT_NEAR(run_stage(e, Env::kRelease), c.release_samples, 2) << c.release;
  }
  // At a rate so low that a time is under one sample, each stage still takes at least one.
  Env slow;
  slow.set(Settings{0, 1, 1, 1, false}, 100.0f);
  slow.note_on();
  EXPECT_EQ(run_stage(slow, Env::kAttack), 1);
}

TEST(ZorvikEnvelope, DecaySustainAndLoop) {
  // Sustain 1: the decay ends at once and the value holds 1.
  Env held = make(1, 300, 1, 100);
  held.note_on();
  run_stage(held, Env::kAttack);
  EXPECT_EQ(run_stage(held, Env::kDecay), 1);
  EXPECT_EQ(held.stage, Env::kSustain);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(held.advance(), 1.0f);

  // Decay 100 ms to sustain 0.25 falls 40 dB of the distance in 19200 samples.
  Env d = make(0, 100, 0.25f, 100);
  d.note_on();
  run_stage(d, Env::kAttack);
  for (int i = 0; i < 19200; ++i) d.advance();
  EXPECT_NEAR(d.value, 0.25 + 0.75 * 0.01, 1e-4);

  // Looping with sustain 1: attack and decay alternate every few samples.
  Env loop = make(0, 300, 1, 100, true);
  loop.note_on();
  int flips = 0;
  uint8_t was = loop.stage;
  for (int i = 0; i < 1000; ++i) {
    loop.advance();
    if (loop.stage != was) ++flips;
    was = loop.stage;
    EXPECT_TRUE(loop.stage == Env::kAttack || loop.stage == Env::kDecay);
  }
  EXPECT_GT(flips, 100);

  // A note-on starts the attack from the present value; a note-off on an idle envelope does nothing.
  Env again = make(100, 300, 0.5f, 100);
  again.value = 0.4f;
  again.note_on();
  EXPECT_GT(again.advance(), 0.4f);
  Env idle = make(1, 1, 1, 1);
  idle.note_off();
  EXPECT_EQ(idle.stage, Env::kIdle);
}

TEST(ZorvikEnvelope, ReleaseEndsAtExactZero) {
  Env e = make(1, 300, 1, 110);
  e.value = 1.0f;
  e.stage = Env::kSustain;
  e.note_off();
  const int n = run_stage(e, Env::kRelease);
  EXPECT_NEAR(n, 52800, 2);
  EXPECT_EQ(e.value, 0.0f);
  EXPECT_EQ(e.stage, Env::kIdle);
  EXPECT_EQ(e.advance(), 0.0f);
}

TEST(ZorvikEnvelope, CoefficientsAreKeptUntilATimeOrTheRateChanges) {
  Env e = make(10, 20, 0.5f, 30);
  const float a = e.attack_coef;
  e.attack_coef = 0.123f;  // a marker that a recomputation would overwrite
  e.set(Settings{10, 20, 0.7f, 30, true}, kRate);
  EXPECT_EQ(e.attack_coef, 0.123f);
  EXPECT_EQ(e.sustain, 0.7f);  // sustain and loop are taken every time
  EXPECT_EQ(e.looping, 1);
  e.set(Settings{10, 20, 2.0f, 30, false}, kRate);
  EXPECT_EQ(e.sustain, 1.0f);
  e.set(Settings{10, 20, 0.5f, 30, false}, 96000.0f);
  EXPECT_NE(e.attack_coef, 0.123f);
  e.set(Settings{10, 20, 0.5f, 30, false}, kRate);
  EXPECT_EQ(e.attack_coef, a);
}

}  // namespace
