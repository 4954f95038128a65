// Where a signal on one side of the stereo image must come out of every device: a left-only or
// right-only input stays on its side, a side-only input (left = -right) stays side-only, a device
// that sums to mono answers both sides alike, and a sidechain key on one side only is heard as
// well as on the other.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/dsp/builtin/reverb.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Stereo;
namespace ts = testing_support;

enum class Image {
  kept,    // each channel comes out on its own side
  mono,    // both outputs carry the sum of both inputs
  summed,  // the device listens to the sum: left-only and right-only inputs sound the same
};

struct Row {
  std::string name;
  std::function<std::unique_ptr<dsp::Processor>()> make;
  dsp::ParamMap params;  // settings that work hard on the signal
  Image image;
  bool alike;  // both channels get the same processing (a mirrored input gives a mirrored output)
  // A negated input gives the negated output. Not so for the devices whose colour is mostly even
  // harmonics: those of a side signal are heard in the middle by design.
  bool odd = true;
};

std::function<std::unique_ptr<dsp::Processor>()> by_id(const char* id) {
  return [id] { return dsp::create(id); };
}

dsp::ParamMap eq_band(dsp::eq::Place place, double gain_db) {
  namespace f = dsp::eq::field;
  dsp::ParamMap m;
  m[std::string(dsp::eq::band_name(0, f::on))] = 1;
  m[std::string(dsp::eq::band_name(0, f::type))] = 0;  // bell
  m[std::string(dsp::eq::band_name(0, f::freq))] = 1000;
  m[std::string(dsp::eq::band_name(0, f::gain))] = gain_db;
  m[std::string(dsp::eq::band_name(0, f::place))] = place.index();
  return m;
}

std::vector<Row> rows() {
  using testing_support::params;
  return {
      {"eq mid 0 dB", by_id("eq"), eq_band(dsp::eq::Place::mid, 0), Image::kept, true},
      {"eq stereo +9 dB", by_id("eq"), eq_band(dsp::eq::Place::stereo, 9), Image::kept, true},
      {"compressor", by_id("compressor"),
       params({{"threshold_db", -40}, {"ratio", 8}, {"key_hpf_hz", 150}, {"makeup_db", 6}}), Image::kept, true},
      {"gate", by_id("gate"), params({{"threshold_db", -12}, {"hold_ms", 5}, {"release_ms", 20}}), Image::kept, true},
      {"deesser", by_id("deesser"), params({{"freq", 3000}, {"threshold_db", -50}, {"amount_db", 24}}), Image::kept,
       true},
      {"limiter", by_id("limiter"), params({{"gain_db", 18}, {"release_ms", 50}}), Image::kept, true},
      {"buscomp", by_id("buscomp"), params({{"threshold_db", -30}, {"ratio", 10}, {"sc_hpf_hz", 100}}), Image::kept,
       true},
      {"opto", by_id("opto"), params({{"peak_reduction", 0.9}, {"warmth", 0.8}}), Image::kept, true, false},
      {"fet", by_id("fet"), params({{"input_db", 24}, {"ratio", 20}}), Image::kept, true, false},
      {"clipper", by_id("clipper"), params({{"input_db", 12}, {"shape", 0.5}}), Image::kept, true},
      {"multiband", by_id("multiband"),
       params({{"low_threshold_db", -40}, {"mid_threshold_db", -40}, {"high_threshold_db", -40}, {"mid_ratio", 8},
               {"high_gain_db", 6}}),
       Image::kept, true},
      {"transient", by_id("transient"), params({{"attack_db", 12}, {"sustain_db", -12}}), Image::kept, true},
      {"imager width 1", by_id("imager"), params({{"width", 1}, {"output_db", -3}}), Image::kept, true},
      {"imager width 0", by_id("imager"), params({{"width", 0}}), Image::mono, true},
      // The right channel's modulator runs a quarter cycle ahead: the channels differ by design.
      {"chorus", by_id("chorus"), params({{"feedback", 0.7}, {"mix", 0.8}, {"depth_ms", 4}}), Image::kept, false},
      {"amp", by_id("amp"), params({{"gain_db", 36}, {"treble", 6}}), Image::kept, true, false},
      {"utility", by_id("utility"), params({{"gain_db", 6}, {"delay_ms", 3}}), Image::kept, true},
      {"utility mono", by_id("utility"), params({{"mono", 1}}), Image::mono, true},
      {"reverb", [] { return std::make_unique<dsp::builtin::Reverb>(); }, {{"mix", 1.0}, {"size", 0.7}},
       Image::summed, false},
      {"tubeeq", by_id("tubeeq"), params({{"drive", 1}, {"low_boost_db", 9}, {"high_boost_db", 6}}), Image::kept,
       true, false},
      {"tubeeq drive 0", by_id("tubeeq"), params({{"drive", 0}, {"low_atten_db", 10}}), Image::kept, true},
      // Without harmonics: those come from the mono low band and go to both sides by design.
      {"bassenh", by_id("bassenh"), params({{"harmonics", 0}, {"bass_db", -12}, {"freq", 200}}), Image::kept, true},
      {"saturator soft", by_id("saturator"), params({{"mode", 0}, {"drive_db", 18}, {"tone_hz", 6000}}), Image::kept,
       true},
      {"saturator tape", by_id("saturator"), params({{"mode", 6}, {"drive_db", 24}, {"tilt_db", 4}}), Image::kept, true,
       false},
      // No space (it listens to the sum) and no noise; the magnetic curve is not odd.
      {"retro", by_id("retro"),
       params({{"space", 0}, {"noise", 0}, {"wobble", 0.5}, {"distort", 0.6}, {"magnetic", 0.6}, {"digital", 0.3}}),
       Image::kept, true, false},
      {"phaser", by_id("phaser"), params({{"feedback", 0.8}, {"depth", 1}, {"spread", 0}, {"stages", 8}}), Image::kept,
       true},
      {"phaser spread", by_id("phaser"), params({{"feedback", 0.8}, {"depth", 1}, {"spread", 120}}), Image::kept,
       false},
      {"flanger", by_id("flanger"), params({{"feedback", 0.9}, {"depth", 1}, {"rate_hz", 2}}), Image::kept, true},
      {"flanger through-zero", by_id("flanger"),
       params({{"through_zero", 1}, {"feedback", -0.9}, {"delay_ms", 6}, {"spread", 90}, {"rate_hz", 2}}),
       Image::kept, false},
      {"tremolo", by_id("tremolo"), params({{"depth", 1}, {"shape", 2}, {"rate_hz", 9}}), Image::kept, true},
      {"tremolo auto-pan", by_id("tremolo"), params({{"depth", 1}, {"phase", 180}, {"rate_hz", 9}}), Image::kept,
       false},
      {"delay", by_id("delay"),
       params({{"feedback", 0.7}, {"mix", 0.8}, {"time_ms", 40}, {"saturation", 0.5}, {"wobble", 0.5}, {"feel", 25}}),
       Image::kept, true},
      {"delay space echo", by_id("delay"), params({{"style", 3}, {"feedback", 0.7}, {"mix", 0.8}, {"time_ms", 30}}),
       Image::kept, true},
      {"delay ping-pong", by_id("delay"), params({{"style", 4}, {"mix", 1}, {"time_ms", 30}}), Image::summed, false},
      // Windows of an eighth note at 120 BPM: several window and slice changes in the programme.
      {"halftime", by_id("halftime"), params({{"length_beats", 0.5}}), Image::kept, true},
      {"halftime stutter", by_id("halftime"), params({{"mode", 1}, {"length_beats", 0.5}, {"slice_beats", 0.0625}}),
       Image::kept, true},
      {"halftime reverse", by_id("halftime"), params({{"mode", 2}, {"length_beats", 1}, {"slice_beats", 0.125}}),
       Image::kept, true},
      {"halftime tape stop", by_id("halftime"), params({{"mode", 3}, {"length_beats", 0.25}, {"mix", 0.7}}),
       Image::kept, true},
      {"resonance", by_id("resonance"), params({{"depth_db", 18}, {"selectivity", 0}, {"sharpness", 0}, {"low_hz", 20}}),
       Image::kept, true},
      {"resonance mid/side", by_id("resonance"), params({{"depth_db", 18}, {"selectivity", 0}, {"stereo", 1}}),
       Image::kept, true},
      {"resonance delta", by_id("resonance"), params({{"depth_db", 18}, {"selectivity", 0.2}, {"delta", 1}}),
       Image::kept, true},
      // The bands listen to the sum of both sides; neighbouring bands are panned apart.
      {"vocoder", by_id("vocoder"), params({{"notes", 1}, {"width", 1}, {"clarity", 1}, {"consonants", 1}}),
       Image::summed, false},
      // The detector listens to the mean; both channels are read through the same grains.
      {"tune", by_id("tune"), params({{"mode", 1}, {"voice", 0}, {"hard_tune", 1}, {"output_db", -6}}), Image::kept,
       true},
      {"tune live", by_id("tune"), params({{"transpose", 5}, {"mix", 0.7}}), Image::kept, true},
      // The inner detector listens to the mean; the dry path, drive and mix run per channel.
      {"voice", by_id("voice"),
       params({{"pitch", -7}, {"formant", 4}, {"drive_db", 18}, {"mix", 0.6}, {"mode", 1}, {"output_db", -3}}),
       Image::kept, true},
      {"voice robot", by_id("voice"), params({{"robot", 1}, {"pitch", 3}, {"drive_db", 4}}), Image::kept, true},
      // The rider listens to the sum and rides both sides with one gain.
      {"rider", by_id("rider"), params({{"range_db", 18}, {"speed_ms", 20}, {"target_db", -6}, {"output_db", 4}}),
       Image::kept, true},
      {"rider no high-pass", by_id("rider"), params({{"voice_only", 0}, {"range_db", 12}, {"target_db", -30}}),
       Image::kept, true},
      // The rack units on their own: the squash links its detectors, the pump and gater ride both
      // sides with one gain, the shifter with spread turns the right side the other way.
      {"ott", by_id("ott"), params({{"amount", 1}, {"attack_ms", 1}, {"release_ms", 50}}), Image::kept, true},
      {"pump", by_id("pump"), params({{"depth", 1}, {"rate", 13}, {"smooth", 0}}), Image::kept, true},
      {"pump tremolo", by_id("pump"), params({{"shape", 6}, {"rate", 15}}), Image::kept, true},
      {"gater", by_id("gater"), params({{"pattern", 6}, {"rate", 13}, {"smooth", 0}}), Image::kept, true},
      {"shimmer", by_id("shimmer"), params({{"shimmer", 1}, {"mix", 1}, {"decay_s", 3}, {"predelay_ms", 0}}),
       Image::summed, false},
      {"shifter", by_id("shifter"), params({{"shift_hz", 300}, {"feedback", 0.8}, {"mix", 1}}), Image::kept, true},
      {"shifter spread", by_id("shifter"), params({{"shift_hz", 30}, {"spread", 1}}), Image::kept, false},
      {"shifter ring", by_id("shifter"), params({{"mode", 1}, {"shift_hz", 700}}), Image::kept, true},
      {"autowah", by_id("autowah"), params({{"sensitivity", 1}, {"res", 0.9}, {"speed_ms", 20}}), Image::kept, true},
      {"distortion", by_id("distortion"), params({{"type", 2}, {"drive_db", 30}, {"tone_hz", 6000}}), Image::kept,
       true},
      // The amp's stages are biased: their colour is mostly even harmonics.
      {"kavori crunch", by_id("kavori"), params({{"gain", 12}, {"bass", 6}, {"presence", 4}}), Image::kept, true,
       false},
      // A note effect leaves the audio as it came.
      {"lumare", by_id("lumare"), params({{"strum_ms", 20}, {"latch", 1}}), Image::kept, true},
      {"distortion 4x bands", by_id("distortion"),
       params({{"type", 9}, {"quality", 2}, {"bands", 1}, {"dynamics", 1}, {"pre_hz", 200}}), Image::kept, true,
       false},
  };
}

Stereo play(const Row& row, Stereo in, const Stereo* key = nullptr) {
  auto p = row.make();
  p->prepare(512, 48000);
  p->set_params(row.params);
  return testing_support::run(*p, std::move(in), 512, key);
}

Stereo negated(Stereo s) {
  for (auto& v : s.l) v = -v;
  for (auto& v : s.r) v = -v;
  return s;
}

std::vector<float> mid_of(const Stereo& s) {
  std::vector<float> m(s.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (s.l[i] + s.r[i]);
  return m;
}

// Loud noise bursts with quiet gaps: every detector above moves, every release runs.
std::vector<float> programme() {
  std::vector<float> x = ts::noise(24000, 71, 0.6);
  for (size_t i = 0; i < x.size(); ++i)
    if ((i / 3000) % 2) x[i] *= 0.05f;
  return x;
}

constexpr double kSilent = 1e-6;  // -120 dBFS: nothing of the signal leaked here

TEST(StereoContract, AOneSidedInputComesOutWhereItMust) {
  const std::vector<float> x = programme(), zero(x.size(), 0.0f);
  for (const Row& row : rows()) {
    const Stereo left = play(row, {x, zero});
    const Stereo right = play(row, {zero, x});
    ASSERT_TRUE(ts::all_clean(left.l) && ts::all_clean(left.r) && ts::all_clean(right.l) && ts::all_clean(right.r))
        << row.name;
    switch (row.image) {
      case Image::kept:
        EXPECT_GT(ts::rms(left.l), 0.01 * ts::rms(x)) << row.name << ": the left signal is lost";
        EXPECT_LT(ts::peak(left.r), kSilent) << row.name << ": a left-only input reached the right output";
        EXPECT_GT(ts::rms(right.r), 0.01 * ts::rms(x)) << row.name << ": the right signal is lost";
        EXPECT_LT(ts::peak(right.l), kSilent) << row.name << ": a right-only input reached the left output";
        break;
      case Image::mono:
        EXPECT_GT(ts::rms(left.l), 0.01 * ts::rms(x)) << row.name;
        EXPECT_LT(ts::max_diff(left.l, left.r), kSilent) << row.name << ": a left-only input is not centred";
        EXPECT_LT(ts::max_diff(right.l, right.r), kSilent) << row.name << ": a right-only input is not centred";
        break;
      case Image::summed:
        EXPECT_GT(ts::rms(left.l), 1e-4) << row.name;
        EXPECT_GT(ts::rms(left.r), 1e-4) << row.name;
        EXPECT_LT(ts::max_diff(left.l, right.l), kSilent) << row.name << ": the sides are not summed alike";
        EXPECT_LT(ts::max_diff(left.r, right.r), kSilent) << row.name << ": the sides are not summed alike";
        break;
    }
    if (row.alike) {
      EXPECT_LT(ts::max_diff(left.l, right.r), 1e-6) << row.name << ": the right channel is processed differently";
      EXPECT_LT(ts::max_diff(left.r, right.l), 1e-6) << row.name;
    }
  }
}

TEST(StereoContract, ASideOnlyInputStaysSideOnly) {
  const std::vector<float> x = programme();
  for (const Row& row : rows()) {
    if (!row.alike || !row.odd) continue;
    const Stereo out = play(row, {x, negated(testing_support::both(x)).r});
    const double side = ts::peak(out.l), mid = ts::peak(mid_of(out));
    if (row.image == Image::mono) {
      EXPECT_LT(side, kSilent) << row.name << ": a side-only input must vanish in mono";
    } else {
      EXPECT_GT(side, 0.01 * ts::peak(x)) << row.name;
      EXPECT_LT(mid, 1e-5 * side) << row.name << ": a side-only input grew a mid signal";
    }
  }
}

TEST(StereoContract, AKeyOnOneSideOnlyWorksTheDetectorAsOnTheOther) {
  // The programme sits between the detectors' thresholds and the key's level: only the key can
  // move them (a compressor clamps down, a gate opens).
  using testing_support::params;
  const struct {
    const char* id;
    dsp::ParamMap params;
    double level;  // of the programme
  } keyed[] = {
      {"compressor", params({{"threshold_db", -30}, {"ratio", 10}, {"key_hpf_hz", 150}}), 0.05},
      {"compressor", params({{"threshold_db", -30}, {"ratio", 10}}), 0.05},
      {"gate", params({{"threshold_db", -20}, {"range_db", -60}, {"hold_ms", 0}}), 0.02},
      {"buscomp", params({{"threshold_db", -30}, {"ratio", 10}, {"sc_hpf_hz", 100}}), 0.05},
      {"buscomp", params({{"threshold_db", -30}, {"ratio", 10}}), 0.05},
      {"multiband", params({{"low_threshold_db", -40}, {"mid_threshold_db", -40}, {"high_threshold_db", -40},
                            {"low_ratio", 10}, {"mid_ratio", 10}, {"high_ratio", 10}}),
       0.02},
      {"pump", params({{"trigger", 1}, {"depth", 1}}), 0.5},
  };
  const size_t n = 24000;
  const std::vector<float> zero(n, 0.0f), loud = ts::noise(n, 72, 0.9);
  const Stereo in = testing_support::both(ts::sine(1000, 48000, n, 1.0));
  for (const auto& k : keyed) {
    const Row row{k.id, by_id(k.id), k.params, Image::kept, true};
    const Stereo programme_in = testing_support::scaled(in, float(k.level));
    const Stereo key_l{loud, zero}, key_r{zero, loud}, quiet{zero, zero};
    const Stereo on_left = play(row, programme_in, &key_l);
    const Stereo on_right = play(row, programme_in, &key_r);
    const Stereo unkeyed = play(row, programme_in, &quiet);
    const size_t settled = n / 2;
    const double moved = ts::to_db(ts::rms(on_left.l, settled) / ts::rms(unkeyed.l, settled));
    EXPECT_GT(std::fabs(moved), 3.0) << k.id << ": a key on the left alone does not reach the detector";
    EXPECT_LT(ts::max_diff(on_left.l, on_right.l), 1e-6) << k.id << ": a key on the right alone is heard differently";
    EXPECT_LT(ts::max_diff(on_left.r, on_right.r), 1e-6) << k.id;
    EXPECT_EQ(on_left.l, on_left.r) << k.id << ": the detector is not linked";
  }
}

TEST(StereoContract, EveryBuiltInDeviceHasARow) {
  // A row's name starts with its device id.
  // Instruments take no audio input; their reset and stereo output are tested with notes in
  // their own tests.
  for (const dsp::BuiltinInfo* info : dsp::all_builtins()) {
    if (info->instrument) continue;
    bool found = false;
    for (const Row& row : rows()) found = found || row.name.substr(0, row.name.find(' ')) == info->id;
    EXPECT_TRUE(found) << info->id;
  }
}

}  // namespace
