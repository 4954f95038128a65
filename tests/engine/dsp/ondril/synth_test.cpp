// The Ondril synth as a device made by id: pitch and level of the init patch, silence and sleep,
// the output stage, mono below, chunk sizes, the modulation compile, the parameter paths, the
// tap, reset, and the audio thread's hygiene (no allocation, no registry builds, the denormal
// mode kept).
#include "engine/dsp/ondril/synth/ondril.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace {

using namespace dsp::ondril;
using synth::Ondril;
namespace r = dsp::ondril::rows;
namespace ts = testing_support;
using ts::peak;

// Matches made()'s default rate and spectrum()'s default argument. A test that makes the device at
// another rate must pass that rate to spectrum() too.
constexpr double kRate = 48000.0;

// The channel is or-ed into the status byte, so ch must stay below 16: 0x20 would give 0xB0, a
// control change.
dsp::MidiEvent note_on(uint32_t frame, uint8_t note, uint8_t vel, uint8_t ch = 0) {
  return {frame, uint8_t(0x90 | ch), note, vel, 3};
}
dsp::MidiEvent note_off(uint32_t frame, uint8_t note) { return {frame, 0x80, note, 0, 3}; }
dsp::MidiEvent cc(uint32_t frame, uint8_t num, uint8_t v) { return {frame, 0xB0, num, v, 3}; }

// prepare() runs before set_params(), so the parameters meet a device that knows its rate. The
// downcast lets the tests read the synth's own members, and it holds as long as the id "ondril"
// makes an Ondril.
std::unique_ptr<Ondril> made(const dsp::ParamMap& m = {}, float rate = 48000.0f, uint32_t block = 1024) {
  auto p = dsp::create("ondril");
  EXPECT_NE(p, nullptr);
  p->prepare(block, rate);
  p->set_params(m);
  return std::unique_ptr<Ondril>(static_cast<Ondril*>(p.release()));
}

// Peak frequency (Blackman-Harris window, parabolic interpolation on the log magnitude) and the
// strongest other component, in dB against the peak, outside ten bins of it.
struct Spectrum {
  double hz = 0, other_db = 0;
};
// Reads 65536 samples starting at from, so x must hold at least from + 65536. The callers pass
// 24000 and play 96000 frames, which covers the 89536 needed.
Spectrum spectrum(const std::vector<float>& x, size_t from, double rate = kRate) {
  const size_t n = 65536;
  auto plan = dsp::fft::Plan<double>::forward(n);
  std::vector<std::complex<double>> in(n), out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * M_PI * double(i) / double(n - 1);
    // The four-term window keeps its side lobes near -92 dB, so leakage from the peak stays below
    // the -80 dB limit the tests set.
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    in[i] = w * double(x[from + i]);
  }
  plan.transform(in.data(), out.data());
  std::vector<double> db(n / 2);
  size_t k = 1;
  for (size_t i = 0; i < n / 2; ++i) {
    // The tiny offset keeps the logarithm finite for an empty bin, which then reads -600 dB.
    db[i] = 20.0 * std::log10(std::abs(out[i]) + 1e-30);
    if (i > 0 && db[i] > db[k]) k = i;
  }
  // The vertex of the parabola through the peak bin and its neighbours gives a fraction of a bin.
  // Bins are 48000 / 65536 = 0.73 Hz apart, too coarse for a 0.05 Hz tolerance: 261.63 Hz lies at
  // bin 357.21, so k is 357 and the fraction supplies the rest.
  const double a = db[k - 1], b = db[k], c = db[k + 1];
  Spectrum s;
  s.hz = (double(k) + 0.5 * (a - c) / (a - 2 * b + c)) * rate / double(n);
  s.other_db = -300;
  // The test is written i + 10 < k because both are unsigned: k - 10 would wrap for a peak below
  // bin 10. Bin 0 is left out, so an offset doesn't count as a component.
  for (size_t i = 1; i < n / 2; ++i)
    if (i + 10 < k || i > k + 10) s.other_db = std::max(s.other_db, db[i] - b);
  return s;
}

TEST(OndrilSynth, InitPatchNoteThroughTheDevice) {
  // The two levels have a ratio of 0.772, a little under 100 / 127 = 0.787, so level isn't simply
  // proportional to velocity.
  for (const auto& [vel, level] : {std::pair{uint8_t(100), 0.1083}, std::pair{uint8_t(127), 0.1403}}) {
    auto s = made();
    const ts::Stereo o = ts::play(*s, {note_on(0, 60, vel)}, 96000, 1024);
    const Spectrum sp = spectrum(o.l, 24000);
    EXPECT_NEAR(sp.hz, 261.63, 0.05) << int(vel);
    EXPECT_LT(sp.other_db, -80.0) << int(vel);
    EXPECT_NEAR(peak(o.l, 4800), level, 0.001) << int(vel);
    EXPECT_NEAR(peak(o.r, 4800), level, 0.001) << int(vel);
  }
}

TEST(OndrilSynth, ReleaseEndsInExactZerosThenSleep) {
  auto s = made();
  // The length covers the whole path to sleep: 24000 frames held, 5760 of release and 12000 of
  // silence end at 41760, and the run goes on to 47648.
  const ts::Stereo o = ts::play(*s, {note_on(0, 60, 127), note_off(24000, 60)}, 24000 + 9600 + 12000 + 2048, 256);
  // Shows that the note did sound; without it a mute synth would pass the zero check below.
  EXPECT_GT(peak(o.l, 20000, 24000), 0.1);
  // 120 ms of release: zeros from 24000 + 5760 + a chunk on.
  for (size_t i = 24000 + 5760 + 32; i < o.l.size(); ++i) ASSERT_EQ(o.l[i], 0.0f) << i;
  EXPECT_EQ(s->tap()->load(30), 1.0f);
  EXPECT_TRUE(s->asleep);

  // Asleep after 0.25 s (12000 frames) of silence, not before.
  auto t = made();
  // Stops 11500 frames into the silence, 500 short of the limit. The 1024 frames played next carry
  // it past 12000, so the two reads of cell 30 bracket the moment of sleep.
  ts::play(*t, {note_on(0, 60, 127), note_off(24000, 60)}, 24000 + 5760 + 11500, 256);
  EXPECT_EQ(t->tap()->load(30), 0.0f);
  ts::play(*t, {}, 1024, 256);
  EXPECT_EQ(t->tap()->load(30), 1.0f);
  // A note-on wakes it.
  ts::play(*s, {note_on(0, 64, 100)}, 256, 256);
  EXPECT_FALSE(s->asleep);
  EXPECT_EQ(s->tap()->load(30), 0.0f);
}

// Time runs on through three plays of one device: 0.2 s past the release, then awake_s, then 8 s
// more. The reverb case must be awake at 5.7 s and asleep by 13.7 s, while the frozen shimmer must
// still be awake at 15.7 s.
TEST(OndrilSynth, SleepWaitsForTailsAndNeverComesWithAFrozenShimmer) {
  struct Case {
    const char* name;
    dsp::ParamMap m;
    double awake_s;  // still awake this long after the release
    bool sleeps;
  } cases[] = {
      {"plain", {}, 0.0, true},
      {"reverb", ts::params({{"fx_reverb_on", 1}}), 5.5, true},
      {"frozen shimmer", ts::params({{"fx_shimmer_on", 1}, {"fx_shimmer_freeze", 1}}), 7.5, false},
  };
  for (const Case& c : cases) {
    auto s = made(c.m);
    ts::play(*s, {note_on(0, 60, 127), note_off(4800, 60)}, 4800 + 9600, 1024);
    // Zero skips the middle check, leaving the final state as the one thing asked of the plain
    // patch.
    if (c.awake_s > 0) {
      ts::play(*s, {}, size_t(c.awake_s * kRate), 1024);
      EXPECT_FALSE(s->asleep) << c.name;
    }
    ts::play(*s, {}, size_t(8.0 * kRate), 1024);
    EXPECT_EQ(s->asleep, c.sleeps) << c.name;
  }
}

TEST(OndrilSynth, OutputStage) {
  // Up to 0.708 the curve hands the input back unchanged, hence the exact comparison. From 1.584
  // on it sits at full scale.
  EXPECT_EQ(synth::soft_clip(0.708f), 0.708f);
  EXPECT_EQ(synth::soft_clip(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(synth::soft_clip(3.0f), 1.0f);
  EXPECT_FLOAT_EQ(synth::soft_clip(-3.0f), -1.0f);
  EXPECT_FLOAT_EQ(synth::soft_clip(1.584f), 1.0f);
  // The init patch peaks at 0.1403 with level_db at -6, so 12 dB is a gain of 18 dB, or 7.94
  // times: about 1.115, the level with the clipper off. That falls between 0.708 and 1.584, where
  // the curve bends it down to 0.9727.
  for (const auto& [clip, level] : {std::pair{1.0, 0.9727}, std::pair{0.0, 1.1147}}) {
    auto s = made(ts::params({{"level_db", 12}, {"soft_clip", clip}}));
    const ts::Stereo o = ts::play(*s, {note_on(0, 60, 127)}, 24000, 1024);
    EXPECT_NEAR(peak(o.l, 4800), level, 0.002) << clip;
  }
}

TEST(OndrilSynth, MonoBelowCentresTheLows) {
  const auto stack = [](double mono) {
    return ts::params({{"osc1_unison", 2}, {"osc1_detune", 1}, {"osc1_width", 2}, {"mono_below", mono}});
  };
  // Left minus right, relative to the left channel, measured from half a second on. Equal channels
  // cancel, so a lower figure means a more central sound.
  auto side_db = [](const ts::Stereo& o) {
    std::vector<float> d(o.l.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = o.l[i] - o.r[i];
    return ts::to_db(ts::rms(d, 24000) / ts::rms(o.l, 24000));
  };
  auto open = made(stack(0)), one = made(stack(1)), mono = made(stack(500));
  // Note 36 is about 65 Hz, well under the 500 Hz setting, so the whole tone falls in the range
  // that must be centred.
  const ts::Stereo a = ts::play(*open, {note_on(0, 36, 127)}, 72000, 1024);
  const ts::Stereo b = ts::play(*one, {note_on(0, 36, 127)}, 72000, 1024);
  const ts::Stereo c = ts::play(*mono, {note_on(0, 36, 127)}, 72000, 1024);
  EXPECT_GT(side_db(a), -10.0);
  // A setting of 1 must be bit-identical to 0, so it has to leave the signal untouched; a filter
  // running at a very low corner would already fail.
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_LT(side_db(c), -60.0);
}

// The chunk stays near a third of a millisecond (16 / 48000 = 64 / 192000) and the filter memory
// grows in step with it. 44100 shares the sizes of 48000.
TEST(OndrilSynth, ChunkAndFilterMemoryFollowTheRate) {
  struct Case {
    float rate;
    uint32_t chunk, memory;
  } cases[] = {{44100, 16, 4096}, {48000, 16, 4096}, {96000, 32, 8192}, {192000, 64, 16384}};
  for (const Case& c : cases) {
    auto s = made({}, c.rate);
    EXPECT_EQ(s->chunk, c.chunk) << c.rate;
    EXPECT_EQ(s->voices[7].filter2.memory.size(), c.memory) << c.rate;
  }
}

// Parameters for modulation slot s, counted from 1. The _dst parameter takes a destination id, not
// a row index, so dst must name a row that index() finds and dest_id() has an id for; both results
// are dereferenced.
dsp::ParamMap slot(uint32_t s, double src, std::string_view dst, double amt, double via = 0) {
  const std::string n = "mod" + std::to_string(s);
  const auto id = dest_id(*index(dst));
  return ts::params({{(n + "_src").c_str(), src}, {(n + "_dst").c_str(), double(*id)}, {(n + "_amt").c_str(), amt},
                     {(n + "_via").c_str(), via}});
}

// The destination decides the list: a per-note row goes to note_slots, an effect row to the global
// list. A slot with amount, source or destination 0 is dropped and marks nothing as used: source 3
// at amount 0 leaves the third envelope unmarked. The first envelope is marked in every case, even
// with no live slot.
TEST(OndrilSynth, CompileSortsSlotsAndMarksUse) {
  struct Case {
    const char* name;
    dsp::ParamMap m;
    uint32_t note, global;
    uint8_t via;
    std::array<bool, 4> env, lfo;
  } cases[] = {
      {"fx_delay_mix is global", slot(1, 9, "fx_delay_mix", 0.5), 0, 1, 0, {true, false, false, false}, {}},
      {"osc1_pos is per note", slot(1, 2, "osc1_pos", 0.5), 1, 0, 0, {true, true, false, false}, {}},
      {"via 30 reads 22", slot(1, 5, "osc1_pos", 0.5, 30), 1, 0, 22, {true, false, false, false},
       {true, false, false, false}},
      {"amount 0", slot(1, 3, "osc1_pos", 0), 0, 0, 0, {true, false, false, false}, {}},
      {"source 0", slot(1, 0, "osc1_pos", 0.5), 0, 0, 0, {true, false, false, false}, {}},
      {"destination 0", ts::params({{"mod1_src", 3}, {"mod1_amt", 0.5}}), 0, 0, 0, {true, false, false, false}, {}},
      {"source 4.5 is lfo1", slot(1, 4.5, "osc1_pos", 0.5), 1, 0, 0, {true, false, false, false},
       {true, false, false, false}},
  };
  for (const Case& c : cases) {
    auto s = made(c.m);
    EXPECT_EQ(s->shared.note_slot_count, c.note) << c.name;
    EXPECT_EQ(s->global_count, c.global) << c.name;
    // The via is read from the first note slot, which exists only when the count isn't zero.
    if (c.note) EXPECT_EQ(s->shared.note_slots[0].via, c.via) << c.name;
    EXPECT_EQ(s->shared.env_used, c.env) << c.name;
    EXPECT_EQ(s->shared.lfo_used, c.lfo) << c.name;
  }
  // The global list follows the newest voice's sources, and with every voice free keeps the
  // last velocity.
  auto s = made(slot(1, 9, "fx_delay_mix", 0.5));
  // Both notes end at 9600 and the run goes on for another 38400 frames, so the voices are long
  // free when the sources are read. Velocity 64 came last and must be the one kept.
  ts::play(*s, {note_on(0, 60, 127), note_on(4800, 64, 64), note_off(9600, 60), note_off(9600, 64)}, 48000, 1024);
  EXPECT_FLOAT_EQ(s->global_sources[voice::SrcVelocity], 64.0f / 127.0f);
  const uint32_t mix = *index("fx_delay_mix") - kFxRow;
  // Modulation adds on the normalised scale and is capped at 1 before it is turned back into real
  // units: here 0.5 × 64 / 127 = 0.252 on top of the set value.
  EXPECT_NEAR(s->fx_values[mix], voice::denormalise(voice::meta()[kFxRow + mix],
                                                    std::min(s->shared.normalised[kFxRow + mix] + 0.5f * 64 / 127, 1.0f)),
              1e-5);
}

TEST(OndrilSynth, ParameterPaths) {
  auto s = made();
  const auto before = s->shared.set;
  // The single-parameter path accepts the table row but leaves the set values as they were; table
  // changes in these tests go through set_params(). An index past the rows is accepted too.
  EXPECT_TRUE(s->set_param_real(*index("osc1_table"), 1.0));
  EXPECT_EQ(s->shared.set, before);
  EXPECT_TRUE(s->set_param_real(9999, 1.0));
  // A stepped row rounds; NaN is the default.
  s->set_param_real(*index("osc1_unison"), 3.4);
  EXPECT_EQ(s->shared.set[*index("osc1_unison")], 3.0f);
  s->set_param_real(*index("osc1_unison"), NAN);
  EXPECT_EQ(s->shared.set[*index("osc1_unison")], 1.0f);
  s->set_params(ts::params({{"level_db", NAN}}));
  EXPECT_EQ(s->shared.set[r::level_db], -6.0f);

  // A user slot without a table plays slot 0: the same sound as the init patch.
  auto a = made(), b = made(ts::params({{"osc1_table", 161}}));
  EXPECT_EQ(ts::play(*a, {note_on(0, 60, 100)}, 4096, 512).l, ts::play(*b, {note_on(0, 60, 100)}, 4096, 512).l);

  // An event at frame 0 is applied before any frame.
  auto c = made();
  const ts::Stereo o = ts::play(*c, {note_on(0, 60, 127)}, 16, 16);
  // A sine may start at exactly zero, so three samples are summed instead of testing the first.
  EXPECT_NE(o.l[0] + o.l[1] + o.l[2], 0.0f);

  // Set while every voice is free, a glide time glides the very next note.
  auto g = made(ts::params({{"mode", 1}}));
  g->set_param_real(r::glide_ms, 1000.0);
  // The glide lasts 48000 frames and the run stops 24000 after the second note, halfway from 60 to
  // 72, hence pitch 66. The note-off comes before the note-on at the same frame.
  ts::play(*g, {note_on(0, 60, 100), note_off(2400, 60), note_on(2400, 72, 100)}, 2400 + 24000, 1024);
  EXPECT_NEAR(g->voices[0].pitch, 66.0f, 0.1f);

  // Level: with every voice free the change applies from the next chunk; while a note sounds
  // it covers 63 % of the way (normalised) in 12 ms.
  auto l = made();
  l->set_param_real(r::level_db, 0.0);
  const ts::Stereo lo = ts::play(*l, {note_on(0, 60, 127)}, 24000, 1024);
  // 6 dB above the init level: 0.1403 × 1.995 = 0.28. A change still gliding in from -6 would not
  // affect this peak, but a change not applied would.
  EXPECT_NEAR(peak(lo.l, 4800), 0.28, 0.002);
  const float from = to_norm(r::level_db, 0.0f), to = to_norm(r::level_db, -12.0f);
  l->set_param_real(r::level_db, -12.0);
  // 576 frames are 12 ms, one time constant, so 1 - 1/e = 0.632 of the way must be covered.
  ts::play(*l, {}, 576, 576);
  EXPECT_NEAR((l->shared.normalised[r::level_db] - from) / (to - from), 1.0 - std::exp(-1.0), 0.01);
}

TEST(OndrilSynth, TapRingPeaksAndSources) {
  auto s = made(ts::params({{"macro1", 0.7}}));
  // Cell 2 holds a peak that process() may raise but not lower, so a planted value above the
  // signal must survive the run.
  s->tap()->store(2, 0.5f);
  const ts::Stereo o = ts::play(*s, {note_on(0, 60, 127)}, 4096, 1024);
  // The run is exactly as long as the ring, so ring value i lines up with output frame i.
  const std::vector<float> ring = ts::ring_values(*s->tap(), 0);
  ASSERT_EQ(ring.size(), 4096u);
  for (size_t i = 0; i < ring.size(); ++i) ASSERT_EQ(ring[i], (o.l[i] + o.r[i]) * 0.5f) << i;
  EXPECT_EQ(s->tap()->load(2), 0.5f);  // the block's peak 0.28 is lower
  EXPECT_NEAR(s->tap()->load(3), 0.1403f, 0.001f);
  EXPECT_NEAR(s->tap()->load(4 + voice::SrcMacro1), 0.7f, 1e-4f);
  EXPECT_EQ(s->tap()->load(0), 1.0f);
}

// A patch that uses all 22 sources at once. Slot s takes source s, and because 7 and 23 share no
// factor, (s * 7) % 23 gives each via from 1 to 22 once and never 0. Slot 4, for example, goes to
// fx_delay_mix with amount 0.10 and via 5.
dsp::ParamMap every_source() {
  dsp::ParamMap m = ts::params({{"noise_on", 1}, {"sub_on", 1}, {"lfo2_poly", 1}, {"lfo3_shape", 6}, {"macro2", 0.4},
                                {"filter1_on", 1}, {"filter1_type", 8}, {"fx_delay_on", 1}, {"fx_dist_on", 1}});
  const char* dst[] = {"osc1_pos", "filter1_cutoff", "pitch", "osc1_level", "fx_delay_mix", "level_db"};
  for (uint32_t s = 1; s <= 22; ++s)
    for (auto& [k, v] : slot(s, s, dst[s % 6], 0.05 * ((s % 3) + 1), (s * 7) % 23)) m[k] = v;
  return m;
}

TEST(OndrilSynth, ResetReplaysBitIdentically) {
  for (const dsp::ParamMap& m : {dsp::ParamMap{}, every_source()}) {
    auto s = made(m);
    // The note on channel 2 gets no note-off and is still held when reset() is called, so reset
    // must drop held notes as well as controller and bend values.
    const std::vector<dsp::MidiEvent> ev = {note_on(0, 60, 100), note_on(300, 67, 80, 2), cc(700, 1, 90),
                                            {900, 0xE0, 0, 90, 3}, note_off(20000, 60)};
    const ts::Stereo first = ts::play(*s, ev, 30000, 512);
    s->reset();
    const ts::Stereo again = ts::play(*s, ev, 30000, 512);
    EXPECT_EQ(first.l, again.l);
    EXPECT_EQ(first.r, again.r);
    // The full patch must differ between left and right; otherwise the two comparisons above would
    // test the same signal twice.
    if (!m.empty()) EXPECT_NE(first.l, first.r);
  }
}

TEST(OndrilSynth, AudioPathAllocatesNothingAndNeverBuildsTables) {
  auto s = made(every_source());
  // Both maps are built before any counter exists, so their own allocations stay out of the
  // totals.
  const dsp::ParamMap other = [] {
    dsp::ParamMap m = every_source();
    m["osc1_table"] = 0;
    m["level_db"] = -3;
    return m;
  }();
  std::vector<float> l(1024), rr(1024);
  const std::vector<dsp::MidiEvent> ev = {note_on(0, 60, 100), note_on(10, 64, 100), note_off(500, 60)};
  dsp::ProcessCtx ctx;
  ctx.events = ev;
  // One uncounted block comes first, and the registry's call count is read after it, so the checks
  // cover the running state rather than the first block.
  s->process(l.data(), rr.data(), 1024, ctx);
  const uint64_t gets = tables::get_calls();
  const dsp::ParamMap first = every_source();
  uint64_t a_process = 0, a_real = 0, a_params = 0;
  for (int i = 0; i < 20; ++i) {
    {
      ts::AllocCounter count;
      s->process(l.data(), rr.data(), 1024, ctx);
      a_process += count.allocations();
    }
    {
      ts::AllocCounter count;
      s->set_param_real(*index("osc1_pos"), 0.05 * i);
      a_real += count.allocations();
    }
    {
      ts::AllocCounter count;
      // Alternates two maps that differ in level, so set_params() has a real change to apply each
      // time.
      s->set_params(i % 2 ? other : first);
      a_params += count.allocations();
    }
  }
  // Checked after the loop, when no counter is alive, so the test macros' own allocations can't be
  // counted.
  EXPECT_EQ(a_process, 0u);
  EXPECT_EQ(a_real, 0u);
  EXPECT_EQ(a_params, 0u);
  EXPECT_EQ(tables::get_calls(), gets);
}

TEST(OndrilSynth, AMissingTableKeepsTheCurrentOneUntilItIsAlive) {
  auto s = made();
  ts::play(*s, {note_on(0, 60, 100)}, 1024, 1024);
  const uint32_t slot = 37;
  // try_get() answers with a table when someone else holds the slot; then it isn't missing and the
  // case can't be staged.
  if (tables::try_get(slot)) GTEST_SKIP() << "slot 37 is alive elsewhere";
  s->set_params(ts::params({{"osc1_table", slot}}));
  EXPECT_EQ(s->table_keys[0], 0u);
  EXPECT_TRUE(s->table_retry[0]);
  // The registry keeps no table alive by itself, so held must stay in scope until the synth has
  // picked the table up. The next play() does that through the retry flag, with no further
  // set_params().
  const auto held = tables::get(slot);  // the main thread builds it
  ts::play(*s, {}, 1024, 1024);
  EXPECT_EQ(s->table_keys[0], slot);
  EXPECT_EQ(s->shared.tables[0], held);
}

TEST(OndrilSynth, DenormalModeIsKeptAndTailsAreClean) {
#if defined(__x86_64__) || defined(_M_X64)
  // The register holds the flush-to-zero and denormals-are-zero bits together with the sticky
  // exception flags; the comparison at the end covers them all.
  const unsigned before = _mm_getcsr();
#endif
  auto s = made(ts::params({{"env1_release_ms", 4000}, {"fx_reverb_on", 1}}));
  std::vector<dsp::MidiEvent> chord;
  for (uint8_t n : {48, 55, 60, 64, 67}) chord.push_back(note_on(0, n, 127));
  for (uint8_t n : {48, 55, 60, 64, 67}) chord.push_back(note_off(4800, n));
  // The release ends at about 4.1 s, so the last 1.9 s are reverb tail alone, fading towards the
  // range where denormals appear.
  const ts::Stereo o = ts::play(*s, chord, 48000 * 6, 1024);
  EXPECT_TRUE(ts::all_clean(o.l));
  EXPECT_TRUE(ts::all_clean(o.r));
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_EQ(_mm_getcsr(), before);
#endif
}

// A state whose first user table holds harmonic 3 alone: the user slot plays it, the empty
// slots play the slot-0 sine, and an unchanged state rebuilds nothing.
TEST(OndrilSynth, UserTablesFromTheState) {
  const std::string h3 = R"({"preset":null,"user":[{"name":"Third","about":"","frames":1,"harm":3,)"
                         R"("data":"AAAAAAAAAAD//wAA"}]})";
  // The state goes in before the parameters, so the user table already exists when set_params()
  // looks up the slot. made() sets no state, hence this second helper.
  auto with_state = [&](std::optional<std::string_view> text, double slot) {
    auto p = dsp::create("ondril");
    p->prepare(1024, 48000.0f);
    p->set_state(text);
    p->set_params(ts::params({{"osc1_table", slot}}));
    return std::unique_ptr<Ondril>(static_cast<Ondril*>(p.release()));
  };
  {
    auto s = with_state(h3, 160);
    const ts::Stereo o = ts::play(*s, {note_on(0, 60, 127)}, 96000, 1024);
    const Spectrum sp = spectrum(o.l, 24000);
    // Three times the note's 261.63 Hz. The peak equals that of the init sine because tables are
    // normalised, whichever harmonic they hold.
    EXPECT_NEAR(sp.hz, 784.88, 0.1);
    EXPECT_LT(sp.other_db, -60.0);  // no 261.63 Hz fundamental
    EXPECT_NEAR(peak(o.l, 4800), 0.1403, 0.001);
    EXPECT_NEAR(peak(o.r, 4800), 0.1403, 0.001);
  }
  // A state that fills just the first slot, no state at all and broken JSON must all leave slot
  // 161 empty.
  for (const std::optional<std::string> text : {std::optional<std::string>(h3), std::optional<std::string>(),
                                                std::optional<std::string>("{bad")}) {
    auto s = with_state(text, 161);  // an empty user slot plays the slot-0 table
    const Spectrum sp = spectrum(ts::play(*s, {note_on(0, 60, 127)}, 96000, 1024).l, 24000);
    EXPECT_NEAR(sp.hz, 261.63, 0.05);
    EXPECT_LT(sp.other_db, -80.0);
  }
  // The same text again keeps the built tables; a changed name (or frame count) rebuilds.
  auto s = with_state(h3, 160);
  // Holding the pointer keeps the first table alive, so a rebuilt one can't land at the same
  // address and the later inequality check means something.
  const auto first = s->user_tables[0];
  ASSERT_TRUE(first);
  EXPECT_FALSE(s->user_tables[1]);
  const uint64_t hash = s->user_hash;
  s->set_state(h3);
  EXPECT_EQ(s->user_tables[0], first);
  EXPECT_EQ(s->user_hash, hash);
  std::string renamed = h3;
  // One letter of the name changes and the data stays the same, so the name alone must alter the
  // hash and force a rebuild.
  renamed.replace(renamed.find("Third"), 5, "Thirc");
  s->set_state(renamed);
  EXPECT_NE(s->user_tables[0], first);
  EXPECT_NE(s->user_hash, hash);
  // The oscillator takes the rebuilt table at the next set_params: its key changed.
  s->set_params(ts::params({{"osc1_table", 160}}));
  EXPECT_EQ(s->shared.tables[0], s->user_tables[0]);
  // No text: no tables, and the slot falls back to slot 0.
  s->set_state(std::nullopt);
  EXPECT_FALSE(s->user_tables[0]);
  s->set_params(ts::params({{"osc1_table", 160}}));
  EXPECT_EQ(s->shared.tables[0], s->basic);
}

TEST(OndrilSynth, UserHashIsFnv1aOfNameDataAndFrames) {
  using recipes::UserTable;
  std::array<std::optional<UserTable>, 3> none{};
  EXPECT_EQ(synth::user_hash_of(none), 0xCBF29CE484222325ull);
  // "a" then "b" then 1 frame, by hand.
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : std::string("ab")) h = (h ^ c) * 0x100000001B3ull;
  // The frame count is added as it is, with no xor or multiplication after it, which is why going
  // from 1 to 2 frames below moves the hash by exactly 1.
  h += 1;
  // The description "other" and the harmonic count 7 don't enter the expected hash, and the empty
  // records on either side add nothing.
  std::array<std::optional<UserTable>, 3> one{std::nullopt, UserTable{"a", "other", 1, 7, "b"}, std::nullopt};
  EXPECT_EQ(synth::user_hash_of(one), h);
  one[1]->frames = 2;
  EXPECT_EQ(synth::user_hash_of(one), h + 1);
}

}  // namespace
