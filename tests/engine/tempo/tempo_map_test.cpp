/*
 * Checks the conversion between seconds and beats and the search for the next metronome tick.
 * Tempo points give a beat, a BPM and whether the tempo ramps on to the next point; signature
 * marks give a beat and the meter that holds from there. The tests build a map from these and
 * compare its answers with values worked out by hand. Map positions count quarter notes, also in
 * 7/8.
 */
#include "engine/tempo/tempo_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tempo::SigMark;
using tempo::TempoMap;
using tempo::TempoPoint;
using tempo::TickKind;

TEST(TempoMap, ConstantTempoGivesBeatTwoAtOneSecondAndBack) {
  const TempoMap m(120.0);
  EXPECT_DOUBLE_EQ(m.sec_to_beat(1.0), 2.0);
  EXPECT_DOUBLE_EQ(m.beat_to_sec(2.0), 1.0);
  EXPECT_DOUBLE_EQ(m.bpm_at_sec(7.0), 120.0);
  EXPECT_EQ(m.mark_count(), 0u);
}

TEST(TempoMap, TemposAreClampedTo20Through999) {
  EXPECT_DOUBLE_EQ(TempoMap(5.0).bpm_at_sec(0.0), 20.0);
  EXPECT_DOUBLE_EQ(TempoMap(5000.0).bpm_at_sec(0.0), 999.0);
  // Points are clamped like the base tempo: beat 4 comes at 2 s, so at 10 s the point's 2000 rules
  // and reads as 999.
  const std::vector<TempoPoint> pts{{4.0, 2000.0, false}};
  EXPECT_DOUBLE_EQ(TempoMap(120.0, pts).bpm_at_sec(10.0), 999.0);
}

TEST(TempoMap, RampFrom120To60IntegratesInClosedForm) {
  // 120 -> 60 BPM over beats 0..8, linear in time: it lasts 120 x 8 / 180 = 16/3 s with a slope
  // of -11.25 BPM per second, so beat(t) = (120 t - 5.625 t^2) / 60.
  const std::vector<TempoPoint> pts{{0.0, 120.0, true}, {8.0, 60.0, false}};
  // A point at beat 0 takes over at once, so the base of 100 is not heard.
  const TempoMap m(100.0, pts);
  for (double t : {0.0, 0.5, 2.0, 4.0, 16.0 / 3.0}) {
    const double want = (120.0 * t - 5.625 * t * t) / 60.0;
    EXPECT_NEAR(m.sec_to_beat(t), want, 1e-12) << t;
    EXPECT_NEAR(m.beat_to_sec(want), t, 1e-12) << t;
    EXPECT_NEAR(m.bpm_at_sec(t), 120.0 - 11.25 * t, 1e-12) << t;
  }
  EXPECT_NEAR(m.sec_to_beat(2.0), 3.625, 1e-12);
  // After the ramp the tempo holds at 60.
  EXPECT_NEAR(m.sec_to_beat(16.0 / 3.0 + 1.0), 9.0, 1e-12);
  EXPECT_NEAR(m.beat_to_sec(10.0), 16.0 / 3.0 + 2.0, 1e-12);
}

TEST(TempoMap, BaseTempoHoldsUntilTheFirstPointAndJumpsAreExact) {
  // Four beats at 120 take 2 s and the next one at 60 takes 1 s; 1.9 and 2.1 lie on either side of
  // the jump.
  const std::vector<TempoPoint> pts{{4.0, 60.0, false}};
  const TempoMap m(120.0, pts);
  EXPECT_DOUBLE_EQ(m.beat_to_sec(4.0), 2.0);
  EXPECT_DOUBLE_EQ(m.beat_to_sec(5.0), 3.0);
  EXPECT_DOUBLE_EQ(m.sec_to_beat(3.0), 5.0);
  EXPECT_DOUBLE_EQ(m.bpm_at_sec(1.9), 120.0);
  EXPECT_DOUBLE_EQ(m.bpm_at_sec(2.1), 60.0);
}

// The sub field is the number of parts in a beat of the meter, and time is that of the first tick
// at or after sec.
struct TickCase {
  uint32_t sub;
  double sec;
  TickKind kind;
  double time;
};

void expect_ticks(const TempoMap& m, const std::vector<TickCase>& cases) {
  for (const auto& c : cases) {
    const auto t = m.next_tick(c.sub, c.sec);
    EXPECT_EQ(t.kind, c.kind) << "sub " << c.sub << " at " << c.sec;
    EXPECT_NEAR(t.time, c.time, 1e-9) << "sub " << c.sub << " at " << c.sec;
  }
}

TEST(TempoMap, NextTickFindsBarsBeatsAndSubdivisionsInFourFour) {
  // 120 BPM: a beat every 0.5 s, a bar every 2 s.
  const TempoMap m(120.0);
  // Where the grids meet, a bar goes before a beat and a beat before a subdivision: the tick at
  // 4.0 s is all three and reads as Bar.
  expect_ticks(m, {
                      {1, 0.0, TickKind::Bar, 0.0},
                      {1, 0.1, TickKind::Beat, 0.5},
                      {1, 0.5, TickKind::Beat, 0.5},  // a tick exactly at the time counts
                      {1, 1.6, TickKind::Bar, 2.0},
                      {2, 0.1, TickKind::Subdivision, 0.25},
                      {2, 0.3, TickKind::Beat, 0.5},
                      {4, 2.01, TickKind::Subdivision, 2.125},
                      {4, 3.9, TickKind::Bar, 4.0},
                  });
}

TEST(TempoMap, NextTickFindsBarsBeatsAndSubdivisionsInSevenEight) {
  // 7/8 at 120 BPM: an eighth every 0.25 s, a bar (3.5 beats) every 1.75 s.
  const std::vector<SigMark> marks{{0.0, 7, 8}};
  const TempoMap m(120.0, {}, marks);
  // A Beat tick here is the signature's eighth, so sub 2 gives steps of 0.125 s.
  expect_ticks(m, {
                      {1, 0.01, TickKind::Beat, 0.25},
                      {1, 1.5, TickKind::Beat, 1.5},
                      {1, 1.6, TickKind::Bar, 1.75},
                      {2, 0.1, TickKind::Subdivision, 0.125},
                      {2, 0.13, TickKind::Beat, 0.25},
                      {2, 3.4, TickKind::Bar, 3.5},
                  });
}

TEST(TempoMap, ASignatureChangeIsABarTickEvenInsideABar) {
  // 4/4 until beat 5.5, then 7/8 from there: bars restart at the mark.
  const std::vector<SigMark> marks{{5.5, 7, 8}};
  // Beat 5.5 lies at 2.75 s; the 7/8 bar from there lasts 1.75 s and ends at 4.5.
  const TempoMap m(120.0, {}, marks);
  expect_ticks(m, {
                      {1, 2.6, TickKind::Bar, 2.75},           // the 4/4 grid's next beat would be 3.0
                      {1, 2.8, TickKind::Beat, 3.0},           // first eighth after the mark
                      {1, 2.75 + 1.75 - 0.01, TickKind::Bar, 4.5},
                  });
}

TEST(TempoMap, MarksAreSortedAndReadable) {
  const std::vector<SigMark> marks{{8.0, 3, 4}, {0.0, 4, 4}, {4.0, 7, 8}};
  const TempoMap m(120.0, {}, marks);
  ASSERT_EQ(m.mark_count(), 3u);
  EXPECT_EQ(m.mark_beat(0), 0.0);
  EXPECT_EQ(m.mark_beat(1), 4.0);
  EXPECT_EQ(m.mark_beat(2), 8.0);
  // The 7 belongs to the mark at beat 4, so sorting must move the meters along with their beats.
  EXPECT_EQ(m.marks()[1].num, 7u);
}

}  // namespace
