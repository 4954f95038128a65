// Drum hits through `process` at 48 kHz: kits built in memory from constant-value mono samples,
// so that levels can be read off the output, and MIDI events as the host sends them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tamblo/sampler/tamblo.h"
#include "tests/engine/dsp/tamblo/sampler/kit_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace tamblo_fixture;

TEST(TambloHits, PadLookupAndIgnoredEvents) {
  // Note 35 stands in for 36; a note-on at frame 0 sounds at frame 0.
  Rig rig(make_kit({{36}}));
  auto [l, r] = rig.block(64, {on(35)});
  EXPECT_NEAR(l[0], 0.5f * kLevel, 1e-5);
  EXPECT_EQ(l, r);

  // Note 36 without a pad on it; pitch bend and program change; no playing kit.
  Rig none(make_kit({{38}}));
  auto quiet = none.left(64, {on(36), {0, 0xE3, 0, 64, 3}, {0, 0xC0, 5, 0, 2}});
  EXPECT_EQ(none.count([](const Voice& v) { return v.active; }), 0u);
  for (float x : quiet) ASSERT_EQ(x, 0.0f);
  Rig empty;
  empty.left(64, {on(36)});
  EXPECT_EQ(empty.count([](const Voice& v) { return v.active; }), 0u);

  // A note-on of velocity 0 releases a gated pad and leaves a one-shot pad playing.
  Rig vel0(make_kit({{36}, {38}}));
  vel0.pad(36, {{tb::pad_row::gated, 1}});
  vel0.left(64, {on(36), on(38)});
  vel0.left(64, {{0, 0x90, 36, 0, 3}, {0, 0x91, 38, 0, 3}});
  EXPECT_EQ(vel0.t->voices[0].env_stage, 3);
  EXPECT_EQ(vel0.t->voices[0].stage_frames, 0u);
  EXPECT_NE(vel0.t->voices[1].env_stage, 3);
  EXPECT_TRUE(vel0.t->voices[1].active);
}

TEST(TambloHits, PadsTheKitBuilderDoesNotMakeAreIgnored) {
  PadSpec no_layers{40, {}};
  PadSpec no_rrs{41, {LayerSpec{1, 127, {}}}};
  auto k = make_kit({no_layers, no_rrs, {42}});
  k->pads[2].note = 200;  // a pad whose note is out of range
  k->note_map[42] = 2;
  Rig rig(k);
  rig.left(64, {on(40), on(41), on(42)});
  EXPECT_EQ(rig.count([](const Voice& v) { return v.active; }), 0u);
}

TEST(TambloHits, VelocityAndCrossfadedLayers) {
  struct Case {
    float xfade;
    uint8_t velocity;
    float expected;
  } cases[] = {
      {0, 127, 0.35397f},  // 0.5 x -3 dB
      {0, 100, 0.28546f},  // 0.5 x (100/127)^0.9 x -3 dB
      {8, 62, 0.30765f},   // both layers: x = 0.8125
      {8, 40, 0.18550f},   // the first layer only
  };
  for (const Case& c : cases) {
    const bool two = c.xfade > 0;
    PadSpec p{36};
    if (two) p.layers = {LayerSpec{1, 64, {0.4f}}, LayerSpec{65, 127, {0.2f}}};
    Rig rig(make_kit({p}));
    rig.kit_value(row::layer_xfade, c.xfade);
    auto [l, r] = rig.block(64, {on(36, c.velocity)});
    EXPECT_NEAR(l[10], c.expected, 2e-5) << int(c.velocity);
    EXPECT_NEAR(r[10], c.expected, 2e-5) << int(c.velocity);
    const Voice& v = rig.t->voices[0];
    EXPECT_EQ(v.layer_count, two && c.velocity == 62 ? 2 : 1);
    if (v.layer_count == 2) {
      EXPECT_NEAR(v.gain_a, 0.9014, 1e-4);
      EXPECT_NEAR(v.gain_b, 0.4330, 1e-4);
    }
  }
}

TEST(TambloHits, SamePadLimitKeepsThreeVoices) {
  // Each hit at the end of its 10 ms block, so a fade it starts has not run yet.
  Rig rig(make_kit({{36}}));
  for (int i = 0; i < 3; ++i) rig.left(480, {on(36, 127, 480)});
  EXPECT_EQ(rig.unfaded(), 3u);
  rig.left(480, {on(36, 127, 480)});
  EXPECT_FLOAT_EQ(rig.by_serial(1)->fade_step, 1.0f / 192.0f);
  EXPECT_EQ(rig.by_serial(2)->fade_step, 0.0f);
  EXPECT_EQ(rig.unfaded(), 3u);
  rig.left(480, {on(36, 127, 480)});
  EXPECT_EQ(rig.by_serial(1), nullptr);  // its fade ended
  EXPECT_FLOAT_EQ(rig.by_serial(2)->fade_step, 1.0f / 192.0f);
  EXPECT_EQ(rig.unfaded(), 3u);
}

TEST(TambloHits, ChokeGroups) {
  // User group 1 on two pads: each chokes the other over 120 frames, never itself.
  Rig user(make_kit({{36}, {38}}));
  user.pad(36, {{tb::pad_row::choke, 1}});
  user.pad(38, {{tb::pad_row::choke, 1}});
  user.left(64, {on(36)});
  user.left(64, {on(36)});
  EXPECT_EQ(user.unfaded(), 2u);
  user.left(64, {on(38)});
  EXPECT_FLOAT_EQ(user.by_serial(1)->fade_step, 1.0f / 120.0f);
  EXPECT_FLOAT_EQ(user.by_serial(2)->fade_step, 1.0f / 120.0f);
  EXPECT_EQ(user.by_serial(3)->fade_step, 0.0f);

  // The kit's group 0 chokes too; a user choke of 0 takes a pad out of every group.
  PadSpec a{36, {LayerSpec{}}, 0}, b{38, {LayerSpec{}}, 0};
  for (bool opt_out : {false, true}) {
    Rig rig(make_kit({a, b}));
    if (opt_out) rig.pad(38, {{tb::pad_row::choke, 0}});
    rig.left(64, {on(36)});
    rig.left(64, {on(38)});
    EXPECT_EQ(rig.by_serial(1)->fade_step, opt_out ? 0.0f : 1.0f / 120.0f) << opt_out;
  }
}

TEST(TambloHits, PolyphonyStealsTheQuietestAndAFullPoolTakesOverASlot) {
  std::vector<PadSpec> pads;
  for (uint8_t n = 20; n < 100; ++n) pads.push_back({n});
  {
    Rig rig(make_kit(pads));
    rig.kit_value(row::polyphony, 4);
    const uint8_t vel[] = {120, 30, 90, 60};
    for (int i = 0; i < 4; ++i) rig.left(64, {on(uint8_t(20 + i), vel[i])});
    rig.left(64, {on(30)});
    EXPECT_FLOAT_EQ(rig.by_serial(2)->fade_step, 1.0f / 192.0f);  // velocity 30
    EXPECT_EQ(rig.unfaded(), 4u);
    EXPECT_TRUE(rig.t->voices[4].active);
    EXPECT_EQ(rig.t->voices[4].note, 30);
  }
  {
    // A five-pad chord over four ringing voices steals the ringing ones, not its own notes.
    Rig rig(make_kit(pads));
    rig.kit_value(row::polyphony, 4);
    for (int i = 0; i < 4; ++i) rig.left(64, {on(uint8_t(20 + i), uint8_t(60 + i))});
    rig.left(64, {on(40), on(41), on(42), on(43), on(44)});
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_GT(rig.by_serial(s)->fade_step, 0.0f) << s;
    size_t chord_unfaded = 0;
    for (uint64_t s = 5; s <= 9; ++s) chord_unfaded += rig.by_serial(s)->fade_step == 0.0f;
    EXPECT_EQ(chord_unfaded, 4u);  // the fifth takes one of the chord only once no old voice is left
  }
  {
    // All 80 slots playing (no polyphony limit): the quietest slot is taken over at once.
    Rig rig(make_kit(pads));
    for (uint8_t n = 20; n < 100; ++n) rig.pad(n, {{tb::pad_row::decay_ms, 200}});
    rig.kit_value(row::polyphony, 1000);
    for (uint8_t i = 0; i < 80; ++i) rig.left(16, {on(uint8_t(20 + i))});
    EXPECT_EQ(rig.count([](const Voice& v) { return v.active; }), 80u);
    rig.left(16, {on(50)});
    EXPECT_EQ(rig.t->voices[0].serial, 81u);  // the oldest, most decayed
    EXPECT_EQ(rig.count([](const Voice& v) { return v.active && v.fade_step > 0.0f; }), 0u);
  }
}

TEST(TambloHits, RoundRobins) {
  auto three = make_kit({{36, {LayerSpec{1, 127, {0.1f, 0.2f, 0.3f}}}}});
  auto two = make_kit({{36, {LayerSpec{1, 127, {0.1f, 0.2f}}}}});
  {
    Rig rig(three);
    std::vector<float> got;
    for (int i = 0; i < 4; ++i) {
      rig.left(16, {on(36)});
      got.push_back(rig.word(7));
    }
    EXPECT_EQ(got, (std::vector<float>{0, 1, 2, 0}));
  }
  {
    Rig rig(two);
    rig.kit_value(row::rr_mode, 1);
    float last = -1;
    for (int i = 0; i < 50; ++i) {
      rig.left(16, {on(36)});
      if (last >= 0) {
        ASSERT_EQ(rig.word(7), 1 - last) << i;
      }
      last = rig.word(7);
    }
  }
  {
    Rig rig(three);
    rig.kit_value(row::rr_mode, 1);
    std::set<float> seen;
    float last = -1;
    for (int i = 0; i < 1000; ++i) {
      rig.left(16, {on(36)});
      const float w = rig.word(7);
      if (i == 0) {
        EXPECT_LT(w, 2.0f);
      }
      ASSERT_NE(w, last) << i;
      seen.insert(w);
      last = w;
    }
    EXPECT_EQ(seen.size(), 3u);
  }
  {
    Rig rig(two);
    rig.pad(36, {{tb::pad_row::hit, 3}});
    for (int i = 0; i < 4; ++i) {
      auto l = rig.left(16, {on(36)});
      EXPECT_EQ(rig.word(7), 1.0f);
    }
  }
}

// An editor's audition cue (the clicked hit, 1-based) plays that round robin of the layer once,
// the layer's last for a cue past its count, and leaves the pad's own cycling where it was; a cue
// belongs to the next note-on of its note only.
TEST(TambloHits, AnAuditionCuePlaysThatHitOnceAndLeavesTheCycle) {
  auto three = make_kit({{36, {LayerSpec{1, 127, {0.1f, 0.2f, 0.3f}}}}, {38}});
  const auto cue = [](uint8_t note, uint8_t hit) { return MidiEvent{0, dsp::kAuditionCue, note, hit, 3}; };
  Rig rig(three);
  std::vector<float> got;
  const std::vector<std::vector<MidiEvent>> blocks = {
      {on(36)}, {cue(36, 3), on(36)}, {on(36)}, {cue(36, 8), on(36)}, {cue(36, 1), on(38), on(36)}, {on(36)}};
  for (const auto& b : blocks) {
    rig.left(16, b);
    got.push_back(rig.word(7));
  }
  // The cycle runs 0, 1, 2, 0 around the cued hits 2, 2 (past the count) and 0.
  EXPECT_EQ(got, (std::vector<float>{0, 2, 1, 2, 0, 2}));
}

TEST(TambloHits, HumanizeDelaysFromTheSeededGenerator) {
  Rig rig(make_kit({{36}, {38}}));
  rig.kit_value(row::humanize_ms, 20);
  // Events past the block's end are handled at its end: nothing renders after them.
  rig.left(64, {on(36, 127, 500), on(38, 127, 500)});
  EXPECT_EQ(rig.t->voices[0].delay, 303u);
  EXPECT_EQ(rig.t->voices[1].delay, 840u);
  auto l = rig.left(1024);
  EXPECT_EQ(l[302], 0.0f);
  EXPECT_NEAR(l[303], 0.5f * kLevel, 1e-5);
  EXPECT_NEAR(l[840], 2 * 0.5f * kLevel, 1e-5);
}

TEST(TambloHits, HitMeterWords) {
  PadSpec snare{38, {LayerSpec{1, 60}, LayerSpec{61, 127}}};
  Rig rig(make_kit({snare}));
  rig.left(16, {on(38, 100)});
  EXPECT_EQ(rig.word(5), 38.0f);
  EXPECT_EQ(rig.word(6), 1.0f);
  EXPECT_EQ(rig.word(7), 0.0f);
  EXPECT_EQ(rig.word(8), 1.0f);
  rig.t->hit_count = 999998;
  rig.left(16, {on(38)});
  EXPECT_EQ(rig.word(8), 999999.0f);
  rig.left(16, {on(38)});
  EXPECT_EQ(rig.word(8), 0.0f);
}

TEST(TambloHits, KitChangeFadesTheOldKitAndCutsOnASecondChange) {
  std::thread::id freed_on;
  std::shared_ptr<const kit::Kit> old_kit(new kit::Kit(*make_kit({{49}}, 1)),
                                          [&](const kit::Kit* k) {
                                            freed_on = std::this_thread::get_id();
                                            delete k;
                                          });
  std::weak_ptr<const kit::Kit> watch = old_kit;
  auto t = std::make_unique<Tamblo>();
  std::thread([&] {
    Rig rig;
    rig.t.swap(t);
    rig.t->prepare(1024, kRate);
    rig.t->slot->kit.publish(old_kit);
    old_kit.reset();
    rig.left(96, {on(49)});

    // A new kit (a quieter cymbal): the ringing one fades over 384 frames, read from the old kit.
    rig.t->slot->kit.publish(make_kit({{49, {LayerSpec{1, 127, {0.1f}}}}}, 2));
    auto l = rig.left(192);
    EXPECT_TRUE(rig.t->voices[0].old_kit);
    EXPECT_FLOAT_EQ(rig.t->voices[0].fade_step, 1.0f / 384.0f);
    EXPECT_NEAR(l[99], 0.5f * kLevel * (1.0f - 100.0f / 384.0f), 1e-4);
    // Hits go to the new kit.
    rig.left(96, {on(49)});
    // A second change 2 ms after the first cuts the old kit's voice at once.
    rig.t->slot->kit.publish(make_kit({{49}}, 3));
    l = rig.left(96);
    EXPECT_FALSE(rig.t->voices[0].active);
    EXPECT_TRUE(rig.t->voices[1].old_kit);
    EXPECT_NEAR(l[0], 0.1f * kLevel * (1.0f - 1.0f / 384.0f), 1e-4);
    // The first kit is no longer held for playing, but only the main thread frees it.
    EXPECT_EQ(rig.t->prev_kit->key, 2u);
    EXPECT_FALSE(watch.expired());
    rig.left(1024);
    EXPECT_FALSE(rig.t->prev_kit);  // its last voice ended
    rig.t.swap(t);
  }).join();
  EXPECT_FALSE(watch.expired());
  t.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(freed_on, std::this_thread::get_id());
}

TEST(TambloHits, AClearedSlotFadesTheKitOut) {
  Rig rig(make_kit({{36}}));
  rig.left(64, {on(36)});
  rig.t->slot->kit.publish(nullptr);
  auto l = rig.left(512, {on(36)});
  EXPECT_FALSE(rig.t->live_kit);
  EXPECT_NEAR(l[0], 0.5f * kLevel * (1.0f - 1.0f / 384.0f), 1e-4);
  for (size_t i = 384; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << i;
  EXPECT_EQ(rig.count([](const Voice& v) { return v.active; }), 0u);
}

TEST(TambloHits, ChunksOfTheScratchSize) {
  Rig rig(make_kit({{36}, {38, {LayerSpec{1, 127, {0.25f}}}}}));
  // Level moved from -3 to -9 dB: each chunk ramps toward it, so the first chunk ends on it.
  rig.left(16, {on(38)});
  rig.kit_value(row::level_db, -9);
  auto l = rig.left(20000, {on(36, 127, 8200), on(36, 127, 25000)});
  const float g9 = std::pow(10.0f, -9.0f / 20.0f);
  EXPECT_NEAR(l[8191], 0.25f * g9, 1e-5);
  EXPECT_NEAR(l[4095], 0.25f * (kLevel + (g9 - kLevel) * 4096.0f / 8192.0f), 1e-5);
  EXPECT_NEAR(l[8199], 0.25f * g9, 1e-5);
  EXPECT_NEAR(l[8200], 0.75f * g9, 1e-5);  // the event placed in the second chunk at 8
  EXPECT_NEAR(l[19999], 0.75f * g9, 1e-5);
  // The event dated past the block was handled at its end: it sounds from the next frame on.
  const Voice* late = rig.by_serial(3);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->stage_frames, 0u);
  EXPECT_NEAR(rig.left(16)[0], 1.25f * g9, 1e-5);
}

TEST(TambloHits, AllSoundOffAndAllNotesOff) {
  Rig rig(make_kit({{36}, {38}}));
  rig.pad(36, {{tb::pad_row::gated, 1}});
  rig.left(64, {on(36), on(38)});
  rig.left(64, {cc(123)});
  EXPECT_EQ(rig.t->voices[0].env_stage, 3);
  EXPECT_GT(rig.t->voices[0].stage_frames, 0u);  // not reset
  EXPECT_NE(rig.t->voices[1].env_stage, 3);
  EXPECT_TRUE(rig.t->voices[1].active);
  rig.left(64, {cc(120)});
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(rig.t->voices[i].fade_step, 1.0f / 192.0f) << i;
  rig.left(256);
  EXPECT_EQ(rig.count([](const Voice& v) { return v.active; }), 0u);
}

TEST(TambloHits, RealTime) {
  auto k = make_kit({{36}, {38}, {42}});
  // Twenty blocks of hits through a resonant low-passed pad, into buffers made beforehand.
  std::vector<std::vector<MidiEvent>> events;
  for (int b = 0; b < 20; ++b) events.push_back({on(36, uint8_t(40 + b), 5), on(38, 90, 100), off(36, 300), on(42, 127, 400)});
  std::vector<float> l(20 * 512), r(20 * 512);
  auto burst = [&](Tamblo& t) {
    for (int b = 0; b < 20; ++b) {
      dsp::ProcessCtx ctx;
      ctx.events = events[size_t(b)];
      t.process(l.data() + b * 512, r.data() + b * 512, 512, ctx);
    }
  };
  auto setup = [&](Rig& rig) {
    rig.pad(36, {{tb::pad_row::lowpass_hz, 800}, {tb::pad_row::resonance, 0.8}, {tb::pad_row::decay_ms, 300}});
    rig.pad(42, {{tb::pad_row::decay_ms, 50}});
    rig.left(16);
  };
  Rig rig(k);
  setup(rig);
  {
    testing_support::AllocCounter count;
    burst(*rig.t);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(count.frees(), 0u);
  }
  const auto first = l;
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.1f);
  std::vector<float> tail;
  for (int b = 0; b < 480; ++b) tail = rig.left(1000);  // ten seconds
  for (float x : tail) ASSERT_TRUE(x == 0.0f || std::fabs(x) < 1e-30f);

  // The same notes after reset give the same output.
  Rig fresh(k);
  setup(fresh);
  burst(*fresh.t);
  EXPECT_EQ(l, first);
  fresh.t->reset();
  burst(*fresh.t);
  EXPECT_EQ(l, first);
}

}  // namespace
