// The pitch corrector's shell: its record and rows, the latency rule, the cooking of the map, MIDI
// note tracking, the meter words, reset, and the idle output (the input delayed by the latency).
#include "engine/dsp/tune/tune.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tune/family.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/vowel.h"

namespace {

using dsp::ParamMap;
using dsp::tune::Tune;
using testing_support::defaults_with;
using testing_support::params;
namespace ts = testing_support;

// The order matters: prepare puts the detector back to the mid voice range, so the map has to be
// applied after it for the voice row to take effect.
std::unique_ptr<Tune> make(const ParamMap& overrides = {}, float rate = 48000.0f) {
  auto t = std::make_unique<Tune>();
  t->prepare(1024, rate);
  t->set_params(defaults_with("tune", overrides));
  return t;
}

dsp::MidiEvent ev(uint8_t status, uint8_t d1, uint8_t d2) { return {0, status, d1, d2, 3}; }

// Delivers the events with a block of one silent sample. Each call therefore also moves the
// device's clock on by one sample, which matters when two instances are compared.
void midi(Tune& t, std::vector<dsp::MidiEvent> events) {
  dsp::ProcessCtx ctx;
  ctx.events = events;
  float l = 0.0f, r = 0.0f;
  t.process(&l, &r, 1, ctx);
}

TEST(TuneDevice, IsTheRadarErozRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("tune");
  ASSERT_NE(info, nullptr);
  // Compares addresses: the registry must hand out the family's own record, not a copy of it.
  EXPECT_EQ(info, &dsp::tune::tune_device());
  EXPECT_EQ(info->name, "Radar Eroz");
  EXPECT_FALSE(info->instrument);
  EXPECT_TRUE(info->project_key);
  const char* names[] = {"mode",        "voice",   "follow_project", "key",         "scale",        "speed_ms",
                         "humanize",    "vibrato", "amount",         "tolerance",   "transpose",    "fine",
                         "reference_hz", "formant", "formant_follow", "vib_depth",   "vib_rate_hz",  "vib_delay_ms",
                         "mix",         "output_db", "hard_tune",    "midi_target", "range_low",    "range_high",
                         "note_c",      "note_cs", "note_d",         "note_ds",     "note_e",       "note_f",
                         "note_fs",     "note_g",  "note_gs",        "note_a",      "note_as",      "note_b",
                         "detune"};
  // Guards the loop below, which reads 37 names by index. The loop pins the order of the rows as
  // well as their names.
  ASSERT_EQ(info->params.size(), 37u);
  for (size_t i = 0; i < 37; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  const int key = dsp::find_row(info->params, "key");
  EXPECT_EQ(info->params[key].help, "root note 0-11 (C=0 … B=11), or by name: \"A\", \"Bb\", \"F#\"");
  ASSERT_EQ(info->params[key].labels.size(), 12u);
  EXPECT_EQ(info->params[key].labels[10], "A#");
  EXPECT_EQ(info->description.substr(0, 42), "Real-time pitch correction for a lead voca");
  // The plug-in record is optional, so the test stops here before the lines below dereference it.
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Tune");
  EXPECT_EQ(info->plugin->kind, dsp::PluginKind::AudioEffect);
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Pitch Shift");
  ASSERT_EQ(info->plugin->features.size(), 3u);
  EXPECT_STREQ(info->plugin->features[0], "pitch-correction");
  EXPECT_STREQ(info->plugin->features[1], "pitch-shifter");
  EXPECT_STREQ(info->plugin->features[2], "stereo");
  EXPECT_FALSE(info->plugin->sidechain);
  ASSERT_EQ(std::size(dsp::tune::kVoices), 4u);
  EXPECT_EQ(dsp::tune::kVoices[0].label, "Bass / Baritone");
  EXPECT_EQ(dsp::tune::kVoices[3].id, "instrument");
}

TEST(TuneDevice, LatencyIsTheVoiceRowsLookAheadInMixModeOnly) {
  // At 48000 Hz these are look-aheads of 20, 16, 10 and 20 ms. The 44100 Hz check further down is
  // the same 10 ms for voice 2: 441 samples.
  const uint32_t at48[] = {960, 768, 480, 960};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(dsp::tune::latency_of(params({{"mode", 1}, {"voice", v}}), 48000), at48[v]) << v;
    EXPECT_EQ(dsp::tune::latency_of(params({{"mode", 0}, {"voice", v}}), 48000), 0u) << v;
  }
  EXPECT_EQ(dsp::tune::latency_of(params({{"mode", 1}, {"voice", 2}}), 44100), 441u);
  EXPECT_EQ(dsp::tune::latency_of(params({{"mode", 1}}), 48000), 768u);  // voice missing: mid
  EXPECT_EQ(dsp::tune::latency_of(params({{"voice", 0}}), 48000), 0u);   // mode missing: live
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (int mode : {0, 1})
      for (int v = 0; v < 4; ++v) {
        // The free function and the device must agree at every rate, mode and voice, since either
        // may be asked for the latency. Meter word 5 has to carry the same number without any
        // block having been processed.
        const ParamMap m = defaults_with("tune", params({{"mode", mode}, {"voice", v}}));
        auto t = make(m, rate);
        EXPECT_EQ(t->latency(), dsp::tune::latency_of(m, rate)) << rate << " " << mode << " " << v;
        EXPECT_EQ(t->tap()->load(5), float(t->latency())) << rate << " " << mode << " " << v;
      }
}

// Ring sizes are powers of two, so a position is wrapped with the mask n - 1. The clock restarts
// at 4n, a multiple of the ring size, so the first sample after a reset lands on index 0: with n =
// 16384 it starts at 65536.
TEST(TuneDevice, PrepareSizesTheRingsAndResetRestartsTimeAtFourRings) {
  const struct {
    float rate;
    uint64_t n;
  } cases[] = {{44100, 16384}, {48000, 16384}, {96000, 32768}, {8000, 8192}};
  for (const auto& c : cases) {
    auto t = make({}, c.rate);
    EXPECT_EQ(t->mask + 1, c.n) << c.rate;
    EXPECT_EQ(t->in_l.size(), c.n) << c.rate;
    EXPECT_EQ(t->now, 4 * c.n) << c.rate;
    std::vector<float> l(1000, 0.1f), r(1000, 0.1f);
    // 1000 samples in blocks of 256 end with a short block of 232, so the clock must count samples
    // and not blocks.
    ts::process_blocks(*t, l.data(), r.data(), l.size(), 256);
    EXPECT_EQ(t->now, 4 * c.n + 1000) << c.rate;
    t->reset();
    EXPECT_EQ(t->now, 4 * c.n) << c.rate;
  }
  // The default instance is already prepared for 48000 Hz with the mid voice range.
  Tune fresh;
  EXPECT_EQ(fresh.mask + 1, 16384u);
  EXPECT_EQ(fresh.detector.min_lag, 16u);
  EXPECT_EQ(fresh.detector.max_lag, 134u);
}

TEST(TuneDevice, SetParamsCooksTheMap) {
  {
    // Hard tune overrides four rows at once: whatever the map says, speed, humanize and vibrato
    // become 0 and amount becomes 1.
    auto t = make(params({{"hard_tune", 1}, {"speed_ms", 120}, {"amount", 0.4}, {"humanize", 0.9}, {"vibrato", 0.7}}));
    EXPECT_EQ(t->speed_ms, 0.0f);
    EXPECT_EQ(t->humanize, 0.0f);
    EXPECT_EQ(t->vibrato, 0.0f);
    EXPECT_EQ(t->amount, 1.0f);
  }
  {
    auto t = make(params({{"speed_ms", 120}, {"amount", 0.4}}));
    EXPECT_EQ(t->speed_ms, 120.0f);
    EXPECT_FLOAT_EQ(t->amount, 0.4f);
  }
  // The reference pitch becomes an offset of the note grid in semitones from 440 Hz: 12 * log2(466
  // / 440) = 0.99392.
  EXPECT_NEAR(make(params({{"reference_hz", 466}}))->grid_st, 0.99392f, 1e-5f);
  {
    auto t = std::make_unique<Tune>();
    // The device clamps the reference itself, to 400 to 480 Hz. For 500 the expected offset is 12
    // * log2(480 / 440) = 1.50637, and 300 is treated as 400.
    t->set_params(params({{"reference_hz", 500}}));  // a raw map, past the host's sanitising
    EXPECT_NEAR(t->grid_st, 1.50637f, 1e-5f);
    t->set_params(params({{"reference_hz", 300}}));
    EXPECT_NEAR(t->grid_st, 12.0f * std::log2(400.0f / 440.0f), 1e-5f);
  }
  EXPECT_NEAR(make(params({{"detune", 50}}))->grid_st, 0.5f, 1e-6f);
  // Detune is in cents and adds to the reference offset: 0.99392 + 50 / 100 = 1.49392.
  EXPECT_NEAR(make(params({{"reference_hz", 466}, {"detune", 50}}))->grid_st, 1.49392f, 1e-5f);
  EXPECT_NEAR(make(params({{"output_db", -24}}))->out_gain, 0.0631f, 1e-4f);
  EXPECT_NEAR(make(params({{"tolerance", 20}}))->tolerance_st, 0.2f, 1e-7f);
  // Transpose in semitones and fine in cents are merged into one shift: 3 + 50 / 100 = 3.5.
  EXPECT_NEAR(make(params({{"transpose", 3}, {"fine", 50}}))->transpose_st, 3.5f, 1e-6f);
  EXPECT_NEAR(make(params({{"formant", 12}}))->formant_ratio, 2.0f, 1e-6f);
  {
    auto t = make(params({{"formant_follow", 1}, {"midi_target", 1}, {"mix", 0.25}, {"range_low", 40}}));
    EXPECT_TRUE(t->formant_follow);
    EXPECT_TRUE(t->midi_target);
    EXPECT_EQ(t->mix, 0.25f);
    EXPECT_EQ(t->range_low, 40.0f);
    // Not set in the map above, so this value comes from the row's default.
    EXPECT_EQ(t->range_high, 108.0f);
  }
}

TEST(TuneDevice, TheVoiceRowSetsTheDetectorsLags) {
  const struct {
    int voice;
    uint64_t lo, hi;
  } cases[] = {{0, 27, 200}, {1, 16, 134}, {2, 10, 86}, {3, 10, 200}};
  // The instrument row spans the others: it takes the shortest lag of the high row, 10, and the
  // longest of the low row, 200.
  for (const auto& c : cases) {
    auto t = make(params({{"voice", c.voice}}));
    EXPECT_EQ(t->detector.min_lag, c.lo) << c.voice;
    EXPECT_EQ(t->detector.max_lag, c.hi) << c.voice;
    // A later prepare goes back to the mid range until the next map.
    t->prepare(1024, 48000);
    EXPECT_EQ(t->detector.min_lag, 16u) << c.voice;
    EXPECT_EQ(t->detector.max_lag, 134u) << c.voice;
  }
}

TEST(TuneDevice, KeyAndScaleComeThroughTheProcessorRule) {
  using Mask = dsp::tune::Mask;
  const Mask c_major = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
  // An instance that has never been given a map already allows the notes of C major.
  EXPECT_EQ(Tune().allowed, c_major);
  const double nan = std::nan("");
  // The masks follow from root plus intervals. D minor is 2 + {0, 2, 3, 5, 7, 8, 10}, which wraps
  // to 0, 2, 4, 5, 7, 9 and 10. A "_pscale" of 99 is held to 12, melodic minor, which on C has a
  // minor third at 3 and keeps 9 and 11.
  const struct {
    const char* name;
    ParamMap map;
    Mask mask;
  } cases[] = {
      // What the plug-in instance sends: no project key parses, so the own key and scale apply.
      {"own key, _pkey -1", params({{"key", 2}, {"scale", 1}, {"_pkey", -1}, {"_pscale", 2}}),
       {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0}},
      {"follow missing, no _pkey", params({{"key", 9}, {"scale", 1}}), c_major},
      {"project key followed", params({{"_pkey", 7}, {"_pscale", 0}}), {1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1}},
      {"follow off", params({{"follow_project", 0}, {"_pkey", 7}, {"_pscale", 0}}), c_major},
      {"not-a-number _pkey is absent", params({{"key", 2}, {"_pkey", nan}, {"_pscale", 0}}),
       {0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1}},
      {"_pscale held to 12", params({{"_pkey", 0}, {"_pscale", 99}}), {1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"_pscale below 0", params({{"_pkey", 0}, {"_pscale", -5}}), c_major},
      {"custom", params({{"scale", 13}, {"follow_project", 0}, {"note_e", 2}, {"note_f", 0}}),
       {1, 1, 1, 1, 2, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // The map goes in raw, without the defaults filled in, because several cases depend on what
    // the device does when an entry is missing.
    Tune t;
    t.set_params(c.map);
    EXPECT_EQ(t.allowed, c.mask) << c.name;
  }
}

TEST(TuneDevice, HeldMidiNotesAreCountedOnceAndSurviveReset) {
  auto t = make();
  // The channel in the low four bits of the status is ignored, so notes from three channels land
  // in one set. Pitch classes 0, 4 and 7 give the meter word 1 + 16 + 128 = 145.
  midi(*t, {ev(0x90, 60, 100), ev(0x91, 64, 90), ev(0x9F, 67, 1)});
  EXPECT_EQ(t->held_count, 3u);
  EXPECT_EQ(t->tap()->load(8), 145.0f);  // bits 0, 4 and 7
  // A repeated note-on must not raise the counts, or a single note-off would leave the note stuck,
  // and a note-off for an unheld note must not take a count below zero.
  midi(*t, {ev(0x90, 60, 100), ev(0x80, 61, 0), ev(0x90, 62, 0)});  // held again; two offs for unheld notes
  EXPECT_EQ(t->held_count, 3u);
  EXPECT_EQ(t->held_pc[0], 1u);
  midi(*t, {ev(0x90, 72, 100)});  // another C
  // Counts are kept per pitch class because octaves share one: notes 60 and 72 both count under C,
  // so releasing 60 leaves the C bit set while 72 is still down.
  EXPECT_EQ(t->held_pc[0], 2u);
  EXPECT_EQ(t->tap()->load(8), 145.0f);
  midi(*t, {ev(0x90, 60, 0)});  // a note-on at velocity 0 is a note-off
  EXPECT_EQ(t->held_pc[0], 1u);
  EXPECT_EQ(t->held_count, 3u);
  t->reset();
  EXPECT_EQ(t->held_count, 3u);
  EXPECT_TRUE(t->held[72]);
  midi(*t, {ev(0xE0, 0, 64), ev(0xB0, 7, 100)});  // a bend and a volume change do nothing
  EXPECT_EQ(t->held_count, 3u);
  // Controllers 120 (all sound off) and 123 (all notes off) release everything on every channel:
  // the message comes on channel index 3, while the notes were played on 0 and 5. The first pass
  // also clears the notes left from above, hence the check for at least 2.
  for (uint8_t cc : {120, 123}) {
    midi(*t, {ev(0x90, 50, 100), ev(0x95, 51, 100)});
    EXPECT_GE(t->held_count, 2u);
    midi(*t, {ev(0xB3, cc, 0)});
    EXPECT_EQ(t->held_count, 0u) << int(cc);
    EXPECT_EQ(t->held_pc, (std::array<uint8_t, 12>{})) << int(cc);
    EXPECT_FALSE(t->held[50]);
    EXPECT_EQ(t->tap()->load(8), 0.0f);
  }
}

TEST(TuneDevice, IdleOutputIsTheInputDelayedByTheLatency) {
  // Noise never locks the detector, so the synthesis stays idle.
  const size_t n = 24000;
  const ts::Stereo in{ts::noise(n, 5, 0.5), ts::noise(n, 6, 0.5)};
  auto t = make(params({{"mode", 1}, {"voice", 1}}));
  ASSERT_EQ(t->latency(), 768u);
  const ts::Stereo out = ts::run(*t, in, 500);
  // Equality is exact, not approximate: an idle corrector at default settings must pass the
  // samples through unaltered, with zeros until the delay has filled.
  for (size_t i = 0; i < n; ++i) {
    const float wl = i < 768 ? 0.0f : in.l[i - 768], wr = i < 768 ? 0.0f : in.r[i - 768];
    ASSERT_EQ(out.l[i], wl) << i;
    ASSERT_EQ(out.r[i], wr) << i;
  }
  EXPECT_FALSE(t->active);
  EXPECT_EQ(t->tap()->load(3), 0.0f);
  EXPECT_EQ(t->tap()->load(5), 768.0f);
  // Meter word 4 is the louder channel's output peak. The last 768 input samples have not come out
  // yet, so they are left out of the expected peak.
  EXPECT_NEAR(t->tap()->load(4), std::max(ts::peak(in.l, 0, n - 768), ts::peak(in.r, 0, n - 768)), 1e-7);

  // A trim glides there at 0.004 per sample and then holds exactly.
  auto trimmed = make(params({{"mode", 1}, {"voice", 1}}));
  // This first run settles the gain at 1 and fills the delay. The first 768 samples of the next
  // run are therefore the end of this one, which is why the comparison below begins at 768.
  ts::run(*trimmed, in, 500);
  trimmed->set_params(defaults_with("tune", params({{"mode", 1}, {"voice", 1}, {"output_db", -24}})));
  const ts::Stereo soft = ts::run(*trimmed, in, 500);
  const float g = std::pow(10.0f, -24.0f / 20.0f);
  float expect = 1.0f;
  for (size_t i = 0; i < 5000; ++i) {
    // The gain follows a one-pole glide that closes 0.4 % of the remaining gap per sample: the
    // first step goes from 1 to about 0.99625. It moves on during the first 768 samples too, so
    // the model has to be stepped before the check is skipped.
    expect += 0.004f * (g - expect);
    if (i >= 768) {
      ASSERT_NEAR(soft.l[i], in.l[i - 768] * expect, 1e-6f) << i;
    }
  }
  // After 5000 steps 0.996^5000, about 2e-9, of the gap would remain in exact arithmetic. A float
  // glide like the one above can stall nearly 1e-6 short, where its steps round away, so this
  // tolerance also requires the gain to land on its target.
  for (size_t i = 5000; i < n; ++i) ASSERT_NEAR(soft.l[i], g * in.l[i - 768], 1e-7f) << i;
  // The input range is shifted back by 768 samples so that both levels are measured over the same
  // audio.
  EXPECT_NEAR(ts::rms(soft.l, 5000) / ts::rms(in.l, 5000 - 768, n - 768), 0.0631, 1e-4);
}

TEST(TuneDevice, ALatencyChangeDropsToDryAndIsReadByTheNextBlock) {
  auto t = make(params({{"mode", 1}, {"voice", 0}}));
  ts::run_mono(*t, ts::vowel(150, 48000, 24000), 512);
  // Without voicing at this point the checks below would pass on an idle device and prove nothing.
  ASSERT_TRUE(t->voiced);
  t->set_params(defaults_with("tune", params({{"mode", 1}, {"voice", 2}})));
  // Read straight after set_params with no block in between: the new latency, the dropped voicing
  // and the meter word are all in place before the next process call. The change is from 960 to
  // 480 samples.
  EXPECT_EQ(t->latency(), 480u);
  EXPECT_FALSE(t->voiced);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(t->fade, 0);
  EXPECT_EQ(t->tap()->load(5), 480.0f);
  // The same latency again keeps the voicing.
  ts::run_mono(*t, ts::vowel(150, 48000, 24000), 512);
  ASSERT_TRUE(t->voiced);
  // Only the speed differs, so the latency stays at 480 and a sung note is not interrupted by an
  // ordinary parameter change.
  t->set_params(defaults_with("tune", params({{"mode", 1}, {"voice", 2}, {"speed_ms", 80}})));
  EXPECT_TRUE(t->voiced);
}

TEST(TuneDevice, SilenceAfterABurstEndsInExactZeros) {
  for (int mode : {0, 1}) {
    auto t = make(params({{"mode", mode}}));
    std::vector<float> x = ts::vowel(180, 48000, 48000);
    const std::vector<float> noise = ts::noise(12000, 9, 0.5);
    x.insert(x.end(), noise.begin(), noise.end());
    x.resize(x.size() + 48000, 0.0f);
    const std::vector<float> y = ts::run_mono(*t, x, 512);
    // The input is 108000 samples long and its noise ends at 60000, so the check starts at 84000,
    // half a second into the silence. Exact zero means that no decaying remainder is left in the
    // output, however small.
    for (size_t i = y.size() - 24000; i < y.size(); ++i) ASSERT_EQ(y[i], 0.0f) << mode << " " << i;
  }
}

TEST(TuneDevice, ResetReplaysAFreshInstanceAndNothingAllocates) {
  const ParamMap m = params({{"mode", 1}, {"voice", 0}, {"hard_tune", 1}});
  auto used = make(m), fresh = make(m);
  midi(*used, {ev(0x90, 64, 100)});
  midi(*fresh, {ev(0x90, 64, 100)});
  // Gives this instance a history of other material in odd-sized blocks, so that any state that
  // reset fails to restore shows up as a difference below.
  ts::run_mono(*used, ts::vowel(113, 48000, 30000), 333);
  used->reset();
  midi(*used, {ev(0x90, 64, 100)});  // held already; the same one silent sample as the fresh one had
  // The note survived the reset, so sending it again must not count it twice; otherwise the two
  // instances would not start from equal MIDI state.
  EXPECT_EQ(used->held_count, 1u);
  const ts::Stereo next{ts::vowel(140, 48000, 36000), ts::noise(36000, 4, 0.1)};
  const ts::Stereo a = ts::run(*used, next, 512), b = ts::run(*fresh, next, 512);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);

  // process and set_params (with the whole map, on the audio thread) allocate nothing.
  const ParamMap whole = defaults_with("tune", params({{"_pkey", -1}, {"_pscale", 2}}));
  std::vector<float> l = ts::vowel(200, 48000, 4096), r = l;
  // Counting starts only after the map and the buffers exist, since building them allocates. The
  // loop then makes 256 calls each of set_params and process.
  testing_support::AllocCounter count;
  for (size_t at = 0; at < l.size(); at += 16) {
    used->set_params(whole);
    used->process(l.data() + at, r.data() + at, 16, dsp::ProcessCtx{});
  }
  EXPECT_EQ(count.allocations(), 0u);
}

// The pitch detector's lag products, computed for several lags at once, give exactly what the
// lag-by-lag evaluation gave: its renders of these cases (a vowel that glides, then noise) hashed
// to these values.
TEST(TuneDevice, RendersExactlyAsTheLagByLagEvaluationDid) {
  struct Case {
    const char* name;
    ParamMap map;
    float rate;
    uint64_t hash;
  };
  const Case cases[] = {
      {"live, mid voices", {}, 48000.0f, 0x2850e000ac4b1e67ull},
      {"mix, low voices, hard tune off the scale",
       {{"mode", 1}, {"voice", 0}, {"hard_tune", 1}, {"follow_project", 0}, {"detune", -47.4}}, 48000.0f, 0x4b1662363dad2c7full},
      {"high voices, transpose, formant follow", {{"voice", 2}, {"transpose", -12}, {"formant_follow", 1}}, 44100.0f,
       0xf394767645de2467ull},
      {"instrument row", {{"voice", 3}, {"mode", 1}}, 96000.0f, 0xbac82ef79012d313ull},
  };
  // Every vector target this processor runs, each against the same hashes.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
  // The restriction applies to the whole process and outlasts this loop, so it is lifted with 0
  // after the last target; otherwise later tests would run on that target alone.
  hwy::SetSupportedTargetsForTest(target);
  for (const Case& c : cases) {
    auto t = make(c.map, c.rate);
    const size_t n = size_t(c.rate);
    // One second of voice gliding up an octave, from 110 towards 220 Hz with about 155.6 Hz
    // halfway, so the detector meets a continuous range of periods instead of one fixed lag.
    std::vector<float> l = ts::vowel_of([&](size_t i) { return 110.0 * std::pow(2.0, double(i) / double(n)); },
                                        c.rate, n);
    // A quarter second of noise follows, so the change from a pitched to an unpitched signal is
    // part of the hashed render too.
    const std::vector<float> tail = ts::noise(n / 4, 7, 0.2);
    l.insert(l.end(), tail.begin(), tail.end());
    std::vector<float> r = l;
    ts::run_blocks(*t, l, r, 480);
    // The left channel's hash seeds the right's, so one number covers both channels bit for bit. A
    // change that alters rounding anywhere in the render fails here even if it cannot be heard.
    EXPECT_EQ(ts::bits_hash(r, ts::bits_hash(l)), c.hash) << c.name << " on " << hwy::TargetName(target);
  }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace

namespace {

// The chunked traces and the cross-correlation of the pitch marks, several lags at once, give
// exactly what the sample-by-sample, lag-by-lag evaluation gave: its renders of a vowel that
// glides, then noise, with a new map a third of the way in (look-ahead, formant, detune), at
// these block sizes, hashed to these values; the traces and meters at the end agree as well.
TEST(TuneDevice, RendersExactlyAsTheEarlierEvaluationDidAtAnyBlockSize) {
  // Blocks of 1 and 64 share a hash because the new map arrives at sample 16000 in both, as 64
  // divides 16000. With 333 it arrives at the start of block 48, sample 15984, and with 1024 at
  // block 15, sample 15360, so those renders differ.
  const struct {
    uint32_t block;
    uint64_t hash;
  } cases[] = {{1, 0x4322cb96735d5bf5ull},
               {64, 0x4322cb96735d5bf5ull},
               {333, 0xd9b640abf2445d7eull},
               {1024, 0xe1de5c0d88066601ull}};
  // Every vector target this processor runs, each against the same hashes.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
  hwy::SetSupportedTargetsForTest(target);
  for (const auto& c : cases) {
    auto t = make(params({{"speed_ms", 5}, {"voice", 0}}));
    const size_t n = 48000;
    // The pitch rises by one and a half octaves, from 80 to about 226 Hz.
    std::vector<float> l = ts::vowel_of([&](size_t i) { return 80.0 * std::pow(2.0, 1.5 * double(i) / double(n)); },
                                        48000.0f, n);
    const std::vector<float> tail = ts::noise(n / 4, 9, 0.2);
    l.insert(l.end(), tail.begin(), tail.end());
    std::vector<float> r = l;
    for (size_t i = 0; i < l.size(); i += c.block) {
      // Integer division makes this true for exactly one block, the one that contains sample
      // 16000. The defaults are filled in again, so the speed and voice chosen at the start are
      // replaced as well.
      if (i / c.block == n / 3 / c.block)
        t->set_params(defaults_with("tune", params({{"mode", 1}, {"formant", 3}, {"formant_follow", 1},
                                                    {"detune", 20}, {"transpose", 2}})));
      // The last block may be short: 60000 samples leave 60 over at a block size of 333 and 608 at
      // 1024.
      const uint32_t m = uint32_t(std::min<size_t>(c.block, l.size() - i));
      t->process(l.data() + i, r.data() + i, m, dsp::ProcessCtx{});
    }
    uint64_t h = ts::bits_hash(r, ts::bits_hash(l));
    // Each trace ring is read at its full capacity and chained into the same hash, so the traces
    // must match bit for bit and the order of the rings counts.
    for (const auto& ring : t->tap()->rings) {
      std::vector<float> v(ring->capacity());
      ring->read_newest(v);
      h = ts::bits_hash(v, h);
    }
    EXPECT_EQ(h, c.hash) << c.block << " on " << hwy::TargetName(target);
  }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
