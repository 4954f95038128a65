// The multi-sample player on instruments built in memory and handed over through its slot, as
// the loader does: levels and parameter ramps, pitch bend, the tilt EQ, blend, keyswitches and
// controllers, instrument changes, sub-blocks, meters, the articulation hash and real-time
// behaviour.
#include "engine/dsp/sampled/player/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/engine/dsp/sampled/profile/instruments.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using namespace profile_test;
using dsp::sampled::player::Sampler;
using Pcm = dsp::tamblo::pcm::Pcm;

// Encodes one channel. The default of 96000 frames outlasts the longest run here: 48000 frames
// bent up by 1.1224 read about 53900 source frames, so a voice does not run out of sample during a
// measurement.
load::PcmPtr pcm_of(std::vector<float> v) { return Pcm::encode(std::vector<std::vector<float>>{std::move(v)}, kRate); }
load::PcmPtr constant(float value, size_t frames = 96000) { return pcm_of(std::vector<float>(frames, value)); }
load::PcmPtr sine(double hz, size_t frames = 96000) { return pcm_of(testing_support::sine(hz, kRate, frames, 0.5)); }

// One sustain articulation, one zone over every key at root 60, playing `first` (and `second`
// as the second output when given).
std::shared_ptr<load::Inst> one(load::PcmPtr first, load::PcmPtr second = nullptr) {
  // Derived data and hashes are computed last, once the zone and the output count are in place. A
  // test that adds articulations afterwards has to call `derive` again.
  auto inst = std::make_shared<load::Inst>();
  inst->arts.push_back(art("sustain", load::ArtKind::Sustain));
  load::Zone z = zone(first, 60, 0, 127, 255, 0);
  z.layers[0].smps[0].pcm[1] = second;
  inst->arts[0].zones.push_back(z);
  inst->outputs = second ? 2 : 1;
  derive(*inst);
  inst->set_art_hashes();
  return inst;
}

// Each handed-over instrument gets a key of its own, so two in a row never look like the same
// load. `give` is also called from a second thread below, hence the atomic.
std::atomic<uint64_t> g_key{100};

// Hands `inst` to the player as a finished load would.
void give(Sampler& s, std::shared_ptr<load::Inst> inst) {
  // The instrument and the slot must carry the same key. It is stored in the slot before the
  // instrument is published, so a new instrument is never visible beside the key of the one before
  // it.
  const uint64_t key = g_key++;
  inst->key = key;
  if (inst->art_hashes.empty()) inst->set_art_hashes();
  s.slot()->key.store(key);
  s.slot()->inst.publish(std::move(inst));
}

dsp::MidiEvent ev(uint32_t frame, uint8_t status, uint8_t d1, uint8_t d2) { return {frame, status, d1, d2, 3}; }

struct Out {
  std::vector<float> l, r;
};
// Renders one block into fresh zeroed buffers. Voices and parameters live on in `s` between calls,
// but `position` does not advance by itself: a test that depends on it must pass it.
Out run(Sampler& s, uint32_t frames, std::vector<dsp::MidiEvent> events = {}, uint64_t position = 0) {
  Out o{std::vector<float>(frames), std::vector<float>(frames)};
  dsp::ProcessCtx ctx;
  ctx.events = events;
  ctx.position = position;
  s.process(o.l.data(), o.r.data(), frames, ctx);
  return o;
}

// Covers the half-open range from `from` to `to`; `to` must be the larger, or the division is by
// zero.
double rms(const std::vector<float>& v, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

TEST(SampledPlayer, CreatedByIdWithItsDefaults) {
  auto p = dsp::create("sampled");
  ASSERT_NE(p, nullptr);
  const dsp::BuiltinInfo* info = dsp::builtin_info("sampled");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Pendra");
  EXPECT_TRUE(info->instrument);
  EXPECT_EQ(info->params.size(), 12u);
  Sampler s;
  // Twelve parameters have the indices 0 to 11, so 11 is the last one accepted and 12 is refused.
  EXPECT_TRUE(s.set_param_real(11, 0.5));
  EXPECT_FALSE(s.set_param_real(12, 0.5));
  EXPECT_EQ(s.tap()->rings.size(), 1u);
  EXPECT_EQ(s.tap()->ring(0)->capacity(), 128u);
}

TEST(SampledPlayer, LevelsAndLevelRamp) {
  // -6 dB is a gain of 10^(-6/20) = 0.5012, and 0.5 * 0.5012 = 0.2506. The level is set before the
  // first block and already holds in full at frame 100; a ramp over 512 frames would still be near
  // 0.45 there.
  const struct {
    double level_db;
    float want;
  } cases[] = {{0.0, 0.5f}, {-6.0, 0.2506f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level_db);
    Sampler s;
    s.set_params({{"level_db", c.level_db}});
    give(s, one(constant(0.5f)));
    const Out o = run(s, 512, {ev(0, 0x90, 60, 127)});
    EXPECT_NEAR(o.l[100], c.want, 1e-4);
    EXPECT_NEAR(o.r[100], c.want, 1e-4);
  }
  // A host change between blocks ramps linearly across the next sub-block.
  Sampler s;
  give(s, one(constant(0.5f)));
  run(s, 512, {ev(0, 0x90, 60, 127)});
  s.set_params({{"level_db", -6.0}});
  const Out o = run(s, 512);
  // Frame 255 is the middle of the 512-frame ramp: 0.5 * (1 + 0.5012) / 2 = 0.3753. The last frame
  // lands on the target.
  EXPECT_NEAR(o.l[255], 0.5f * (1.0f + 0.5012f) / 2.0f, 1e-3);
  EXPECT_NEAR(o.l[511], 0.2506f, 1e-4);
  EXPECT_GT(o.l[100], o.l[200]);
}

TEST(SampledPlayer, PitchBend) {
  // The bend is the 14-bit value msb * 128 + lsb around 8192, over two semitones each way. 127/127
  // is 16383, one step short of the full range, so the ratio is 2^(1.99976 / 12) = 1.122446 and
  // not 1.122462. 0/0 reaches the full -2 semitones, and 0/64 is the centre.
  const struct {
    uint8_t lsb, msb;
    double ratio;
  } cases[] = {{127, 127, 1.122446}, {0, 0, 0.890899}, {0, 64, 1.0}};
  for (const auto& c : cases) {
    Sampler s;
    give(s, one(sine(440.0)));
    const Out o = run(s, 48000, {ev(0, 0x90, 60, 127), ev(0, 0xE0, c.lsb, c.msb)});
    EXPECT_NEAR(s.voices().bend, c.ratio, 1e-6);
    // Zero crossings upwards over one second: the sounding frequency.
    size_t ups = 0;
    // A crossing counts when a negative sample is followed by one at or above zero, once per
    // cycle. The tolerance of 1.5 covers partial cycles at both ends.
    for (size_t i = 1; i < o.l.size(); ++i) ups += o.l[i - 1] < 0.0f && o.l[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(double(ups), 440.0 * c.ratio, 1.5);
  }
}

TEST(SampledPlayer, TiltAroundSevenHundredHertz) {
  const struct {
    float tone;
    double hz, db;
  } cases[] = {{-1.0f, 50.0, 5.98}, {-1.0f, 15000.0, -4.84}, {1.0f, 50.0, -5.71}, {1.0f, 15000.0, 5.69}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tone << " " << c.hz);
    // Each level is taken relative to tone 0, so the sample's own level cancels out. Only the
    // second half of the run is measured, after the note's start and the filter have settled.
    auto level = [&](float tone) {
      Sampler s;
      s.set_params({{"tone", tone}});
      give(s, one(sine(c.hz)));
      const Out o = run(s, 48000, {ev(0, 0x90, 60, 127)});
      return rms(o.l, 24000, 48000);
    };
    EXPECT_NEAR(20.0 * std::log10(level(c.tone) / level(0.0f)), c.db, 0.05);
  }
  // At tone 0 the filter state stays exactly 0 although a 50 Hz note is sounding, so the tilt is
  // bypassed rather than run with flat gains. Moving the tone sets it going.
  Sampler s;
  give(s, one(sine(50.0)));
  run(s, 512, {ev(0, 0x90, 60, 127)});
  EXPECT_EQ(s.tilt()[0], 0.0f);
  s.set_params({{"tone", 1.0}});
  run(s, 512);
  EXPECT_NE(s.tilt()[0], 0.0f);
}

TEST(SampledPlayer, BlendOfTwoOutputs) {
  Sampler s;
  s.set_params({{"blend", 0.5}});
  give(s, one(constant(0.5f), constant(0.3f)));
  const Out o = run(s, 512, {ev(0, 0x90, 60, 127)});
  // The blend keeps equal power: at 0.5 both outputs are scaled by 0.7071, giving (0.5 + 0.3) *
  // 0.7071 = 0.5657. With a single output the control has no effect, even at its ends, so such an
  // instrument is never silenced by it.
  EXPECT_NEAR(o.l[100], 0.5657f, 1e-3);
  for (const double blend : {0.0, 1.0}) {
    Sampler m;
    m.set_params({{"blend", blend}});
    give(m, one(constant(0.5f)));
    EXPECT_NEAR(run(m, 512, {ev(0, 0x90, 60, 127)}).l[100], 0.5f, 1e-4);
  }
}

TEST(SampledPlayer, KeyswitchesAndControllers) {
  auto inst = one(constant(0.5f));
  inst->arts.push_back(inst->arts[0]);
  inst->arts[1].id = inst->arts[1].name = "other";
  inst->arts[1].keyswitch = 24;
  // The keyswitch table is filled in by hand after `derive`: -1 marks a key that switches nothing,
  // and key 24 selects articulation 1.
  derive(*inst);
  inst->keyswitch.fill(-1);
  inst->keyswitch[24] = 1;
  Sampler s;
  give(s, inst);
  run(s, 64);
  EXPECT_EQ(s.art(), 0u);
  run(s, 64, {ev(0, 0x90, 24, 100), ev(10, 0x80, 24, 0)});
  // The keyswitch changes the articulation without starting a voice, and the choice outlasts its
  // note-off.
  EXPECT_EQ(s.voices().serial, 0u);
  EXPECT_EQ(s.art(), 1u);
  EXPECT_EQ(s.tap()->load(2), 1.0f);
  run(s, 64, {ev(0, 0x90, 60, 100), ev(1, 0xB0, 64, 127)});
  const voice::Voice& v = s.voices().voices[0];
  EXPECT_EQ(v.art, 1);
  EXPECT_TRUE(v.held);
  EXPECT_FALSE(v.released);
  // Controller 123 releases the voice even though the pedal, controller 64, is still down.
  run(s, 64, {ev(0, 0xB0, 123, 0)});
  EXPECT_TRUE(v.released);
  EXPECT_FALSE(v.held);
  // The multiplier brings the level to 0.001, -60 dB, after 0.12 s, which is 5760 frames at 48000
  // Hz.
  EXPECT_NEAR(v.release_mul, std::exp(std::log(0.001) / (0.12 * 48000.0)), 1e-7);
  run(s, 64, {ev(0, 0x90, 61, 100), ev(0, 0xB0, 120, 0)});
  // Controller 120 fades over 240 frames, 5 ms at 48000 Hz, instead of using the release. After 64
  // frames the voices are still active, so the rate can be read.
  for (const voice::Voice& x : s.voices().voices)
    if (x.active) EXPECT_FLOAT_EQ(x.fade_rate, 1.0f / 240.0f);

  // Both controllers clear the fretted strings.
  for (const uint8_t cc : {120, 123}) {
    Sampler g;
    give(g, guitar());
    run(g, 64, {ev(0, 0x90, 52, 100)});
    EXPECT_EQ(g.profiles().fretted.hand, 2.0f);
    run(g, 64, {ev(0, 0xB0, cc, 0)});
    const profile::Fretted fresh;
    EXPECT_EQ(g.profiles().fretted.strings, fresh.strings);
    EXPECT_EQ(g.profiles().fretted.hand, 3.0f);
  }
}

TEST(SampledPlayer, InstrumentChangeFadesAndCuts) {
  Sampler s;
  auto a = generic();
  give(s, a);
  // Two strikes of the same key advance the round-robin counter to 2; the change of instrument
  // must bring it back to 0.
  run(s, 64, {ev(0, 0x90, 60, 100), ev(0, 0x90, 60, 100)});
  EXPECT_EQ(s.voices().rr[1], 2);
  give(s, one(constant(0.25f)));
  run(s, 64);
  size_t old = 0;
  for (const voice::Voice& v : s.voices().voices) {
    if (!v.active) continue;
    ++old;
    EXPECT_TRUE(v.old);
    EXPECT_FALSE(v.held);
    EXPECT_FLOAT_EQ(v.fade_rate, 1.0f / 576.0f);
  }
  EXPECT_EQ(old, 2u);  // the re-pressed key's first voice is fading already, faster
  EXPECT_EQ(s.voices().rr[1], 0);
  // A second change cuts the voices still fading.
  give(s, one(constant(0.125f)));
  // Only 64 frames of the 576-frame fade had passed before this change, so voices that are
  // inactive now were cut and did not fade out.
  run(s, 64);
  for (const voice::Voice& v : s.voices().voices) EXPECT_FALSE(v.active);
  // The first instrument went to the main thread, which frees it.
  EXPECT_GE(s.released_parked(), 1u);
  s.drain_released();
  EXPECT_EQ(s.released_parked(), 0u);
  // The test's own pointer is the last owner, so neither the player, its voices nor the slot still
  // refers to the first instrument.
  EXPECT_EQ(a.use_count(), 1);
}

TEST(SampledPlayer, ReleasedInstrumentsAreFreedOffTheAudioThread) {
  // A sample whose deleter records the thread that frees it.
  std::thread::id freed_on;
  auto raw = std::make_shared<Pcm>(*constant(0.5f, 4800));
  // The deleter runs on whichever thread drops the last reference, which is what the test needs to
  // observe.
  load::PcmPtr tracked(new Pcm(*raw), [&freed_on](const Pcm* p) {
    freed_on = std::this_thread::get_id();
    delete p;
  });
  auto s = std::make_unique<Sampler>();
  {
    auto inst = one(tracked);
    // The test gives up its own references, here and at the end of the scope, so that the player's
    // side alone decides when the sample dies.
    tracked.reset();
    give(*s, inst);
  }
  std::thread audio([&] {
    run(*s, 64, {ev(0, 0x90, 60, 100)});
    give(*s, one(constant(0.25f)));  // the slot lets go of the first: the player holds it alone
    // 20 blocks of 64 are 1280 frames, well past the 576-frame fade of a replaced instrument.
    for (int i = 0; i < 20; ++i) run(*s, 64);  // its voices end, it is parked
  });
  audio.join();
  // Read after the join, so there is no race on `freed_on`. A default id means that nobody has
  // freed the sample yet; `drain_released` then does so on the calling thread.
  EXPECT_EQ(freed_on, std::thread::id{});
  s->drain_released();
  EXPECT_EQ(freed_on, std::this_thread::get_id());
}

TEST(SampledPlayer, SubBlocksAndEventFrames) {
  Sampler s;
  give(s, one(constant(0.5f, 20000)));
  // The note sounds from exactly its own frame: 4999 is silent and 5000 has the full level.
  const Out o = run(s, 10000, {ev(5000, 0x90, 60, 127)}, 1000);
  EXPECT_EQ(o.l[4999], 0.0f);
  EXPECT_NEAR(o.l[5000], 0.5f, 1e-4);
  EXPECT_EQ(s.profiles().fretted.last_on, 0u);
  // Events beyond the end of the last sub-block are handled at its end.
  Sampler f;
  give(f, guitar());
  run(f, 10000, {ev(5000, 0x90, 52, 100)}, 1000);
  // Event frames count from the start of the block, while `last_on` is an absolute position: 1000
  // + 5000 = 6000.
  EXPECT_EQ(f.profiles().fretted.last_on, 6000u);
}

TEST(SampledPlayer, Meters) {
  Sampler s;
  give(s, one(constant(0.5f)));
  run(s, 512, {ev(0, 0x90, 64, 127)});
  EXPECT_EQ(s.tap()->load(0), 1.0f);
  EXPECT_EQ(s.tap()->load(1), 1.0f);
  EXPECT_EQ(s.tap()->load(24), 0.0f);
  EXPECT_EQ(s.tap()->load(25), 0.0f);
  EXPECT_EQ(s.tap()->load(26), 0.0f);
  EXPECT_EQ(s.tap()->load(27), 0.0f);
  EXPECT_EQ(s.tap()->load(28), 1.0f);
  EXPECT_NEAR(s.tap()->load(3), 0.5f, 1e-4);
  std::vector<float> ring(128);
  s.tap()->ring(0)->read_newest(ring);
  EXPECT_GT(ring[64], 0.0f);
  // Exact equality: the ring holds the voice's level itself, not a rounded or recomputed value.
  EXPECT_EQ(ring[64], s.voices().voices[0].level);
  EXPECT_EQ(ring[63], 0.0f);

  Sampler g;
  give(g, guitar());
  run(g, 512, {ev(0, 0x90, 52, 100)});
  EXPECT_EQ(g.tap()->load(10), 3.0f);
  EXPECT_GT(g.tap()->load(18), 0.000001f);
  EXPECT_EQ(g.tap()->load(4), 2.0f);
  EXPECT_EQ(g.tap()->load(8), 0.0f);
}

TEST(SampledPlayer, ArticulationHash) {
  // The hash ignores case, and its value is pinned so that a change of the algorithm shows up
  // here.
  EXPECT_EQ(dsp::sampled::name_hash("Sustain"), 0x7a6d33e1ac4c640dull);
  EXPECT_EQ(dsp::sampled::name_hash("sustain"), 0x7a6d33e1ac4c640dull);
  // No playable articulation leaves `art` at 0.
  auto inst = std::make_shared<load::Inst>();
  inst->arts.push_back(art("noise", load::ArtKind::Noise));
  derive(*inst);
  Sampler s;
  give(s, inst);
  run(s, 64);
  // Index 0 is the noise articulation itself here, so an `art` of 0 does not prove that there is
  // something to play.
  EXPECT_EQ(s.art(), 0u);
}

TEST(SampledPlayer, RealTime) {
  Sampler s;
  s.set_params({{"tone", 0.5}, {"humanize", 0.0}});
  give(s, guitar());
  // The player takes the instrument in this block, before allocations are counted. The buffers,
  // the events and the parameter map are also built beforehand.
  run(s, 64);
  std::vector<float> l(512), r(512);
  std::vector<dsp::MidiEvent> burst;
  for (uint8_t k = 40; k < 80; k += 3) burst.push_back(ev(k, 0x90, k, 100));
  dsp::ProcessCtx ctx;
  const dsp::ParamMap change = {{"level_db", -3.0}, {"blend", 0.2}};
  {
    testing_support::AllocCounter counter;
    ctx.events = burst;
    s.process(l.data(), r.data(), 512, ctx);
    ctx.events = {};
    for (int i = 0; i < 10; ++i) s.process(l.data(), r.data(), 512, ctx);
    s.set_params(change);
    EXPECT_TRUE(s.set_param_real(1, -0.5));
    // The note-offs overwrite the note-ons in place, key 40 in slot 0 up to key 79 in slot 13, so
    // the vector does not grow while allocations are counted.
    for (uint8_t k = 40; k < 80; k += 3) burst[(k - 40) / 3] = ev(k, 0x80, k, 0);
    ctx.events = burst;
    s.process(l.data(), r.data(), 512, ctx);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  // After the release the tilt's state stays normal: what is left of the output is the guard's
  // own offset, far below -300 dB; with the tilt off the silence is exact zeros.
  ctx.events = {};
  for (int i = 0; i < 400; ++i) s.process(l.data(), r.data(), 512, ctx);
  for (size_t i = 0; i < 512; ++i) ASSERT_LT(std::fabs(l[i]), 1e-18f);
  // Normal means neither zero nor subnormal; subnormal numbers can make filter arithmetic much
  // slower on the audio thread.
  EXPECT_TRUE(std::isnormal(s.tilt()[0]));
  EXPECT_TRUE(s.set_param_real(1, 0.0));
  // `l` keeps just the second block, so the first may still carry the tone's ramp to 0.
  for (int i = 0; i < 2; ++i) s.process(l.data(), r.data(), 512, ctx);
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(l[i], 0.0f);
  EXPECT_EQ(s.tilt()[0], 0.0f);

  // With humanize 0, reset then the same notes gives the same output.
  Sampler a;
  give(a, guitar());
  const std::vector<dsp::MidiEvent> notes = {ev(0, 0x90, 52, 100), ev(100, 0x90, 57, 90), ev(300, 0x80, 52, 0)};
  run(a, 512, notes);
  // Leaves a bend and a sounding note 57 behind, which `reset` must clear for the output to match
  // that of `b`, which has played nothing.
  run(a, 512, {ev(0, 0xE0, 0, 90)});
  a.reset();
  const Out x = run(a, 1024, notes, 0);
  Sampler b;
  give(b, guitar());
  run(b, 1);  // takes the instrument
  b.reset();
  const Out y = run(b, 1024, notes, 0);
  EXPECT_EQ(x.l, y.l);
  EXPECT_EQ(x.r, y.r);
}

}  // namespace
