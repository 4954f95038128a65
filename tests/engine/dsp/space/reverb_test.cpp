/*
 * Drives the reverb device with generated signals and checks what comes out, mostly by exact
 * comparison of samples. A reverb gets its first parameter map before it is prepared, so its
 * values start settled; a map given later makes them glide, or fades over to another algorithm.
 * Audio is processed in place in blocks, and the device keeps its lines, envelope and modulation
 * from one run to the next, so successive runs on one instance form one continuous stream. Results
 * are then read from the returned audio, the meters of the device's tap and a few accessors for
 * its inner state.
 */
#include "engine/dsp/space/reverb.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/registry.h"
#include "engine/dsp/space/family.h"
#include "engine/dsp/space/figures.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using dsp::ParamMap;
using dsp::space::Reverb;
using testing_support::defaults_with;
using testing_support::params;
using testing_support::Stereo;

// Sample counts written out in the tests rest on this rate: 720 samples are 15 ms and 960 are 20
// ms. A change here means working them out again.
constexpr float kRate = 48000.0f;

// A reverb at 48 kHz whose first map sets every value at once (nothing glides).
std::unique_ptr<Reverb> make(const ParamMap& overrides) {
  auto rv = std::make_unique<Reverb>();
  // The order matters: values set before prepare are taken over directly, while the same call
  // afterwards would glide and blur the exact checks.
  rv->set_params(defaults_with("reverb", overrides));
  rv->prepare(512, kRate);
  return rv;
}

// The meters hold floats as raw bits in atomic words, so the word is loaded and reinterpreted, not
// converted. As the tests use them, word 0 is the duck reduction in dB, 1 a phase, 2 the running
// algorithm and 3 the decay time in seconds.
float meter(const Reverb& rv, int word) { return std::bit_cast<float>(rv.tap()->meters[word].load()); }

// The input is taken by value and overwritten, so the caller's signal stays intact for comparison
// or for a second run. The tempo reaches the device through the context and matters for a synced
// pre-delay.
Stereo run(Reverb& rv, Stereo in, uint32_t block = 256, double tempo = 120.0) {
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  testing_support::process_blocks(rv, in.l.data(), in.r.data(), in.size(), block, ctx);
  return in;
}

// Fixed, different seeds give two unlike channels and the same signal on each call with the same
// arguments, which the comparisons between separate runs depend on.
Stereo noise(size_t n, double amp = 0.3) { return {testing_support::noise(n, 11, amp), testing_support::noise(n, 12, amp)}; }
Stereo silence(size_t n) { return {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)}; }

// The louder channel counts, so a result of exactly 0 means that both are silent in the range.
double peak_of(const Stereo& s, size_t from, size_t to) {
  return std::max(testing_support::peak(s.l, from, to), testing_support::peak(s.r, from, to));
}

// Parameter order is part of what is checked, since names are compared by index. The device is
// created by its id but its info is looked up by display name, and the pointer comparison requires
// the registry to hand out the device's own row, not a copy. The asserts stop the test before a
// null row or a short list is read.
TEST(SpaceReverb, IsTheReverbRow) {
  EXPECT_NE(dsp::create("reverb"), nullptr);
  const dsp::BuiltinInfo* info = dsp::builtin_info("Reverb");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &dsp::space::reverb_device());
  const char* names[] = {"size",    "damping",       "predelay_ms", "low_cut",   "width", "mix",   "algo",
                         "decay_s", "predelay_sync", "high_cut",    "mod_depth", "mod_rate", "early", "duck"};
  ASSERT_EQ(info->params.size(), 14u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Rvrb");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_EQ(dsp::create("reverb")->latency(), 0u);
}

// Full wet makes the check sharp: reverb processing at this mix would not return the input. The
// samples must match exactly, on the second run as well as the first.
TEST(SpaceReverb, PassesAudioUntouchedUntilPrepared) {
  Reverb rv;
  rv.set_params(defaults_with("reverb", params({{"mix", 1.0}})));
  const Stereo in = noise(2048);
  EXPECT_EQ(run(rv, in).l, in.l);
  EXPECT_EQ(run(rv, in).r, in.r);
}

// Equality here allows no rounding in the dry path. The reduction meter and ring 1 of the tap must
// still move, so the network and the ducker keep running while they cannot be heard.
TEST(SpaceReverb, MixZeroIsTheDryInputWhileTheTailAndMetersRun) {
  auto rv = make(params({{"algo", 2}, {"mix", 0.0}, {"duck", 1.0}}));
  const Stereo in = noise(24000);
  const Stereo out = run(*rv, in);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  EXPECT_GT(meter(*rv, 0), 1.0f);
  const auto wet = testing_support::ring_values(*rv->tap(), 1);
  ASSERT_FALSE(wet.empty());
  EXPECT_GT(*std::max_element(wet.begin(), wet.end()), 0.001f);
}

TEST(SpaceReverb, PreDelayIsLimitedAndAtLeastOneSample) {
  auto rv = make(params({{"predelay_sync", 1.0}}));
  // The synced time depends on the tempo, which arrives with process, so a block must run before
  // the target is read. At 30 BPM a beat lasts 2 s and the limit takes hold: 73920 samples are
  // 1.54 s, or 0.7 of the 105600-sample line.
  run(*rv, silence(256), 256, 30.0);
  EXPECT_NEAR(rv->predelay_target(), 73920.0, 1e-6);
  EXPECT_EQ(rv->predelay_length(), 105600u);
  auto zero = make(params({{"predelay_ms", 0.0}}));
  run(*zero, silence(256));
  EXPECT_EQ(zero->predelay_target(), 1.0);
}

// At full wet the first non-zero sample belongs to the reverb. The impulse sits at 100 and the
// echo comes 1646 samples later: 960 for the 20 ms pre-delay and 686 for the tap at this size. If
// nothing sounded, the search would stop at the end of the buffer and the comparison would fail.
TEST(SpaceReverb, HallsFirstEchoIsItsFirstEarlyTap) {
  auto rv = make(params({{"algo", 2}, {"size", 0.6}, {"predelay_ms", 20.0}, {"mix", 1.0}}));
  Stereo in = testing_support::both(testing_support::impulse(4096, 100));
  const Stereo out = run(*rv, in);
  size_t first = 0;
  while (first < out.size() && out.l[first] == 0.0f && out.r[first] == 0.0f) ++first;
  EXPECT_EQ(first, 100u + 1646u);
}

TEST(SpaceReverb, HighCutIsOffFrom19990HzWhileLowCutAlwaysApplies) {
  const Stereo in = noise(9600);
  auto wet = [&](const ParamMap& m) {
    auto rv = make(m);
    return run(*rv, in);
  };
  EXPECT_FALSE(make(params({{"high_cut", 19990.0}}))->high_cut_on());
  EXPECT_TRUE(make(params({{"high_cut", 19989.0}}))->high_cut_on());
  const ParamMap base = params({{"algo", 3}, {"mix", 1.0}});
  // Works on a copy of the base map, so one comparison's overrides do not reach the next.
  auto with = [&](std::initializer_list<std::pair<const char*, double>> extra) {
    ParamMap m = base;
    for (const auto& [k, v] : extra) m[k] = v;
    return m;
  };
  EXPECT_EQ(wet(with({{"high_cut", 19990.0}})).l, wet(with({{"high_cut", 20000.0}})).l);
  EXPECT_NE(wet(with({{"high_cut", 12000.0}})).l, wet(with({{"high_cut", 20000.0}})).l);
  // A step of 1 Hz at the bottom of the range is enough to change the output, which shows that the
  // low cut has no off position there as the high cut has at the top.
  EXPECT_NE(wet(with({{"low_cut", 20.0}})).l, wet(with({{"low_cut", 21.0}})).l);
}

TEST(SpaceReverb, AnAbsentAlgoIsClassic) {
  auto rv = std::make_unique<Reverb>();
  // The map goes in without the defaults filled in, because those would supply an algo. Classic
  // has its decay time computed from other values, so the meter is compared with that formula; the
  // hall below reports its decay_s unchanged.
  rv->set_params(params({{"mix", 1.0}}));
  rv->prepare(512, kRate);
  run(*rv, noise(512));
  EXPECT_EQ(rv->algo(), 0);
  EXPECT_EQ(meter(*rv, 2), 0.0f);
  EXPECT_NEAR(meter(*rv, 3), dsp::space::classic_rt60(0.6f, 0.4f, kRate, 500.0f), 1e-6);
  auto hall = make(params({{"algo", 2}, {"decay_s", 3.0}}));
  run(*hall, noise(512));
  EXPECT_EQ(meter(*hall, 2), 2.0f);
  EXPECT_EQ(meter(*hall, 3), 3.0f);
  const float phase = meter(*hall, 1);
  EXPECT_GT(phase, 0.0f);
  EXPECT_LT(phase, 1.0f);
}

// Fully early leaves just the reflections, and plate has none, so the wet must be exactly zero.
// The hall run shows that the setting itself does not mute the output.
TEST(SpaceReverb, EarlyOneOnPlateGivesNoWetSignal) {
  auto rv = make(params({{"algo", 1}, {"early", 1.0}, {"mix", 1.0}}));
  const Stereo out = run(*rv, noise(24000));
  EXPECT_EQ(peak_of(out, 0, out.size()), 0.0);
  // Hall has reflections to give.
  auto hall = make(params({{"algo", 2}, {"early", 1.0}, {"mix", 1.0}}));
  EXPECT_GT(peak_of(run(*hall, noise(24000)), 0, 24000), 0.01);
}

TEST(SpaceReverb, DuckTakes24DbOffTheWetOfALoudInputAndRecovers) {
  const size_t n = 48000;
  Stereo in = testing_support::both(testing_support::sine(1000.0, kRate, n, std::pow(10.0, -10.0 / 20.0)));
  in = testing_support::concat(in, silence(48000));
  auto plain = make(params({{"algo", 3}, {"mix", 1.0}}));
  // The twin without ducking serves as reference: the ratio of the two levels isolates the
  // reduction from the room's own gain. Levels are taken over the second half of the tone, when
  // the envelope has settled.
  auto ducked = make(params({{"algo", 3}, {"mix", 1.0}, {"duck", 1.0}}));
  Stereo a = in, b = in;
  testing_support::process_blocks(*plain, a.l.data(), a.r.data(), n, 256);
  testing_support::process_blocks(*ducked, b.l.data(), b.r.data(), n, 256);
  EXPECT_NEAR(meter(*ducked, 0), 24.0f, 0.1f);
  const double drop = testing_support::to_db(testing_support::rms(b.l, 24000, n) / testing_support::rms(a.l, 24000, n));
  EXPECT_NEAR(drop, -24.0, 0.1);
  // After the input stops: the envelope falls below -45 dBFS within about 0.16 s, then the
  // reduction releases with a 250 ms time constant.
  testing_support::process_blocks(*ducked, b.l.data() + n, b.r.data() + n, 12000, 256);
  // 12000 samples are 0.25 s. A release starting the moment the input stopped would be down to
  // 24/e, about 8.8 dB, so a higher value proves that the envelope held it back first.
  EXPECT_GT(ducked->duck_db(), 24.0f * std::exp(-0.25f / 0.25f));
  testing_support::process_blocks(*ducked, b.l.data() + n + 12000, b.r.data() + n + 12000, 36000, 256);
  // One second after the stop, at least 0.8 s of release must have passed: 24 * exp(-3.2) is about
  // 0.98 dB. The exponential has not reached zero yet, hence the lower bound.
  EXPECT_LT(ducked->duck_db(), 24.0f * std::exp(-0.8f / 0.25f));
  EXPECT_GT(ducked->duck_db(), 0.0f);
}

TEST(SpaceReverb, PlateToHallFadesOutClearsAndFadesIn) {
  auto rv = make(params({{"algo", 1}, {"mix", 1.0}}));
  run(*rv, noise(24000));
  rv->set_params(defaults_with("reverb", params({{"algo", 2}, {"mix", 1.0}})));
  // One block of 2048 frames puts the switch inside a block, so the change of algorithm must
  // happen at its exact sample and not at a block edge.
  const Stereo after = run(*rv, noise(2048), 2048);
  // The fade falls from 0.999 by 1/720 a sample: at the 720th sample the wet is silent and the
  // hall takes over with cleared lines.
  EXPECT_EQ(after.l[719], 0.0f);
  EXPECT_EQ(after.r[719], 0.0f);
  // At index 700 the gain is 0.999 - 701/720, about 0.025, so even the loudest sample of this
  // stretch lies far below the start of the fade.
  EXPECT_LT(peak_of(after, 700, 719), 0.1 * peak_of(after, 0, 100));
  EXPECT_EQ(rv->algo(), 2);
  EXPECT_EQ(rv->fade(), 1.0f);
  // The hall's first sound is its own: nothing of the plate's pre-delay comes back.
  EXPECT_EQ(peak_of(after, 720, 720 + 960), 0.0);
}

TEST(SpaceReverb, HallToClassicGivesNoBurst) {
  auto rv = make(params({{"algo", 2}, {"mix", 1.0}}));
  run(*rv, noise(48000));
  rv->set_params(defaults_with("reverb", params({{"algo", 0}, {"mix", 1.0}})));
  const Stereo after = run(*rv, noise(720 + 4800 + 96000));
  EXPECT_EQ(rv->algo(), 0);
  // The first 100 ms after the fade are held against the later level. The noise input goes on
  // throughout, so a clearly louder start could come only from what the lines held at the switch.
  const double start = peak_of(after, 720, 720 + 4800);
  EXPECT_LE(start, 2.0 * peak_of(after, 720 + 4800, after.size()));
  // Nor against the last second, when a burst's own ringing would have died away.
  EXPECT_LE(start, 2.0 * peak_of(after, after.size() - 48000, after.size()));
}

TEST(SpaceReverb, ClassicToHallReplaysNothingFromBeforeTheSwitch) {
  auto rv = make(params({{"algo", 2}, {"mix", 1.0}}));
  run(*rv, noise(48000));
  rv->set_params(defaults_with("reverb", params({{"algo", 0}, {"mix", 1.0}})));
  run(*rv, noise(48000));
  rv->set_params(defaults_with("reverb", params({{"algo", 2}, {"mix", 1.0}})));
  // Silence from here on means the returning hall has nothing new to play. Past 1440 samples,
  // twice the fade length, any non-zero sample would be left over from the first hall stretch or
  // from classic.
  const Stereo after = run(*rv, silence(96000));
  EXPECT_EQ(rv->algo(), 2);
  EXPECT_EQ(peak_of(after, 1440, after.size()), 0.0);
}

TEST(SpaceReverb, RoomDecaysInItsDecayTime) {
  auto rv = make(params({{"algo", 3}, {"decay_s", 1.0}, {"damping", 0.0}, {"mix", 1.0}, {"low_cut", 20.0}}));
  const Stereo ir = run(*rv, testing_support::both(testing_support::impulse(3 * 48000)));
  std::vector<double> energy(ir.size() + 1, 0.0);
  // Sums the energy backwards, so that energy[i] is what remains from sample i to the end; the
  // extra last entry is the zero it starts from. This gives a curve that never rises, unlike the
  // raw response.
  for (size_t i = ir.size(); i-- > 0;) energy[i] = energy[i + 1] + double(ir.l[i]) * ir.l[i] + double(ir.r[i]) * ir.r[i];
  auto crossing = [&](double db) {
    size_t i = 0;
    while (i < ir.size() && 10.0 * std::log10(energy[i] / energy[0]) > db) ++i;
    return double(i) / kRate;
  };
  // The time from -5 to -35 dB covers 30 dB and is doubled to give the 60 dB time: with a decay of
  // 1 s it takes 0.5 s. Starting at -5 dB leaves out the uneven beginning, and no damping with the
  // lowest low cut keeps the decay alike across frequencies.
  EXPECT_NEAR(2.0 * (crossing(-35.0) - crossing(-5.0)), 1.0, 0.1);
}

TEST(SpaceReverb, SilenceAfterABurstEndsInExactZeros) {
  auto rv = make(params({}));
  run(*rv, noise(48000));
  const Stereo tail = run(*rv, silence(20 * 48000), 1024);
  EXPECT_TRUE(testing_support::all_clean(tail.l));
  EXPECT_TRUE(testing_support::all_clean(tail.r));
  // A feedback decay only approaches zero, so exact zeros in the last block require the device to
  // drop the tail once it is small enough.
  EXPECT_EQ(peak_of(tail, tail.size() - 1024, tail.size()), 0.0);
}

TEST(SpaceReverb, ResetGivesTheSameOutputAgain) {
  for (int algo = 0; algo <= 5; ++algo) {
    auto rv = make(params({{"algo", double(algo)}, {"mix", 0.7}, {"duck", 0.5}, {"mod_depth", 1.0}}));
    const Stereo in = noise(12000);
    // The two resets follow different histories, so anything that survives one makes the renders
    // differ. Full modulation and ducking bring the modulator's phase and the envelope into the
    // check along with the delay lines.
    run(*rv, noise(30000, 0.8));
    rv->reset();
    const Stereo first = run(*rv, in);
    run(*rv, Stereo{testing_support::noise(20000, 5), testing_support::noise(20000, 6)});
    rv->reset();
    const Stereo second = run(*rv, in);
    EXPECT_EQ(first.l, second.l) << algo;
    EXPECT_EQ(first.r, second.r) << algo;
  }
}

TEST(SpaceReverb, ProcessAndSetParamsAllocateNothing) {
  auto rv = make(params({{"algo", 5}}));
  // The map and the audio are built before the counter exists, as both allocate. The counted 4096
  // frames outlast the 720-sample fade, so the switch from algorithm 5 to 2 is covered as well.
  const ParamMap next = defaults_with("reverb", params({{"algo", 2}, {"duck", 1.0}, {"high_cut", 5000.0}}));
  Stereo in = noise(4096);
  testing_support::AllocCounter count;
  rv->set_params(next);
  testing_support::process_blocks(*rv, in.l.data(), in.r.data(), in.size(), 512);
  EXPECT_EQ(count.allocations(), 0u);
}

TEST(SpaceReverb, RunsAtAnyPositiveRate) {
  for (float rate : {1.0f, 5.0f, 20.0f, 100.0f, 800.0f}) {
    for (int algo = 0; algo <= 5; ++algo) {
      Reverb rv;
      // Both cutoffs lie above half the sample rate at each of these rates, so the filters must
      // cope with frequencies they cannot represent. Parameters are set before and after prepare
      // to take both paths.
      rv.set_params(defaults_with("reverb", params({{"algo", double(algo)}, {"low_cut", 1000.0}, {"high_cut", 1000.0}})));
      rv.prepare(256, rate);
      rv.set_params(defaults_with("reverb", params({{"algo", double(algo)}, {"low_cut", 1000.0}, {"high_cut", 1000.0}})));
      EXPECT_GE(rv.line_length(), 4u);
      EXPECT_GE(rv.predelay_length(), 4u);
      const Stereo out = run(rv, noise(512));
      EXPECT_EQ(out.size(), 512u) << rate << " " << algo;
    }
  }
}

// The network algorithms run in chunks (the 8 lines side by side in vector lanes) and give
// exactly what the per-sample evaluation gave: its renders of these cases (a second of noise, a
// second of silence, the later map from frame 20000 on) hashed to these values.
TEST(SpaceReverb, RendersExactlyAsThePerSampleEvaluationDid) {
  // Both maps are laid over the defaults, so a value in first that later leaves out returns to its
  // default; an empty later means no change. Since defaults enter the render, altering one changes
  // the hashes too.
  struct Case {
    const char* name;
    ParamMap first, later;
    uint32_t block;
    float rate;
    uint64_t hash;
  };
  const Case cases[] = {
      {"plate", {}, {}, 1024, kRate, 0x89479d9e5542fa8eull},
      {"plate, every glide", {},
       {{"size", 0.95}, {"mod_depth", 1}, {"mod_rate", 3.5}, {"decay_s", 4}, {"damping", 0.85}, {"width", 0.3},
        {"mix", 0.7}, {"predelay_ms", 3}},
       333, kRate, 0xe58d5a51bceb7198ull},
      {"hall, early, duck, high cut", {{"algo", 2}, {"early", 0.7}, {"duck", 0.6}, {"high_cut", 6000}},
       {{"algo", 2}, {"early", 0.2}, {"duck", 0.1}, {"high_cut", 9000}, {"size", 0.2}}, 256, 44100.0f,
       0x788a15c6e95a3e1eull},
      {"room, one-sample pre-delay, one-sample blocks", {{"algo", 3}, {"predelay_ms", 0}, {"size", 0}},
       {{"algo", 3}, {"predelay_ms", 0}, {"size", 1}}, 1, kRate, 0xef9eb076c6e08e94ull},
      {"chamber, no damping", {{"algo", 4}, {"damping", 0}, {"mod_depth", 0}}, {{"algo", 4}, {"mod_depth", 0.5}},
       100, 96000.0f, 0xd1d03fe52c40bd32ull},
      {"space, full movement", {{"algo", 5}, {"mod_depth", 1}, {"size", 1}, {"decay_s", 12}},
       {{"algo", 5}, {"mod_depth", 0.2}, {"size", 0.3}}, 512, kRate, 0xf2239cd62d048cc5ull},
      {"plate to hall", {}, {{"algo", 2}}, 256, kRate, 0x111d2bbc0cb5f98bull},
      {"classic to space", {{"algo", 0}}, {{"algo", 5}}, 700, kRate, 0xbf4af7ae72b1c05cull},
      {"classic, every glide", {{"algo", 0}, {"duck", 0.4}, {"high_cut", 7000}},
       {{"algo", 0}, {"size", 0.1}, {"damping", 0.9}, {"width", 0.2}, {"mix", 0.8}, {"predelay_ms", 0}, {"duck", 0}},
       96, 44100.0f, 0x798693111bf4156cull},
      {"low rate", {{"algo", 2}}, {{"algo", 2}, {"size", 1}}, 64, 3000.0f, 0xbe1558cf9d7b06b0ull},
      {"plate, 64-frame blocks, fast deep movement",
       {{"mod_depth", 1}, {"mod_rate", 5}},
       {{"size", 0.2}, {"mod_depth", 0.6}, {"mod_rate", 2}, {"decay_s", 0.6}, {"damping", 0.1}}, 64, kRate, 0x6f052d6e01306219ull},
      {"plate, one-sample blocks", {}, {{"size", 0.3}, {"mod_depth", 0.8}, {"width", 0.5}}, 1, kRate, 0xd6c7e72ac82310deull},
      {"space, fast deep movement", {{"algo", 5}, {"mod_depth", 1}, {"mod_rate", 5}},
       {{"algo", 5}, {"size", 0.9}, {"mod_rate", 0.1}, {"early", 0.9}}, 1024, kRate, 0x3daef640626865fbull},
      {"hall, odd blocks", {{"algo", 2}, {"mod_depth", 0.9}}, {{"algo", 2}, {"size", 0.05}, {"predelay_ms", 1}}, 333,
       kRate, 0x98292af9e0fedb2aull},
      // Lines shorter than a chunk, whose reads reach samples written earlier in it, and at 1 kHz
      // shorter than a vector's run of samples.
      {"room at 12 kHz, reads inside the chunk", {{"algo", 3}, {"size", 0}, {"mod_depth", 1}, {"mod_rate", 5}},
       {{"algo", 3}, {"size", 0.3}, {"mod_depth", 0.2}}, 64, 12000.0f, 0xceb90734cb2be680ull},
      {"plate at 12 kHz, smallest", {{"size", 0}, {"mod_depth", 1}}, {{"size", 0.5}, {"damping", 0.9}}, 333, 12000.0f,
       0xd957950ac66b3f18ull},
      {"space at 12 kHz, nested reads inside the chunk", {{"algo", 5}, {"size", 0}, {"mod_depth", 1}},
       {{"algo", 5}, {"size", 0.2}}, 1024, 12000.0f, 0xa70980497018e5c8ull},
      {"room at 1 kHz, reads inside the block", {{"algo", 3}, {"size", 0}}, {}, 1024, 1000.0f, 0x5b7595c16392586bull},
      {"room at 2 kHz, moving across a block's length", {{"algo", 3}, {"size", 0}, {"mod_depth", 1}, {"mod_rate", 5}},
       {}, 333, 2000.0f, 0x81d1c665c39cfb82ull},
  };
  // Every vector target this processor runs, each against the same hashes.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
  // Narrows Highway's dispatch to a single target. The setting is global to the process, which is
  // why it is put back to normal detection with 0 after the loop.
  hwy::SetSupportedTargetsForTest(target);
  for (const Case& c : cases) {
    Reverb rv;
    rv.set_params(defaults_with("reverb", c.first));
    rv.prepare(1024, c.rate);
    const size_t n = size_t(2 * c.rate);
    std::vector<float> l = testing_support::noise(n, 41, 0.4), r = testing_support::noise(n, 42, 0.4);
    // The second half is silent, so the hash covers the bare tail as well as the driven sound.
    std::fill(l.begin() + long(n / 2), l.end(), 0.0f);
    std::fill(r.begin() + long(n / 2), r.end(), 0.0f);
    const ParamMap later = defaults_with("reverb", c.later);
    for (size_t i = 0; i < n; i += c.block) {
      // Holds for the one block containing frame 20000, if the render gets that far. The map takes
      // effect from that block's start: with 333 frames it is block 60, starting at 19980.
      if (i / c.block == 20000 / c.block && !c.later.empty()) rv.set_params(later);
      // The last block may be short: 96000 frames in blocks of 333 leave 96.
      const uint32_t m = uint32_t(std::min<size_t>(c.block, n - i));
      dsp::ProcessCtx ctx;
      rv.process(l.data() + i, r.data() + i, m, ctx);
    }
    // The left channel's hash is carried into the right's, so one number stands for both channels
    // bit for bit.
    EXPECT_EQ(testing_support::bits_hash(r, testing_support::bits_hash(l)), c.hash) << c.name << " on "
                                                                                  << hwy::TargetName(target);
  }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
