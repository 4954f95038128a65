// The Zorvik note generator on its sample grid: L = 6000 samples (1/16 at 120 BPM, 48 kHz).
#include "engine/dsp/zorvik/seq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/zorvik/params.h"

namespace {

using dsp::zorvik::seq::Config;
using dsp::zorvik::seq::Gen;
using dsp::zorvik::seq::GenEvent;

constexpr double kL = 6000;
constexpr uint8_t kOn = GenEvent::kNoteOn, kLegato = GenEvent::kLegatoOn, kOff = GenEvent::kNoteOff;

Gen make(Config c) {
  Gen g;
  g.config = c;
  g.set_step_length(Gen::step_samples(0.25, 120, 48000));
  return g;
}

Config arp(uint8_t mode, int octaves = 1, double gate = 0.5) {
  Config c;
  c.arp_on = true;
  c.mode = mode;
  c.octaves = octaves;
  c.gate = gate;
  return c;
}

Config sequence(int length = 16, double gate = 0.5) {
  Config c;
  c.seq_on = true;
  c.length = length;
  c.gate = gate;
  return c;
}

// Every event before `until`, as a host block would take them.
std::vector<GenEvent> events(Gen& g, uint64_t until) {
  std::vector<GenEvent> out;
  while (auto e = g.pop_due(until)) out.push_back(*e);
  return out;
}

std::vector<int> ons(const std::vector<GenEvent>& ev) {
  std::vector<int> out;
  for (const auto& e : ev)
    if (e.kind != kOff) out.push_back(e.note);
  return out;
}

std::vector<uint64_t> on_times(const std::vector<GenEvent>& ev) {
  std::vector<uint64_t> out;
  for (const auto& e : ev)
    if (e.kind != kOff) out.push_back(e.time);
  return out;
}

// Note-ons and note-offs alternate and every started note ends by its own note-off.
void expect_paired(const std::vector<GenEvent>& ev) {
  int sounding = -1;
  for (const auto& e : ev) {
    if (e.kind == kOff) {
      EXPECT_EQ(int(e.note), sounding) << "note-off at " << e.time;
      sounding = -1;
    } else if (e.kind == kOn) {
      EXPECT_EQ(sounding, -1) << "note-on over a sounding note at " << e.time;
      sounding = e.note;
    } else {
      EXPECT_NE(sounding, -1) << "legato note-on without a note at " << e.time;
      sounding = e.note;
    }
  }
}

TEST(ZorvikSeq, ArpeggioOrders) {
  struct Case {
    uint8_t mode;
    std::vector<int> want;
  };
  const Case cases[] = {
      {0, {60, 64, 67, 72, 76, 79, 60, 64}},
      {1, {79, 76, 72, 67, 64, 60, 79}},
      {2, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
      {3, {64, 60, 67, 76, 72, 79, 64}},
  };
  for (const Case& c : cases) {
    Gen g = make(arp(c.mode, 2));
    for (uint8_t k : {64, 60, 67}) g.key_on(k, 90, 0, false);
    const auto ev = events(g, uint64_t(kL * double(c.want.size())));
    EXPECT_EQ(ons(ev), c.want) << int(c.mode);
    expect_paired(ev);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(on_times(ev)[i], uint64_t(kL) * i);
  }
}

TEST(ZorvikSeq, RandomModeIsFixedByTheSeed) {
  Gen g = make(arp(4));
  for (uint8_t k : {60, 64, 67}) g.key_on(k, 90, 0, false);
  // xorshift32 from 0x51ED2701, each state mod 3 over the sorted keys.
  EXPECT_EQ(ons(events(g, uint64_t(8 * kL))), (std::vector<int>{67, 67, 64, 67, 60, 60, 64, 64}));
}

TEST(ZorvikSeq, StepTimes) {
  // Swing 0.5 delays every odd step by half a step, after a key at 1000.
  Config swung = arp(0);
  swung.swing = 0.5;
  Gen g = make(swung);
  g.key_on(60, 90, 1000, false);
  EXPECT_EQ(on_times(events(g, 30000)), (std::vector<uint64_t>{1000, 10000, 13000, 22000, 25000}));

  // A new step length at counter 5 keeps step 5 at its time.
  Gen h = make(arp(0));
  h.key_on(60, 90, 0, false);
  events(h, 25000);
  ASSERT_EQ(h.counter, 5u);
  h.set_step_length(4000);
  EXPECT_EQ(h.origin, 2000.0 * 5);
  EXPECT_EQ(on_times(events(h, 38001)), (std::vector<uint64_t>{30000, 34000, 38000}));

  // While the host plays, a key at 7000 waits for the grid: counter 2, first step at 12000.
  Gen p = make(arp(0));
  p.key_on(60, 90, 7000, true);
  EXPECT_EQ(p.counter, 2u);
  EXPECT_EQ(on_times(events(p, 20000)), (std::vector<uint64_t>{12000, 18000}));
  // ... and one on the grid starts at once.
  Gen q = make(arp(0));
  q.key_on(60, 90, 12000, true);
  EXPECT_EQ(on_times(events(q, 12001)), (std::vector<uint64_t>{12000}));

  // Transport: a start re-aligns to the song position, a stop re-bases on the free clock.
  Gen t = make(arp(0));
  t.key_on(60, 90, 500, false);
  t.transport_start(13000);
  EXPECT_EQ(t.origin, 0.0);
  EXPECT_EQ(t.counter, 3u);
  t.transport_stop(777);
  EXPECT_EQ(t.step_time(t.counter), 777u);
  // A chord begun at clock 0 (origin 0) is put on the song grid too, not played up to it at once.
  Gen z = make(arp(0));
  z.key_on(60, 90, 0, false);
  events(z, 1);
  z.transport_start(600000);
  EXPECT_EQ(on_times(events(z, 600001)), (std::vector<uint64_t>{600000}));
}

TEST(ZorvikSeq, SequencerNotesVelocitiesAndGates) {
  Config c = sequence(2, 0.05);
  c.steps[0].note = 24;
  c.steps[1].note = -24;
  c.steps[1].accent = true;
  {
    Gen g = make(c);
    g.key_on(120, 127, 0, false);
    const auto ev = events(g, 6001);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].note, 127);  // 120 + 24, held to 127
    EXPECT_EQ(ev[0].velocity, 100);  // an unaccented step plays at most 100
    EXPECT_EQ(ev[1].kind, kOff);
    EXPECT_EQ(ev[1].time, 300u);  // gate 0.05 of 6000
    EXPECT_EQ(ev[2].note, 96);
    EXPECT_EQ(ev[2].velocity, 127);
    EXPECT_TRUE(ev[2].accent);
  }
  {
    Gen g = make(c);
    g.key_on(10, 80, 0, false);
    const auto ev = events(g, 12001);
    EXPECT_EQ(ons(ev), (std::vector<int>{34, 0, 34}));  // 10 - 24 held to 0
    EXPECT_EQ(ev[0].velocity, 80);
  }
  // Gate 1 on the arpeggiator: legato note-ons with the glide flag, no note-offs.
  Gen a = make(arp(0, 1, 1.0));
  for (uint8_t k : {60, 64}) a.key_on(k, 90, 0, false);
  const auto ev = events(a, 4 * 6000);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, kOn);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(ev[i].kind, kLegato);
    EXPECT_TRUE(ev[i].glide);
  }
}

TEST(ZorvikSeq, TiesRestsAndGlides) {
  // Step 1 tied, step 2 a rest, step 3 played: the note lasts through the rest; step 3 begins
  // with its note-off and the new note-on at the same sample.
  Config c = sequence(4);
  c.steps[0].tie = true;
  c.steps[1].on = false;
  c.steps[2].note = 7;
  c.steps[3].glide = true;
  c.steps[3].note = 3;
  Gen g = make(c);
  g.key_on(48, 90, 0, false);
  const auto ev = events(g, 4 * 6000 + 1);
  struct Want {
    uint64_t time;
    uint8_t kind, note;
  };
  const std::vector<Want> want = {{0, kOn, 48}, {12000, kOff, 48}, {12000, kOn, 55}, {15000, kOff, 55},
                                  {18000, kOn, 51}, {24000, kLegato, 48}};
  ASSERT_EQ(ev.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ev[i].time, want[i].time) << i;
    EXPECT_EQ(ev[i].kind, want[i].kind) << i;
    EXPECT_EQ(ev[i].note, want[i].note) << i;
  }
  EXPECT_TRUE(ev[5].glide);  // the glide of step 4 slides into the next
  EXPECT_EQ(g.present_step, 0);

  // A rest after an untied note ends it at the rest's step.
  Config r = sequence(2, 1.0);
  r.steps[1].on = false;
  Gen h = make(r);
  h.key_on(60, 90, 0, false);
  const auto hev = events(h, 6001);
  ASSERT_EQ(hev.size(), 2u);
  EXPECT_EQ(hev[1].kind, kOff);
  EXPECT_EQ(hev[1].time, 6000u);
}

TEST(ZorvikSeq, ALateNoteOffDoesNotCutATiedStep) {
  // Swing 0.5 and gate 0.8: step 2 (at 9000) ends at 13800, after step 3 began at 12000. Step 3
  // is tied, so its note must last into step 4 at 21000.
  Config c = sequence(4, 0.8);
  c.swing = 0.5;
  c.steps[2].tie = true;
  c.steps[2].note = 5;
  c.steps[3].note = 9;
  Gen g = make(c);
  g.key_on(60, 90, 0, false);
  const auto ev = events(g, 21001);
  expect_paired(ev);
  for (const auto& e : ev) EXPECT_FALSE(e.kind == kOff && e.time > 12000 && e.time < 21000) << e.time;
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().time, 21000u);
  EXPECT_EQ(ev.back().kind, kLegato);
  EXPECT_EQ(ev.back().note, 69);
}

TEST(ZorvikSeq, LatchKeepsTheChordUntilANewOne) {
  Config c = arp(0);
  c.arp_latch = true;
  Gen g = make(c);
  g.key_on(60, 90, 0, false);
  g.key_on(64, 90, 0, false);
  EXPECT_FALSE(g.key_off(60));
  EXPECT_FALSE(g.key_off(64));
  EXPECT_TRUE(g.running);
  EXPECT_EQ(ons(events(g, 4 * 6000)), (std::vector<int>{60, 64, 60, 64}));
  g.key_on(67, 90, 24000, false);
  EXPECT_EQ(ons(events(g, 7 * 6000)), (std::vector<int>{67, 67, 67}));
  // The latch in force follows the mode: with the sequencer on, its own latch counts.
  Config s = sequence();
  s.arp_latch = true;
  Gen h = make(s);
  h.key_on(60, 90, 0, false);
  events(h, 1);
  EXPECT_EQ(h.key_off(60), 60);
  EXPECT_FALSE(h.running);
}

TEST(ZorvikSeq, StoppingAnswersTheSoundingNote) {
  Gen g = make(arp(0));
  g.key_on(60, 90, 0, false);
  g.key_on(64, 90, 0, false);
  events(g, 6001);  // 64 sounds
  EXPECT_FALSE(g.key_off(60));  // a key still active
  EXPECT_FALSE(g.key_off(99));  // never pressed
  EXPECT_EQ(g.key_off(64), 64);
  EXPECT_FALSE(g.pop_due(1'000'000));
  EXPECT_EQ(g.present_step, -1);
  EXPECT_FALSE(g.running);
  EXPECT_FALSE(g.key_off(64));
  // Stopping with nothing sounding answers none.
  Gen h = make(arp(0, 1, 0.05));
  h.key_on(60, 90, 0, false);
  events(h, 1000);  // the note-off at 300 passed
  EXPECT_FALSE(h.key_off(60));
}

TEST(ZorvikSeq, MeterMarksRestartThePattern) {
  // Marks at 0 and at bar 5 (4 bars of 16 sixteenths = 64 steps); a 12-step pattern whose step
  // notes say where it is.
  Config c = sequence(12);
  for (int i = 0; i < 12; ++i) c.steps[size_t(i)].note = int8_t(i);
  Gen g = make(c);
  g.key_on(60, 90, 0, true);
  g.set_meter_starts(0.0, 64 * kL);
  EXPECT_EQ(g.next_meter_start, 64);
  events(g, uint64_t(63 * kL) + 1);
  EXPECT_EQ(g.present_step, 63 % 12);
  auto at_bar5 = events(g, uint64_t(64 * kL) + 1);
  EXPECT_EQ(g.present_step, 0);
  EXPECT_EQ(ons(at_bar5).back(), 60);
  // Once past the mark, the processor gives the new mark as the present one.
  g.set_meter_starts(64 * kL, std::nullopt);
  events(g, uint64_t(65 * kL) + 1);
  EXPECT_EQ(g.present_step, 1);
  g.set_meter_starts(std::nullopt, std::nullopt);
  EXPECT_EQ(g.meter_start, 0);
  EXPECT_EQ(g.next_meter_start, Gen::kNoMeter);
}

TEST(ZorvikSeq, AJumpBackReleasesTheNoteAndFindsTheGrid) {
  Config c = sequence(16, 1.0);  // gate 1: a note sounds at every moment
  Gen g = make(c);
  g.key_on(60, 90, 0, true);
  const uint64_t bar = uint64_t(16 * kL);
  std::vector<GenEvent> all = events(g, 5 * bar + 100);
  ASSERT_TRUE(g.sounding);
  // The host loops back 4 bars, to a position off the grid.
  const uint64_t back = bar + 100;
  auto released = g.relocate(back);
  ASSERT_TRUE(released);
  all.push_back(GenEvent{back, kOff, *released, 0, false, false});
  auto after = events(g, back + bar);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().kind, kOn);
  EXPECT_EQ(after.front().time, uint64_t(17 * kL));  // the first sixteenth at or after the jump
  all.insert(all.end(), after.begin(), after.end());
  expect_paired(all);
  // A jump forward plays no burst of skipped steps.
  const uint64_t ahead = 40 * bar;
  g.relocate(ahead);
  const auto jumped = events(g, ahead + 1);
  EXPECT_EQ(jumped.size(), 1u);
  // A stopped generator has nothing to release.
  Gen idle = make(c);
  EXPECT_FALSE(idle.relocate(1234));
}

TEST(ZorvikSeq, ConfigurationFromTheRows) {
  dsp::ParamMap m = dsp::zorvik::defaults();
  Config a = dsp::zorvik::seq::config_of(m);
  EXPECT_FALSE(a.arp_on || a.seq_on);
  EXPECT_EQ(a.beats, 0.25);  // "1/16"
  EXPECT_EQ(a.length, 16);
  EXPECT_TRUE(a.steps[15].on);
  m["seq_on"] = 1;
  m["seq_rate"] = 2;  // "1/8"
  m["arp_rate"] = 6;
  m["seq_gate"] = 0.7;
  m["seq_swing"] = 0.2;
  m["seq_latch"] = 1;
  m["seq_s3_note"] = -7.4;
  m["seq_s3_tie"] = 0.6;
  m["seq_s16_on"] = 0.4;
  m["seq_length"] = 99;
  m["arp_octaves"] = NAN;
  Config s = dsp::zorvik::seq::config_of(m);
  EXPECT_EQ(s.beats, 0.5);
  EXPECT_EQ(s.gate, 0.7);
  EXPECT_EQ(s.swing, 0.2);
  EXPECT_TRUE(s.latch());
  EXPECT_EQ(s.steps[2].note, -7);
  EXPECT_TRUE(s.steps[2].tie);
  EXPECT_FALSE(s.steps[15].on);
  EXPECT_EQ(s.length, 16);
  EXPECT_EQ(s.octaves, 1);
}

TEST(ZorvikSeq, ResetGivesAFreshGenerator) {
  auto run = [](Gen& g) {
    g.key_on(60, 90, 0, false);
    g.key_on(64, 90, 0, false);
    g.key_on(67, 90, 0, false);
    return ons(events(g, 20 * 6000));
  };
  Gen g = make(arp(4, 2));
  const auto first = run(g);
  g.reset();
  EXPECT_FALSE(g.running);
  EXPECT_EQ(g.present_step, -1);
  EXPECT_EQ(run(g), first);
}

}  // namespace
