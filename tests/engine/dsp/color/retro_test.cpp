/*
 * Drives the Retro device through block renders and single frames, and compares the results with
 * delays, gains, filter designs and hashes known beforehand. Many tests start from a map with each
 * module at zero, switch on the one of interest, build a prepared device from that map and push
 * stereo buffers through it in place. Results are read from three sides: the audio, the device's
 * accessors, and the tap with its meter words and value ring. Several comparisons ask for exact
 * floats, so even a reordering of arithmetic in the device can fail them.
 */
#include "engine/dsp/color/retro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/color/family.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::color::retro::Retro;
using testing_support::params;

constexpr float kRate = 48000.0f;

// Every module off, mix 1, tone 0 and 0 dB: the box is a pure delay.
ParamMap all_off(std::initializer_list<std::pair<const char*, double>> more = {}) {
  // The map leaves out "magnitude". Tests that switch on a single module rely on that absence not
  // silencing it, since a magnitude of 0 turns the modules off.
  ParamMap m = params({{"noise", 0}, {"wobble", 0}, {"distort", 0}, {"digital", 0}, {"space", 0}, {"magnetic", 0},
                       {"tone", 0}, {"mix", 1}, {"output_db", 0}});
  // Entries of `more` are written last, so they replace the zeros above as well as add keys such
  // as "bits".
  for (const auto& [k, v] : more) m[k] = v;
  return m;
}

// The map goes in before prepare, so the device already holds its parameters when it is prepared.
// Tests that need an unprepared device construct Retro themselves.
std::unique_ptr<Retro> make(const ParamMap& first, float rate = kRate) {
  auto r = std::make_unique<Retro>();
  r->set_params(first);
  r->prepare(512, rate);
  return r;
}

// Both buffers are overwritten with the output, so a test that compares against its input has to
// copy it first. The transport is stopped unless asked for, which matters for the noise module.
void run(Retro& r, std::vector<float>& l, std::vector<float>& rr, bool playing = false, uint32_t block = 256) {
  dsp::ProcessCtx ctx;
  ctx.playing = playing;
  testing_support::process_blocks(r, l.data(), rr.data(), l.size(), block, ctx);
}

TEST(RetroDevice, IsTheRetroRowMadeByTheColourFactory) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("retro");
  ASSERT_NE(info, nullptr);
  // Compares addresses: the registry has to hand out the very row that retro_device() returns, not
  // an equal copy.
  EXPECT_EQ(info, &dsp::color::retro_device());
  EXPECT_EQ(info->name, "Retro");
  const char* names[] = {"noise", "noise_type", "wobble", "wobble_rate_hz", "distort", "digital",   "bits",
                         "rate_hz", "space",    "magnetic", "tone",         "magnitude", "mix",     "output_db"};
  ASSERT_EQ(info->params.size(), 14u);
  // Names are matched by position, so moving a parameter fails here just as renaming one does.
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  EXPECT_TRUE(info->description.ends_with("6 ms latency, compensated."));
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Retr");
  ASSERT_EQ(info->plugin->features.size(), 3u);
  EXPECT_STREQ(info->plugin->features[1], "lo-fi");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Distortion");
  EXPECT_FALSE(info->plugin->sidechain);
  // The temporary owning pointer lives until the end of the statement, so the cast reads a live
  // object and only its result is compared.
  EXPECT_NE(dynamic_cast<Retro*>(dsp::create("retro").get()), nullptr);
  EXPECT_NE(dynamic_cast<Retro*>(dsp::color::create("retro").get()), nullptr);
  // The factory matches the lower-case id exactly; the display name "Retro" finds nothing.
  EXPECT_EQ(dsp::color::create("Retro"), nullptr);
}

TEST(RetroDevice, LatencyIsSixMillisecondsAfterPrepare) {
  Retro r;
  EXPECT_EQ(r.latency(), 0u);
  // 6 ms is 264.6 frames at 44100 Hz, which rounds to 265, and exactly 288 at 48000 Hz. The wobble
  // buffer has the same length at both rates. Preparing one object twice also shows that prepare
  // replaces the earlier latency.
  for (auto [rate, latency] : {std::pair{44100.0f, 265u}, std::pair{48000.0f, 288u}}) {
    r.prepare(512, rate);
    EXPECT_EQ(r.latency(), latency) << rate;
    EXPECT_EQ(r.wobble_length(), 1024u) << rate;
  }
  // These lengths belong to 48000 Hz, the last rate the loop above prepared; reordering the rates
  // would change what is compared here.
  const size_t lines[] = {657, 926, 1147, 1396};
  for (int k = 0; k < Retro::kLines; ++k) EXPECT_EQ(r.line_length(k), lines[k]);
}

TEST(RetroDevice, BeforePrepareTheAudioIsUntouched) {
  Retro r;
  r.set_params({});
  auto l = testing_support::noise(300, 1, 0.5), rr = testing_support::noise(300, 2, 0.5);
  const auto xl = l, xr = rr;
  // An unprepared device passes frame i through at frame i, without the 288-frame delay that a
  // prepared one adds.
  run(r, l, rr, true);
  EXPECT_EQ(l, xl);
  EXPECT_EQ(rr, xr);
  // The tap already reads the dropout gain of no dropout.
  EXPECT_EQ(r.tap()->load(dsp::color::retro::meter::kDrop), 1.0f);
  EXPECT_EQ(Retro().tap()->load(dsp::color::retro::meter::kDrop), 1.0f);
}

TEST(RetroDevice, WithEveryModuleOffItIsExactlyTheLatencyDelay) {
  auto r = make(all_off());
  auto l = testing_support::noise(4000, 3, 0.8), rr = testing_support::noise(4000, 4, 0.8);
  const auto xl = l, xr = rr;
  run(*r, l, rr, true);
  // The comparison is exact: with the modules off, not even rounding may touch a sample. Frame 288
  // is the first to carry input, namely frame 0; everything before it is the empty delay.
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(l[i], i < 288 ? 0.0f : xl[i - 288]) << i;
    ASSERT_EQ(rr[i], i < 288 ? 0.0f : xr[i - 288]) << i;
  }
  EXPECT_EQ(r->tap()->load(0), 0.0f);  // no pitch deviation at wobble 0
  for (float v : testing_support::ring_values(*r->tap(), 0)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(r->tap()->load(1), 1.0f);
}

TEST(RetroDevice, MagnitudeZeroTurnsTheModulesOffButKeepsMixToneAndOutput) {
  const ParamMap kept = params({{"tone", -0.5}, {"mix", 0.7}, {"output_db", -6}});
  ParamMap zero = dsp::defaults_of(dsp::color::retro::kParams);
  // The kept values go in after the defaults and before magnitude, so both devices share tone, mix
  // and output gain while only this one asks for noise and magnetic.
  for (const auto& [k, v] : kept) zero[k] = v;
  zero["magnitude"] = 0;
  zero["noise"] = 1;
  zero["magnetic"] = 1;
  ParamMap off = all_off();
  for (const auto& [k, v] : kept) off[k] = v;
  auto a = make(zero), b = make(off);
  for (int m = 0; m < Retro::kModules; ++m) EXPECT_EQ(a->amount_target(Retro::Module(m)), 0.0f) << m;
  EXPECT_FLOAT_EQ(a->mix_target(), 0.7f);
  EXPECT_FLOAT_EQ(a->tone_target(), -0.5f);
  auto l1 = testing_support::noise(3000, 5, 0.5), r1 = testing_support::noise(3000, 6, 0.5);
  // Copies made before either run give both devices identical input, since run overwrites its
  // buffers.
  auto l2 = l1, r2 = r1;
  run(*a, l1, r1, true);
  run(*b, l2, r2, true);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  // Two silent renders would also be equal, so this shows that signal really came through.
  EXPECT_GT(testing_support::rms(l1), 0.05);
}

TEST(RetroDevice, NoiseFollowsTheTransportWithA60MsGlide) {
  auto r = make(all_off({{"noise", 1}, {"noise_type", 1}}));
  std::vector<float> l(4800, 0.0f), rr(4800, 0.0f);
  // 100 ms with the transport stopped: the gate must stay fully shut, giving exact zeros even with
  // noise at 1.
  run(*r, l, rr, false);
  for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << i;
  EXPECT_EQ(r->tap()->load(2), 0.0f);
  std::vector<float> l2(2880, 0.0f), r2(2880, 0.0f);  // 60 ms
  run(*r, l2, r2, true);
  // The 60 ms are the time constant of an exponential approach, not its full length: after 2880
  // frames the gate stands at 1 - 1/e, about 0.632.
  EXPECT_NEAR(r->gate(), 1.0f - std::exp(-1.0f), 0.01f);
  EXPECT_GT(r->tap()->load(2), 0.0f);
  EXPECT_GT(testing_support::rms(l2, 1500), 1e-3);
}

TEST(RetroDevice, NoiseTypesRoundToTheNearestAndHumIsAt60Hz) {
  struct Case {
    double value;
    int type;
  };
  // Values round to the nearest type and are held to 0..3: 2.6 gives 3, 2.4 gives 2, the half in
  // 0.5 goes up to 1, -1 becomes 0 and 7 becomes 3.
  for (Case c : {Case{2.6, 3}, Case{2.4, 2}, Case{-1, 0}, Case{7, 3}, Case{0.5, 1}}) {
    auto r = make(all_off({{"noise_type", c.value}}));
    EXPECT_EQ(r->noise_type(), c.type) << c.value;
  }
  auto r = make(all_off({{"noise", 1}, {"noise_type", 2.6}}));
  std::vector<float> l(48000, 0.0f), rr(48000, 0.0f);
  run(*r, l, rr, true);
  // The hum's fundamental: zero crossings upward 60 times a second.
  int ups = 0;
  // Counting starts half a second in, more than eight time constants of the 60 ms gate, so the
  // level has settled. The remaining half second holds 30 cycles at 60 Hz; the tolerance of 1
  // allows for where the window cuts the wave.
  for (size_t i = 24001; i < 48000; ++i) ups += l[i - 1] < 0.0f && l[i] >= 0.0f;
  EXPECT_NEAR(ups, 30, 1);
}

TEST(RetroDevice, WobbleBendsThePitch) {
  auto r = make(all_off({{"wobble", 1}}));
  std::vector<float> l(24000, 0.1f), rr(24000, 0.1f);
  run(*r, l, rr);
  float largest = 0.0f;
  // The ring carries signed pitch deviation rather than audio, so the largest magnitude is taken.
  // The transport is stopped here, so the wobble has to run without it.
  for (float v : testing_support::ring_values(*r->tap(), 0)) largest = std::max(largest, std::fabs(v));
  EXPECT_GT(largest, 0.1f);
}

TEST(RetroDevice, DigitalHoldsEveryFourthFrameAtSixteenBits) {
  auto r = make(all_off({{"digital", 1}, {"bits", 16}, {"rate_hz", 12000}}));
  auto in = testing_support::noise(400, 7, 0.5);
  std::vector<float> held;
  for (size_t i = 0; i < in.size(); ++i) {
    float l = in[i], rr = -in[i];
    // One frame per call, so that the held value can be read after each frame rather than once per
    // block.
    r->process(&l, &rr, 1, dsp::ProcessCtx{});
    held.push_back(r->held(0));
  }
  int changes = 0;
  // Skips the 288 frames of latency, during which only the empty delay reaches the output.
  for (size_t i = 300; i < held.size(); ++i) {
    // At 16 bits a step is 1/32768, so a held value times 32768 must be a whole number.
    const float steps = held[i] * 32768.0f;
    EXPECT_EQ(steps, std::trunc(steps)) << i;
    if (held[i] != held[i - 1]) {
      ++changes;
      // 48000 / 12000 gives a hold of 4 frames, so changes may fall only on frames 303, 307 and so
      // on up to 399. That is at most 25, and the bound of 20 leaves room for equal neighbouring
      // values.
      EXPECT_EQ(i % 4, 3u) << i;
    }
  }
  EXPECT_GT(changes, 20);
}

TEST(RetroDevice, DropoutsLast30To150MsAndStayAboveTheirFloor) {
  const float mag = 0.8f;
  auto r = make(all_off({{"magnetic", mag}}));
  int run_length = 0, dropouts = 0;
  float lowest = 1.0f;
  float l = 0.0f, rr = 0.0f;
  for (int i = 0; i < 48000 * 30; ++i) {
    l = rr = 0.1f;
    r->process(&l, &rr, 1, dsp::ProcessCtx{});
    lowest = std::min(lowest, r->dropout_gain());
    // Length is measured on the target, which marks when a dropout begins and ends, while the
    // depth is taken from the actual gain. A dropout still running when the loop ends is not
    // counted.
    if (r->dropout_target() < 1.0f) {
      ++run_length;
    } else if (run_length > 0) {
      // 1440 and 7200 frames at 48000 Hz, with one frame of slack at either end for rounding.
      EXPECT_GE(run_length, int(0.03f * kRate) - 1);
      EXPECT_LE(run_length, int(0.15f * kRate) + 1);
      ++dropouts;
      run_length = 0;
    }
  }
  EXPECT_GT(dropouts, 5);
  // The floor at magnetic 0.8 is 1 - 0.72 = 0.28. The next check makes sure the gain really dips,
  // as a constant 1 would satisfy this one.
  EXPECT_GE(lowest, 1.0f - 0.9f * mag);
  EXPECT_LT(lowest, 0.95f);
}

TEST(RetroDevice, ToneDesignsTheDarkLowPassAndTheThinHighPass) {
  auto r = make(all_off());
  EXPECT_FALSE(r->dark());
  EXPECT_FALSE(r->thin());
  // Reference filters designed independently at the two tone extremes: 1600 Hz low-pass at -1 and
  // 600 Hz high-pass at 1. No audio is processed, so set_tone itself has to design the sections.
  dsp::Biquad lp, hp;
  lp.set(dsp::FilterKind::LowPass, kRate, 1600.0f, 0.707f, 0.0f);
  hp.set(dsp::FilterKind::HighPass, kRate, 600.0f, 0.707f, 0.0f);
  r->set_tone(-1);
  EXPECT_TRUE(r->dark());
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_NEAR(r->section(ch, Retro::kToneLp).b0, lp.b0, 1e-6f);
    EXPECT_NEAR(r->section(ch, Retro::kToneLp).a1, lp.a1, 1e-5f);
  }
  r->set_tone(1);
  EXPECT_TRUE(r->thin());
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_NEAR(r->section(ch, Retro::kToneHp).b0, hp.b0, 1e-6f);
    EXPECT_NEAR(r->section(ch, Retro::kToneHp).a1, hp.a1, 1e-5f);
  }
}

TEST(RetroDevice, AnyPositiveRateGivesDefinedBuffersAndFiniteOutput) {
  const ParamMap busy = params({{"noise", 1}, {"wobble", 1}, {"distort", 1}, {"digital", 1}, {"space", 1},
                                {"magnetic", 1}, {"tone", -1}});
  for (float rate : {1.0f, 5.0f, 20.0f, 100.0f}) {
    auto r = make(busy, rate);
    EXPECT_GE(r->wobble_length(), 4u);
    for (int k = 0; k < Retro::kLines; ++k) EXPECT_GE(r->line_length(k), 4u);
    // The delay has to be shorter than the ring it is read from. At such low rates 6 ms is less
    // than one frame, which is why minimum buffer lengths matter.
    EXPECT_LT(r->latency(), r->wobble_length());
    auto l = testing_support::noise(2000, 8, 0.9), rr = testing_support::noise(2000, 9, 0.9);
    run(*r, l, rr, true, 64);
    EXPECT_TRUE(testing_support::all_clean(l) && testing_support::all_clean(rr)) << rate;
  }
}

}  // namespace

namespace {

// FNV-1a over the bits of both channels.
uint64_t render_hash(const std::vector<float>& l, const std::vector<float>& r) {
  uint64_t h = 1469598103934665603ull;
  for (const std::vector<float>* ch : {&l, &r})
    for (float v : *ch) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      // Takes the bytes from the lowest up by shifting, so the hash does not depend on the
      // machine's byte order. Because it sees bits, it tells -0 from +0, which a float comparison
      // would not.
      for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
    }
  return h;
}

// Renders of every module, noise type and tone side pinned to hashes of the floats the frame-by-
// frame evaluation gave: the defaults with and without the transport, each noise type, digital and
// thin tone, a map that changes halfway (gliding amounts, also past the point where a module
// stops within a chunk), in blocks of 256 and of 100 frames.
TEST(RetroDevice, RendersKeepTheFloatsOfTheFrameByFrameEvaluation) {
  // `second` holds only the keys that change halfway; when it is empty, the same map is simply set
  // again.
  struct Case {
    std::vector<std::pair<const char*, double>> first, second;
    bool playing;
    uint32_t block;
    uint64_t hash;
  };
  const Case cases[] = {
      {{}, {}, true, 256, 7994965672672101908ull},
      {{}, {}, false, 100, 7384233015300010532ull},
      {{{"noise_type", 1}, {"noise", 0.6}}, {}, true, 256, 11142440455324365870ull},
      {{{"noise_type", 2}, {"noise", 0.5}, {"distort", 0.8}}, {}, true, 100, 11396022294516727932ull},
      {{{"digital", 0.7}, {"bits", 6}, {"rate_hz", 7000}, {"tone", 0.4}}, {}, true, 256, 1540551023989269516ull},
      {{{"magnetic", 0.9}, {"wobble", 0.6}, {"space", 0.5}}, {{"magnetic", 0.1}, {"distort", 0.6}, {"tone", -0.6}},
       true, 100, 7441520369962070786ull},
      {{{"distort", 0.002}, {"magnetic", 0.003}}, {{"distort", 0}, {"magnetic", 0}}, true, 256, 10007673738278694331ull},
  };
  std::vector<float> l0 = testing_support::noise(12000, 7, 0.3), r0(l0.size());
  // The right channel has to be computed first, because it uses the plain noise in l0 before the
  // sine is added to it.
  for (size_t i = 0; i < l0.size(); ++i) {
    r0[i] = 0.5f * float(std::sin(0.013 * double(i))) - 0.3f * l0[i];
    l0[i] += 0.4f * float(std::sin(0.021 * double(i)));
  }
  for (const Case& c : cases) {
    ParamMap first = params({});
    for (const auto& [k, v] : c.first) first[k] = v;
    auto r = make(first);
    std::vector<float> l = l0, rr = r0;
    std::vector<float> l1(l.begin(), l.begin() + 6000), r1(rr.begin(), rr.begin() + 6000);
    std::vector<float> l2(l.begin() + 6000, l.end()), r2(rr.begin() + 6000, rr.end());
    run(*r, l1, r1, c.playing, c.block);
    ParamMap second = first;
    // Built on top of the first map, so unlisted parameters keep their values and only the listed
    // ones move.
    for (const auto& [k, v] : c.second) second[k] = v;
    r->set_params(second);
    run(*r, l2, r2, c.playing, c.block);
    l1.insert(l1.end(), l2.begin(), l2.end());
    r1.insert(r1.end(), r2.begin(), r2.end());
    // The halves are joined before hashing, left channel first. A mismatch prints the index of the
    // case; the hash cannot tell which sample differed.
    EXPECT_EQ(render_hash(l1, r1), c.hash) << &c - cases;
  }
}

}  // namespace
