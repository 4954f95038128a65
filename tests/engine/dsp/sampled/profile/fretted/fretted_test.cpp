// The fretted profile on an in-memory six-string guitar (E40 A45 D50 G55 B59 E64, 22 frets):
// string choice and chords, forced strings, legato through recorded transitions, glides and
// unplucked starts, pull-offs, fret and slide noises, releases and reset.
#include "engine/dsp/sampled/profile/fretted/fretted.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/dsp/sampled/profile/instruments.h"

namespace {

using namespace profile_test;

struct Guitar : Rig {
  profile::Fretted fretted;
  Guitar() : Rig(guitar()) {}

  // Plays at `at` frames (advancing the clock) on the selected articulation.
  void on(int key, uint64_t at, int channel = 0, int vel = 100) {
    now = at;
    auto c = cx();
    fretted.note_on(c, channel, key, vel);
  }
  void off(int key) {
    auto c = cx();
    fretted.note_off(c, 0, key, 0);
  }
  const voice::Voice& string_voice(size_t s) const { return voices->voices[size_t(fretted.strings[s].voice)]; }
};

TEST(FrettedProfile, StringChoiceFollowsTheHand) {
  Guitar g;
  g.on(45, 10000);
  EXPECT_EQ(g.newest().string, 1);  // open A: cost 1 against 2.6 at fret 5 of E
  EXPECT_EQ(g.fretted.hand, 3.0f);
  g.on(52, 20000);
  EXPECT_EQ(g.newest().string, 2);  // fret 2 of D: 1.24
  EXPECT_EQ(g.fretted.hand, 2.0f);
  EXPECT_EQ(g.fretted.strings[2].key, 52);
  EXPECT_EQ(g.fretted.strings[2].note, 52);
  EXPECT_TRUE(g.fretted.strings[2].held);
  EXPECT_EQ(g.fretted.strings[2].serial, g.newest().serial);
  g.on(40, 30000);
  EXPECT_EQ(g.newest().string, 0);
  EXPECT_EQ(g.inst->arts[0].zones[g.newest().zone].fret, 0);

  // Above every highest fret and below the lowest open string: generic notes.
  for (const int key : {87, 39}) {
    SCOPED_TRACE(key);
    Guitar h;
    h.inst->arts[0].zones.push_back(zone(constant_pcm(), uint8_t(key), uint8_t(key), uint8_t(key), 255, 999));
    h.on(key, 10000);
    const voice::Voice& v = h.newest();
    ASSERT_TRUE(v.active);
    EXPECT_EQ(v.string, 255);
    EXPECT_EQ(v.key, key);
    h.off(key);
    EXPECT_FALSE(v.held);
    EXPECT_TRUE(v.released);
  }
}

TEST(FrettedProfile, ChordNotesTakeDifferentStrings) {
  Guitar g;
  g.on(50, 10000);
  EXPECT_EQ(g.newest().string, 2);
  g.on(50, 10000 + 1439);  // within 30 ms: the held D costs 50 more
  EXPECT_NE(g.newest().string, 2);
  EXPECT_EQ(g.newest().string, 1);
  EXPECT_TRUE(g.string_voice(2).held);

  // Outside the chord window the same key plucks its string again.
  Guitar h;
  h.on(50, 10000);
  h.off(50);
  h.on(50, 10000 + 1440);
  EXPECT_EQ(h.newest().string, 2);

  // A transport jump back counts as no time since the last note: still a chord.
  Guitar j;
  j.on(50, 100000);
  j.on(50, 50);
  EXPECT_EQ(j.newest().string, 1);
}

TEST(FrettedProfile, LegatoHammerOnAndPullOff) {
  Guitar g;
  g.on(50, 10000);
  const uint64_t first = g.newest().serial;
  g.on(52, 20000);
  const voice::Voice& hammer = g.newest();
  EXPECT_EQ(hammer.art, kHammer);
  EXPECT_EQ(hammer.string, 2);
  EXPECT_FLOAT_EQ(hammer.attack_inc, 1.0f / 96.0f);  // 2 ms
  EXPECT_EQ(g.fretted.strings[2].depth, 1);
  EXPECT_EQ(g.fretted.strings[2].stack[0][0], 50);
  // The plucked voice fades over 10 ms.
  for (const voice::Voice& v : g.voices->voices)
    if (v.serial == first) {
      EXPECT_FLOAT_EQ(v.fade_rate, 1.0f / 480.0f);
    }
  g.off(52);
  EXPECT_EQ(g.newest().art, kPull);
  EXPECT_EQ(g.newest().note, 50);
  EXPECT_EQ(g.fretted.strings[2].key, 50);
  EXPECT_EQ(g.fretted.strings[2].depth, 0);
  EXPECT_TRUE(g.fretted.strings[2].held);

  // Releasing the lower key first only removes it from the stack.
  Guitar h;
  h.on(50, 10000);
  h.on(52, 20000);
  const uint64_t serial = h.voices->serial;
  h.off(50);
  EXPECT_EQ(h.voices->serial, serial);
  EXPECT_EQ(h.fretted.strings[2].depth, 0);
  EXPECT_EQ(h.fretted.strings[2].key, 52);
  EXPECT_TRUE(h.string_voice(2).held);
  h.off(52);
  EXPECT_FALSE(h.fretted.strings[2].held);
  EXPECT_TRUE(h.string_voice(2).released);
  EXPECT_EQ(h.count(kRelease), 1u);

  // Legato off plucks again.
  Guitar k;
  k.params.legato = false;
  k.on(50, 10000);
  k.on(52, 20000);
  EXPECT_EQ(k.newest().art, kSustain);
}

TEST(FrettedProfile, LegatoWithoutTransition) {
  // Four semitones up the A string (held there by the string lock; the D string would be
  // cheaper) on an articulation no transition serves.
  for (const float slide_ms : {0.0f, 100.0f}) {
    SCOPED_TRACE(slide_ms);
    Guitar g;
    g.art = kPlain;
    g.params.slide_ms = slide_ms;
    g.params.humanize = 1.0f;
    g.params.string_lock = 5;
    g.on(47, 10000);
    EXPECT_EQ(g.newest().string, 1);
    const size_t plucked = size_t(g.fretted.strings[1].voice);
    const double step = g.voices->voices[plucked].step;
    const uint32_t rng = g.rng.state;
    g.on(51, 20000);
    EXPECT_EQ(g.fretted.strings[1].key, 51);
    const voice::Voice& v = g.newest();
    if (slide_ms == 0.0f) {
      EXPECT_EQ(v.art, kPlain);
      EXPECT_NE(size_t(&v - g.voices->voices.data()), plucked);
      EXPECT_DOUBLE_EQ(v.pos, 1200.0);
      EXPECT_FLOAT_EQ(v.attack_inc, 1.0f / 384.0f);
      EXPECT_EQ(v.delay, 0u);
      EXPECT_EQ(g.count(kSlideNoise), 0u);
      util::XorShift32 one{rng};
      one.next();
      EXPECT_EQ(g.rng.state, one.state);  // only the velocity jitter
      EXPECT_FLOAT_EQ(g.voices->voices[plucked].fade_rate, 1.0f / 480.0f);
    } else {
      EXPECT_EQ(size_t(g.fretted.strings[1].voice), plucked);
      const voice::Voice& p = g.voices->voices[plucked];
      EXPECT_EQ(p.note, 51);
      EXPECT_NEAR(p.target_step / step, std::exp2(4.0 / 12.0), 1e-12);
      EXPECT_NEAR(std::pow(p.glide, 4800.0), std::exp2(4.0 / 12.0), 1e-9);
      EXPECT_EQ(g.rng.state, rng);  // a glide draws nothing
      ASSERT_EQ(g.count(kSlideNoise), 1u);
      EXPECT_FLOAT_EQ(g.newest().gain, 0.4f * 0.5f);
    }
  }
}

TEST(FrettedProfile, ForcedStrings) {
  const struct {
    bool chan;
    uint8_t lock;
    int channel, key;
    uint8_t string;
  } cases[] = {
      {false, 7, 0, 45, 1},  // a lock beyond six strings is ignored
      {false, 6, 0, 45, 0},  // lock 6: the first string
      {false, 1, 0, 45, 1},  // lock 1: the top E cannot play 45, automatic choice
      {true, 0, 6, 45, 1},   // channel 6 on six strings: automatic
      {true, 0, 0, 64, 5},   // channel 0: the highest string
      {true, 0, 5, 64, 5},   // channel 5: the low E, where 64 is fret 24 of 22: automatic
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chan << " " << int(c.lock) << " " << c.channel << " " << c.key);
    Guitar g;
    g.params.chan_strings = c.chan;
    g.params.string_lock = c.lock;
    g.on(c.key, 10000, c.channel);
    EXPECT_EQ(g.newest().string, c.string);
  }
}

TEST(FrettedProfile, FretNoise) {
  const struct {
    int key;
    size_t noises;
    float gain;
  } cases[] = {
      {52, 0, 0.0f},                 // fret 2 from hand 3
      {45, 0, 0.0f},                 // open string
      {56, 1, 3.0f / 7.0f * 0.24f},  // fret 6 of D: three frets
      {61, 1, 0.24f},                // fret 11 of D: eight frets, the full level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Guitar g;
    g.params.string_lock = 4;  // the D string
    g.on(c.key, 10000);
    EXPECT_EQ(g.count(kShift), c.noises);
    if (c.noises) {
      for (const voice::Voice& v : g.voices->voices)
        if (v.active && v.art == kShift) {
          EXPECT_NEAR(v.gain, c.gain, 1e-6);
        }
    }
  }
  Guitar g;
  auto cx = g.cx();
  EXPECT_EQ(cx.fire(false, load::ArtOn::Shift, 52, 2, 64.0f, 0.0005f), 0u);
}

TEST(FrettedProfile, ResetClearsAndControlDoesNothing) {
  Guitar g;
  g.on(50, 10000);
  g.on(52, 20000);
  g.on(60, 30000);
  const profile::Fretted busy = g.fretted;
  auto cx = g.cx();
  for (const int cc : {64, 120, 123, 1}) g.fretted.control(cx, 0, cc, 127);
  EXPECT_EQ(g.fretted.strings, busy.strings);
  EXPECT_EQ(g.fretted.hand, busy.hand);
  g.fretted.reset();
  const profile::Fretted fresh;
  EXPECT_EQ(g.fretted.strings, fresh.strings);
  EXPECT_EQ(g.fretted.last_on, 0u);
  EXPECT_EQ(g.fretted.hand, 3.0f);
  EXPECT_EQ(fresh.strings[0].voice, -1);
  EXPECT_EQ(fresh.strings[0].key, 255);
}

}  // namespace
