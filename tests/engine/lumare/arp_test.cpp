// The chord processor's time keeper: the arpeggiator's single-note modes, whole-chord and rhythm
// steps, free and grid timing with transport changes, its gate and the order of equal times, the
// sequence player of auditioned progressions, the tempo bounds and overflowing output lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "engine/lumare/proc/lumare.h"
#include "engine/util/random.h"
#include "tests/engine/lumare/proc_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace lumare_rig;
using lumare::proc::Cue;

// Triads in C in 3 voices around E4 and no bass: trigger key 48 gives the pool C4 Eb4 G4.
dsp::ParamMap arp(double mode, dsp::ParamMap more = {}) {
  dsp::ParamMap m = {{"key", 0}, {"scale", 0}, {"complexity", 0}, {"voices", 3}, {"bass", 0}, {"register", 64},
                     {"arp", mode}, {"arp_rate", 0.25}};
  for (const auto& [k, v] : more) m[k] = v;
  return m;
}

std::vector<Sent> of(const std::vector<Sent>& s, uint8_t status) {
  std::vector<Sent> out;
  for (const Sent& e : s)
    if (e.status == status) out.push_back(e);
  return out;
}

// Runs `frames` more in blocks of 1000.
void play(Rig& r, uint64_t frames) {
  for (uint64_t f = 0; f < frames; f += 1000) r.block(1000);
}

TEST(LumareArp, SingleNoteModesStepFreelyFromTheKeyWithTheirGateAndVelocity) {
  struct Case {
    double mode, octaves;
    std::vector<uint8_t> notes;
  };
  const Case cases[] = {
      {1, 2, {60, 63, 67, 72, 75, 79, 60, 63}},
      {2, 2, {79, 75, 72, 67, 63, 60, 79, 75}},
      {3, 1, {60, 63, 67, 63, 60, 63, 67, 63}},
  };
  for (const Case& c : cases) {
    Rig r(arp(c.mode, {{"arp_octaves", c.octaves}}));
    r.block(1000, {on(100, 48, 30)});
    play(r, 47000);
    const auto ons = of(r.sent, 0x90), offs = of(r.sent, 0x80);
    ASSERT_GE(ons.size(), c.notes.size()) << c.mode;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(ons[i], (Sent{100 + 6000 * i, 0x90, c.notes[i], 100})) << c.mode << " step " << i;
      EXPECT_EQ(offs[i], (Sent{100 + 6000 * i + 3600, 0x80, c.notes[i], 0})) << c.mode << " step " << i;
    }
  }
}

TEST(LumareArp, RandomStepsDrawOnceEachFromTheSharedSource) {
  Rig r(arp(4, {{"arp_octaves", 2}}));
  r.block(1000, {on(0, 48)});
  play(r, 95000);
  const auto ons = of(r.sent, 0x90);
  ASSERT_EQ(ons.size(), 16u);
  const uint8_t notes[] = {60, 63, 67, 72, 75, 79};
  util::XorShift32 rng(2654435769u);
  for (const Sent& e : ons) {
    const uint32_t i = uint32_t(std::trunc(rng.next() * 6.0f)) % 6;
    EXPECT_EQ(e.d1, notes[i]);
  }
}

TEST(LumareArp, OnTheTransportStepsFallOnTheBeatGridAndATransportChangeReplacesThem) {
  {
    Rig r(arp(1));
    r.ctx.playing = true;
    r.at = 242400;  // beat 10.1 at 120 BPM
    r.block(1000, {on(0, 48)});
    play(r, 20000);
    const auto ons = of(r.sent, 0x90);
    ASSERT_GE(ons.size(), 3u);
    EXPECT_EQ(ons[0].at, 246000u);  // beat 10.25, step 41
    EXPECT_EQ(ons[1].at, 252000u);
    EXPECT_EQ(ons[0].d1, 67);  // step 41 of a 3-note pool: 41 mod 3 = 2
  }
  Rig r(arp(1));
  r.at = 1000;
  r.block(1000, {on(0, 48)});  // free steps at 1000, 7000, 13000
  play(r, 12000);
  r.ctx.playing = true;  // at 14000 = beat 0.583: the next step is beat 0.75, sample 18000
  play(r, 11000);
  std::vector<uint64_t> times;
  for (const Sent& e : of(r.sent, 0x90)) times.push_back(e.at);
  ASSERT_GE(times.size(), 5u);
  EXPECT_EQ(std::vector<uint64_t>(times.begin(), times.begin() + 5), (std::vector<uint64_t>{1000, 7000, 13000, 18000, 24000}));
}

TEST(LumareArp, RhythmPatternsPlayTheFirstHitWithinHalfAStep) {
  {
    Rig r(arp(6, {{"arp_pattern", 5}}));
    r.block(1000, {on(0, 48)});
    play(r, 96000);
    const auto ons = of(r.sent, 0x90), offs = of(r.sent, 0x80);
    ASSERT_EQ(ons.size(), 4u * 3);  // steps 2, 6, 10, 14 of the first bar, the whole chord each
    const int vel[] = {100, 90, 100, 90};
    for (size_t i = 0; i < ons.size(); ++i) {
      EXPECT_EQ(ons[i].at, 12000 + 24000 * (i / 3)) << i;
      EXPECT_EQ(ons[i].d2, vel[i / 3]) << i;
      EXPECT_EQ(offs[i].at, ons[i].at + 7200) << i;
    }
  }
  Rig r(arp(6, {{"arp_pattern", 6}, {"arp_rate", 1}}));
  r.block(1000, {on(0, 48)});
  play(r, 191000);
  const auto ons = of(r.sent, 0x90), offs = of(r.sent, 0x80);
  ASSERT_EQ(ons.size(), 8u * 3);
  const int vel[] = {100, 82, 90, 85};
  const uint64_t len[] = {7200, 5280, 7200, 5280};
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].at, 24000 * (i / 3)) << i;
    EXPECT_EQ(ons[i].d2, vel[(i / 3) % 4]) << i;
    EXPECT_EQ(offs[i].at, ons[i].at + len[(i / 3) % 4]) << i;
  }
}

TEST(LumareArp, ReleasingTheKeyStopsTheStepsAndTheLastNoteEndsAfterItsGate) {
  Rig r(arp(1));
  r.block(1000, {on(0, 48)});
  play(r, 6000);
  r.block(1000, {off(500, 48)});  // 7500: the second note (from 6000) is still sounding
  play(r, 20000);
  const auto ons = of(r.sent, 0x90), offs = of(r.sent, 0x80);
  ASSERT_EQ(ons.size(), 2u);
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_EQ(offs[1].at, 9600u);
  for (int w = 0; w < 8; ++w) EXPECT_EQ(r.word(w), 0.0f);

  // A note-off due on a step's sample comes before that step's note-on.
  Rig g(arp(5, {{"arp_gate", 1}}));
  g.block(1000, {on(0, 48)});
  play(g, 12000);
  const auto at6000 = [&] {
    std::vector<uint8_t> s;
    for (const Sent& e : g.sent)
      if (e.at == 6000) s.push_back(e.status);
    return s;
  }();
  EXPECT_EQ(at6000, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x90, 0x90, 0x90}));
}

TEST(LumareArp, TheSequencePlaysQueuedStepsAtTheirTempoAgainOnPlayAndStopsOnStop) {
  Rig r(arp(0));
  const auto& chord = r.p->installed().chords[0];
  auto queue = [&] {
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(r.p->link()->send(Cue::step_cue(chord, 90, float(n), 0.95f)));
    ASSERT_TRUE(r.p->link()->send(Cue::play()));
  };
  queue();
  play(r, 120000);
  auto times = [&](uint8_t status, uint64_t from) {
    std::vector<uint64_t> t;
    for (const Sent& e : of(r.sent, status))
      if (e.at >= from && (t.empty() || t.back() != e.at - from)) t.push_back(e.at - from);
    return t;
  };
  EXPECT_EQ(times(0x90, 0), (std::vector<uint64_t>{0, 24000, 48000, 72000}));
  EXPECT_EQ(times(0x80, 0), (std::vector<uint64_t>{22800, 46800, 70800, 94800}));
  for (const Sent& e : of(r.sent, 0x90)) EXPECT_EQ(e.d2, 90);
  // Play again: the steps stay queued.
  const uint64_t again = r.at;
  ASSERT_TRUE(r.p->link()->send(Cue::play()));
  play(r, 100000);
  EXPECT_EQ(times(0x90, again), (std::vector<uint64_t>{0, 24000, 48000, 72000}));
  // Stop ends the sounding step at once and nothing more plays.
  queue();
  play(r, 30000);  // the second step sounds
  const uint64_t stop = r.at;
  ASSERT_TRUE(r.p->link()->send(Cue::stop()));
  play(r, 100000);
  EXPECT_TRUE(times(0x90, stop).empty());
  EXPECT_EQ(times(0x80, stop), (std::vector<uint64_t>{0}));
}

TEST(LumareArp, AnEndlessTempoCountsAs999AndAnOverflowingListLeavesNoNoteUnended) {
  Rig r(arp(1));
  r.ctx.tempo = std::numeric_limits<double>::infinity();
  r.block(1000, {on(0, 48)});
  const auto ons = of(r.sent, 0x90);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[1].at, uint64_t(std::lround(0.25 * 60.0 / 999.0 * 48000.0)));

  // Every chord of the keyboard on a fast whole-chord arpeggio into a small output list.
  Rig big(arp(5, {{"arp_rate", 0.0625}, {"voices", 6}, {"bass", 2}, {"complexity", 4}}));
  big.ctx.tempo = 999;
  big.capacity = 64;
  std::vector<dsp::MidiEvent> keys;
  for (uint8_t k = 48; k < 72; ++k) keys.push_back(on(uint32_t(k - 48), k));
  big.block(1000, keys);
  play(big, 20000);
  std::vector<dsp::MidiEvent> up;
  for (uint8_t k = 48; k < 72; ++k) up.push_back(off(0, k));
  big.block(1000, up);
  play(big, 10000);
  big.capacity = 4096;
  big.block(64, {{0, 0xB0, 123, 0, 3}});
  std::map<int, int> balance;
  for (const Sent& e : big.sent) {
    if (e.status == 0x90) ++balance[e.d1];
    if (e.status == 0x80) balance[e.d1] = 0;  // a note-off ends the note however often it was struck
  }
  for (const auto& [note, n] : balance) EXPECT_EQ(n, 0) << note;
  for (int w = 0; w < 8; ++w) EXPECT_EQ(big.word(w), 0.0f);
}

TEST(LumareArp, StepsAndSequencesAllocateNothing) {
  for (double mode : {4.0, 6.0}) {
    Rig r(arp(mode, {{"arp_rate", 0.0625}, {"arp_pattern", 13}}));
    std::vector<dsp::MidiEvent> keys = {on(0, 48), on(1, 55), on(2, 60)};
    ASSERT_TRUE(r.p->link()->send(Cue::step_cue(r.p->installed().chords[3], 90, 0.0f, 0.5f)));
    ASSERT_TRUE(r.p->link()->send(Cue::play()));
    dsp::MidiOutList out(r.store.data(), 4096);
    r.ctx.tempo = 999;
    testing_support::AllocCounter counter;
    r.p->process_midi(1024, r.ctx, keys, false, out);
    for (int b = 0; b < 64; ++b) {
      out.clear();
      r.p->process_midi(1024, r.ctx, {}, false, out);
    }
    EXPECT_EQ(counter.allocations(), 0u) << mode;
    EXPECT_GT(out.size(), 0u) << mode;
  }
}

}  // namespace
