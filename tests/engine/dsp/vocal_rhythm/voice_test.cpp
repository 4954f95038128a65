// The voice shifter: its record and rows, the latency rule, how its rows become the inner pitch
// corrector's map, and what a listener hears: pure transposition measured by the offline pitch
// track, an octave-down double with its dry half aligned to the sample, the robot's one note,
// quantising onto the key, the drive's levels, and a call longer than the prepared block.
#include "engine/dsp/vocal_rhythm/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/analysis/pitch_track.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/tune.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"
#include "tests/support/vowel.h"

namespace {

using dsp::ParamMap;
using dsp::vocal_rhythm::voice::Voice;
using testing_support::defaults_with;
using testing_support::note_hz;
using testing_support::params;
namespace ts = testing_support;

constexpr float kRate = 48000.0f;

std::unique_ptr<Voice> make(const ParamMap& overrides = {}, float rate = kRate, uint32_t block = 512) {
  auto v = std::make_unique<Voice>();
  v->prepare(block, rate);
  v->set_params(defaults_with("voice", overrides));
  v->reset();  // the smoothed mix, drive and trim start at their targets
  return v;
}

double cents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

// The median frequency of the pitch track's frames from `from` on (0 when fewer than half are
// pitched).
double median_hz(const std::vector<float>& y, size_t from) {
  const analysis::PitchTrack pt = analysis::pitch_track(y, kRate);
  std::vector<float> hz;
  size_t frames = 0;
  for (size_t f = 0; f < pt.hz.size(); ++f) {
    if (f * pt.hop < from || f * pt.hop + 2048 > y.size()) continue;
    ++frames;
    if (pt.hz[f] > 0) hz.push_back(pt.hz[f]);
  }
  if (hz.size() * 2 < frames || hz.empty()) return 0.0;
  std::nth_element(hz.begin(), hz.begin() + long(hz.size() / 2), hz.end());
  return hz[hz.size() / 2];
}

TEST(VoiceShifter, IsTheVoiceShifterRow) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("voice");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, "Voice Shifter");
  EXPECT_TRUE(info->project_key);
  const char* names[] = {"pitch",      "formant",  "quantize", "follow_project", "key",       "scale", "robot",
                         "robot_note", "drive_db", "mix",      "output_db",      "mode",      "voice"};
  ASSERT_EQ(info->params.size(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(info->params[i].name, names[i]) << i;
  const auto& robot_note = info->params[7];
  EXPECT_EQ(robot_note.def, 9.0);
  ASSERT_EQ(robot_note.labels.size(), 12u);
  EXPECT_EQ(robot_note.labels[9], "A");
  ASSERT_EQ(info->params[5].labels.size(), 13u);
  EXPECT_EQ(info->params[5].labels[12], "melodic_minor");
  EXPECT_EQ(info->description.substr(0, 44), "Real-time pitch and formant shifting for voc");
  ASSERT_TRUE(info->plugin);
  EXPECT_STREQ(info->plugin->code, "Voic");
  EXPECT_EQ(info->plugin->vst3_subcategory, "Fx|Pitch Shift");
  ASSERT_EQ(info->plugin->features.size(), 2u);
  EXPECT_STREQ(info->plugin->features[0], "pitch-shifter");
  EXPECT_FALSE(info->plugin->sidechain);
  EXPECT_NE(dynamic_cast<Voice*>(dsp::create("voice").get()), nullptr);
}

TEST(VoiceShifter, LatencyIsTheInnerLookAheadInMixModeOnly) {
  const struct {
    ParamMap map;
    float rate;
    uint64_t want;
  } cases[] = {
      {params({{"mode", 1}, {"voice", 2}}), 48000, 480}, {params({{"mode", 0}, {"voice", 2}}), 48000, 0},
      {{}, 48000, 0},                                    {params({{"mode", 1}, {"voice", 1}}), 44100, 706},
      {params({{"mode", 1}}), 48000, 768},               {params({{"mode", 1}, {"voice", 0}}), 96000, 1920},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dsp::vocal_rhythm::voice::latency_of(c.map, c.rate), c.want) << c.rate;
    Voice v;
    v.prepare(512, c.rate);
    v.set_params(c.map);
    EXPECT_EQ(v.latency(), c.want) << c.rate;
    EXPECT_EQ(v.tap()->load(5), float(c.want));  // the inner device's latency word
  }
  // The latency follows every set_params; a fresh device at its defaults has none.
  Voice v;
  EXPECT_EQ(v.latency(), 0u);
  v.set_params(params({{"mode", 1}, {"voice", 0}}));
  EXPECT_EQ(v.latency(), 960u);
  v.set_params(params({{"mode", 0}, {"voice", 0}}));
  EXPECT_EQ(v.latency(), 0u);
}

TEST(VoiceShifter, TheRowsBecomeTheInnerMap) {
  auto names_of = [](const ParamMap& m) {
    std::vector<std::string> n;
    for (const auto& [k, v] : m) n.push_back(k);
    return n;
  };
  std::vector<std::string> want(std::begin(dsp::vocal_rhythm::voice::kInnerNames),
                                std::end(dsp::vocal_rhythm::voice::kInnerNames));
  std::sort(want.begin(), want.end());
  ASSERT_EQ(want.size(), 29u);

  Voice v;
  EXPECT_EQ(names_of(v.inner_map()), want);
  // The default neither corrects nor transposes.
  EXPECT_EQ(v.inner_map().at("amount"), 0.0);
  EXPECT_EQ(v.inner_map().at("transpose"), 0.0);
  EXPECT_EQ(v.inner_map().at("_pkey"), -1.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 2.0);
  EXPECT_EQ(v.inner().amount, 0.0f);
  EXPECT_EQ(v.inner().transpose_st, 0.0f);

  const ParamMap quantised = params({{"pitch", 3}, {"quantize", 1}, {"key", 4}, {"scale", 1}});
  v.set_params(quantised);
  EXPECT_EQ(names_of(v.inner_map()), want);
  const ParamMap& m = v.inner_map();
  EXPECT_EQ(m.at("transpose"), 3.0);
  EXPECT_EQ(m.at("detune"), -300.0);
  EXPECT_EQ(m.at("amount"), 1.0);
  EXPECT_EQ(m.at("hard_tune"), 0.0);
  EXPECT_EQ(m.at("speed_ms"), 12.0);
  EXPECT_EQ(m.at("vibrato"), 1.0);
  EXPECT_EQ(m.at("key"), 4.0);
  EXPECT_EQ(m.at("scale"), 1.0);
  EXPECT_EQ(m.at("follow_project"), 1.0);
  EXPECT_EQ(m.at("mix"), 1.0);
  EXPECT_EQ(m.at("tolerance"), 0.0);
  EXPECT_EQ(m.at("humanize"), 0.0);
  // The inner grid sits 3 semitones below the reference (the tuning grid is not clamped).
  EXPECT_NEAR(v.inner().grid_st, -3.0f, 1e-6f);

  v.set_params(params({{"pitch", 3}, {"robot", 1}, {"robot_note", 9}, {"quantize", 0}, {"key", 5}, {"scale", 4}}));
  EXPECT_EQ(names_of(v.inner_map()), want);
  EXPECT_EQ(m.at("scale"), 13.0);
  EXPECT_EQ(m.at("follow_project"), 0.0);
  EXPECT_EQ(m.at("hard_tune"), 1.0);
  EXPECT_EQ(m.at("speed_ms"), 0.0);
  EXPECT_EQ(m.at("vibrato"), 0.0);
  EXPECT_EQ(m.at("amount"), 1.0);
  EXPECT_EQ(m.at("detune"), -300.0);
  const char* notes[] = {"note_c",  "note_cs", "note_d",  "note_ds", "note_e",  "note_f",
                         "note_fs", "note_g",  "note_gs", "note_a",  "note_as", "note_b"};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(m.at(notes[k]), k == 9 ? 1.0 : 0.0) << notes[k];
  const dsp::tune::Mask only_a = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(v.inner().allowed, only_a);

  // Plain transposition again: no correction, the note switches stay as robot left them.
  v.set_params(params({{"pitch", -5.5}, {"formant", 20}}));
  EXPECT_EQ(m.at("amount"), 0.0);
  EXPECT_EQ(m.at("detune"), 0.0);
  EXPECT_EQ(m.at("transpose"), -5.5);
  EXPECT_EQ(m.at("formant"), 12.0);
  EXPECT_EQ(m.at("speed_ms"), 0.0);
  EXPECT_EQ(m.at("note_a"), 1.0);
  EXPECT_EQ(m.at("note_c"), 0.0);
  EXPECT_EQ(m.at("scale"), 0.0);

  v.set_params({});
  EXPECT_EQ(names_of(v.inner_map()), want);
}

TEST(VoiceShifter, KeepsTheLastFiniteProjectKey) {
  Voice v;
  v.set_params(params({{"_pkey", 4}, {"_pscale", 1}}));
  EXPECT_EQ(v.inner_map().at("_pkey"), 4.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 1.0);
  v.set_params(params({{"pitch", 2}}));  // no project key: the stored pair stays
  EXPECT_EQ(v.inner_map().at("_pkey"), 4.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  v.set_params(params({{"_pkey", nan}, {"_pscale", 5}}));
  EXPECT_EQ(v.inner_map().at("_pkey"), 4.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 1.0);
  v.set_params(params({{"_pkey", 7}, {"_pscale", inf}}));
  EXPECT_EQ(v.inner_map().at("_pkey"), 7.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 1.0);
  v.set_params(params({{"_pkey", 2}}));  // a key without a scale is chromatic
  EXPECT_EQ(v.inner_map().at("_pkey"), 2.0);
  EXPECT_EQ(v.inner_map().at("_pscale"), 2.0);
  // The project's key and scale reach the inner device's choice of notes: D major.
  v.set_params(params({{"quantize", 1}, {"_pkey", 2}, {"_pscale", 0}}));
  const dsp::tune::Mask d_major = {0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
  EXPECT_EQ(v.inner().allowed, d_major);
}

TEST(VoiceShifter, AtItsDefaultsItIsTheInnerResynthesisWithoutLatency) {
  auto v = make();
  EXPECT_EQ(v->latency(), 0u);
  dsp::tune::Tune inner;
  inner.prepare(512, kRate);
  inner.set_params(v->inner_map());
  const ts::Stereo in{ts::vowel(200.0, kRate, 24000), ts::vowel(200.0, kRate, 24000, 0.1)};
  const ts::Stereo a = ts::run(*v, in, 512), b = ts::run(inner, in, 512);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  // The resynthesis is the voice itself, unshifted and not delayed.
  EXPECT_GT(v->tap()->load(3), 0.5f);  // the synthesis ran
  EXPECT_NEAR(cents(median_hz(a.l, 4800), 200.0), 0.0, 3.0);
  double worst = 0.0;
  for (size_t i = 4800; i < in.size(); ++i) worst = std::max(worst, double(std::fabs(a.l[i] - in.l[i])));
  EXPECT_LT(worst, 0.01);
}

TEST(VoiceShifter, PitchShiftsTheVoiceBySemitones) {
  const struct {
    double sung_hz, pitch;
    int mode;
  } cases[] = {{220, -12, 0}, {220, 7, 0}, {180, -3.5, 1}, {150, 12, 0}, {300, -7, 1}};
  for (const auto& c : cases) {
    auto v = make(params({{"pitch", c.pitch}, {"mode", c.mode}}));
    const std::vector<float> y = ts::run_mono(*v, ts::vowel(c.sung_hz, kRate, 36000), 512);
    const double want = c.sung_hz * std::exp2(c.pitch / 12.0);
    EXPECT_NEAR(cents(median_hz(y, 6000 + v->latency()), want), 0.0, 5.0) << c.sung_hz << " " << c.pitch;
  }
}

TEST(VoiceShifter, AnOctaveDownDoubleKeepsTheDryHalfAlignedToTheSample) {
  for (int mode : {0, 1}) {
    auto half = make(params({{"pitch", -12}, {"mix", 0.5}, {"mode", mode}}));
    auto wet = make(params({{"pitch", -12}, {"mode", mode}}));
    const uint64_t lat = half->latency();
    EXPECT_EQ(lat, mode ? 768u : 0u);
    const std::vector<float> x = ts::vowel(220.0, kRate, 48000);
    const std::vector<float> y = ts::run_mono(*half, x, 512), w = ts::run_mono(*wet, x, 512);
    // What the double adds to the wet half is the input, delayed by exactly the latency.
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double dry = i < lat ? 0.0 : double(x[i - lat]);
      worst = std::max(worst, std::fabs(double(y[i]) - 0.5 * double(w[i]) - 0.5 * dry));
    }
    EXPECT_LT(worst, 1e-6) << mode;
    // The wet half sings an octave down, and the two voices of the double stand at about one
    // level: the 110 Hz voice against the 220 Hz one.
    EXPECT_NEAR(cents(median_hz(w, 9600), 110.0), 0.0, 5.0) << mode;
    EXPECT_NEAR(ts::to_db(ts::rms(w, 9600) / ts::rms(x, 9600)), 0.0, 1.0) << mode;
  }
}

TEST(VoiceShifter, TheRobotSingsEveryNoteAsItsOneNote) {
  const struct {
    double sung;  // MIDI note
    ParamMap extra;
    double want;  // the A nearest the shifted voice
  } cases[] = {
      {60, {}, 57},
      {64.3, params({{"quantize", 1}, {"key", 5}, {"scale", 1}, {"follow_project", 0}}), 69},
      {66.5, params({{"scale", 8}, {"follow_project", 0}}), 69},
      {55, params({{"quantize", 1}}), 57},
      {62, params({{"pitch", 3}}), 69},
      {58, params({{"pitch", -4}, {"mode", 1}}), 57},
  };
  for (const auto& c : cases) {
    ParamMap m = c.extra;
    m["robot"] = 1;
    m["robot_note"] = 9;
    auto v = make(m);
    const std::vector<float> y = ts::run_mono(*v, ts::vowel(note_hz(c.sung), kRate, 36000), 512);
    EXPECT_NEAR(cents(median_hz(y, 6000 + v->latency()), note_hz(c.want)), 0.0, 5.0) << c.sung;
  }
}

TEST(VoiceShifter, QuantisingKeepsTheShiftedVoiceOnTheKey) {
  // C major of its own, three semitones up: a sung E lands on G; a sung F (G# after the shift)
  // is pulled onto G or A.
  const ParamMap m = params({{"pitch", 3}, {"quantize", 1}, {"key", 0}, {"scale", 0}, {"follow_project", 0}});
  {
    auto v = make(m);
    const std::vector<float> y = ts::run_mono(*v, ts::vowel(note_hz(64), kRate, 36000), 512);
    EXPECT_NEAR(cents(median_hz(y, 6000), note_hz(67)), 0.0, 5.0);
  }
  for (const double sung : {65.0, 64.8, 65.3}) {
    auto v = make(m);
    const std::vector<float> y = ts::run_mono(*v, ts::vowel(note_hz(sung), kRate, 36000), 512);
    const double hz = median_hz(y, 6000);
    const double to_g = std::fabs(cents(hz, note_hz(67))), to_a = std::fabs(cents(hz, note_hz(69)));
    EXPECT_LT(std::min(to_g, to_a), 5.0) << sung << ": " << hz << " Hz";
  }
  // The project's key when following it: D major, a sung D# (F# after the shift) onto F# or E.
  ParamMap follow = params({{"pitch", 3}, {"quantize", 1}, {"_pkey", 2}, {"_pscale", 0}});
  auto v = make(follow);
  const std::vector<float> y = ts::run_mono(*v, ts::vowel(note_hz(63.2), kRate, 36000), 512);
  EXPECT_NEAR(cents(median_hz(y, 6000), note_hz(66)), 0.0, 5.0);
}

TEST(VoiceShifter, TheDriveKeepsAQuarterAndFlattensLouderSines) {
  const struct {
    double amplitude, want;
  } cases[] = {{0.25, 0.25}, {0.025, 0.0942}, {1.0, 0.25}};
  for (const auto& c : cases) {
    auto v = make(params({{"drive_db", 24}}));
    const std::vector<float> y = ts::run_mono(*v, ts::sine(1000.0, kRate, 24000, c.amplitude), 512);
    EXPECT_NEAR(ts::peak(y, 12000), c.want, 0.03 * c.want) << c.amplitude;
  }
  // Below 6 dB the saturation is blended in: at 3 dB half of it.
  auto v = make(params({{"drive_db", 3}}));
  const std::vector<float> y = ts::run_mono(*v, ts::sine(1000.0, kRate, 24000, 1.0), 512);
  const double e = std::pow(10.0, 3.0 / 20.0), shaped = std::tanh(e) * 0.25 / std::tanh(0.25 * e);
  EXPECT_NEAR(ts::peak(y, 12000), 0.5 * (1.0 + shaped), 0.01);
}

TEST(VoiceShifter, ACallLongerThanThePreparedBlockKeepsItsDryFrames) {
  // Prepared for 64 frames, the dry rings hold 4096: a call of 4800 frames goes in pieces.
  const ParamMap m = params({{"pitch", -5}, {"mix", 0.5}, {"mode", 1}, {"voice", 0}, {"drive_db", 6}});
  auto whole = make(m, kRate, 64), pieces = make(m, kRate, 64);
  EXPECT_EQ(whole->dry_length(), 4096u);
  const ts::Stereo in{ts::vowel(180.0, kRate, 4800 * 5), ts::noise(4800 * 5, 3, 0.2)};
  const ts::Stereo a = ts::run(*whole, in, 4800), b = ts::run(*pieces, in, 64);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_GT(ts::rms(a.l, 9600), 0.02);
}

TEST(VoiceShifter, AfterResetTheSameInputGivesTheSameOutput) {
  // The post stage too: drive, mix and trim start at their targets after a reset.
  const ParamMap m = params({{"pitch", -12}, {"formant", 12}, {"drive_db", 24}, {"mix", 0.5}, {"output_db", -6},
                             {"mode", 1}, {"voice", 0}});
  auto used = make(m), fresh = make(m);
  ts::run(*used, {ts::vowel(130.0, kRate, 30000), ts::noise(30000, 9, 0.3)}, 333);
  used->reset();
  const ts::Stereo next{ts::vowel(90.0, kRate, 36000), ts::vowel(150.0, kRate, 36000, 0.1)};
  const ts::Stereo a = ts::run(*used, next, 512), b = ts::run(*fresh, next, 512);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_GT(ts::rms(a.l), 0.01);
}

TEST(VoiceShifter, AfterABurstSilenceIsExactZerosAndNothingAllocates) {
  for (const ParamMap& m : {params({}), params({{"pitch", -12}, {"formant", 12}, {"drive_db", 24}, {"mix", 0.5},
                                                 {"mode", 1}, {"voice", 0}, {"output_db", 6}})}) {
    auto v = make(m);
    std::vector<float> x = ts::vowel(90.0, kRate, 24000);
    x.resize(x.size() + 24000, 0.0f);
    ParamMap other = defaults_with("voice", m), back = defaults_with("voice", m);
    other["pitch"] = 4;
    other["robot"] = 1;
    std::vector<float> l = x, r = x;
    ts::AllocCounter counter;
    for (size_t at = 0; at < l.size(); at += 512) {
      v->process(l.data() + at, r.data() + at, uint32_t(std::min<size_t>(512, l.size() - at)), {});
      if (at == 4096) v->set_params(other);
      if (at == 8192) v->set_params(back);
    }
    v->reset();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(ts::rms(l, 0, 24000), 0.01);
    for (size_t i = 24000 + 4800; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << i;
  }
}

}  // namespace
