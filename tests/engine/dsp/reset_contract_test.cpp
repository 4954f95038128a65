// What `reset` owes every device: after a pre-roll that leaves every piece of state dirty (loud
// bursts, a gate held open, a long release running, the opto's programme memory charged, the
// limiter's look-ahead and true-peak history full), the device plays the next input exactly as
// a fresh instance does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/dsp/builtin/reverb.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::params;
using testing_support::Stereo;
namespace ts = testing_support;

struct Row {
  std::string name;
  std::function<std::unique_ptr<dsp::Processor>()> make;
  dsp::ParamMap params;  // long holds and releases, deep reduction, feedback
  bool keyed;
};

std::function<std::unique_ptr<dsp::Processor>()> by_id(const char* id) {
  return [id] { return dsp::create(id); };
}

dsp::ParamMap dynamic_eq_band() {
  namespace f = dsp::eq::field;
  dsp::ParamMap m;
  auto set = [&](int field, double v) { m[std::string(dsp::eq::band_name(0, field))] = v; };
  set(f::on, 1);
  set(f::freq, 800);
  set(f::gain, 6);
  set(f::dyn_thresh, -40);
  set(f::dyn_range, -12);
  m[std::string(dsp::eq::band_name(1, f::on))] = 1;
  m[std::string(dsp::eq::band_name(1, f::type))] = 3;  // low cut
  m[std::string(dsp::eq::band_name(1, f::freq))] = 120;
  m[std::string(dsp::eq::band_name(1, f::slope))] = 48;
  return m;
}

std::vector<Row> rows() {
  return {
      {"eq", by_id("eq"), dynamic_eq_band(), false},
      {"compressor", by_id("compressor"),
       params({{"threshold_db", -40}, {"ratio", 8}, {"release_ms", 2000}, {"key_hpf_hz", 150}}), true},
      {"gate", by_id("gate"), params({{"threshold_db", -30}, {"hold_ms", 500}, {"release_ms", 1000}}), true},
      {"deesser", by_id("deesser"), params({{"freq", 3000}, {"threshold_db", -50}, {"amount_db", 24}}), false},
      {"limiter", by_id("limiter"), params({{"gain_db", 24}, {"release_ms", 1000}}), false},
      {"buscomp", by_id("buscomp"),
       params({{"threshold_db", -30}, {"ratio", 10}, {"release_s", 1.2}, {"sc_hpf_hz", 100}}), true},
      {"buscomp auto release", by_id("buscomp"), params({{"threshold_db", -30}, {"auto_release", 1}}), true},
      {"opto", by_id("opto"), params({{"peak_reduction", 1}, {"warmth", 0.8}}), false},
      {"fet", by_id("fet"), params({{"input_db", 30}, {"ratio", 20}, {"release_ms", 1100}}), false},
      {"clipper", by_id("clipper"), params({{"input_db", 18}, {"shape", 0.5}}), false},
      {"multiband", by_id("multiband"),
       params({{"low_threshold_db", -40}, {"mid_threshold_db", -40}, {"high_threshold_db", -40},
               {"release_ms", 1000}}),
       true},
      {"transient", by_id("transient"), params({{"attack_db", 12}, {"sustain_db", 12}}), false},
      {"imager", by_id("imager"), params({{"width", 1.7}, {"mono_below", 150}}), false},
      // Depth 0: reset keeps the modulator phase by design, which a fresh chorus would not share.
      {"chorus", by_id("chorus"), params({{"feedback", 0.9}, {"mix", 0.7}, {"depth_ms", 0}}), false},
      {"amp", by_id("amp"), params({{"gain_db", 40}, {"model", 2}}), false},
      {"utility", by_id("utility"), params({{"delay_ms", 20}, {"polarity", 2}}), false},
      {"reverb", [] { return std::make_unique<dsp::builtin::Reverb>(); },
       {{"size", 0.9}, {"damping", 0.0}, {"mix", 1.0}}, false},
      {"tubeeq", by_id("tubeeq"), params({{"drive", 1}, {"low_boost_db", 12}, {"high_boost_db", 12}}), false},
      {"bassenh", by_id("bassenh"), params({{"harmonics", 1}, {"bass_db", 6}, {"freq", 250}}), false},
      {"saturator", by_id("saturator"),
       params({{"mode", 6}, {"drive_db", 30}, {"tilt_db", 6}, {"low_cut_hz", 200}, {"oversample", 1}}), false},
      // Noise, wobble and magnetic at 0: reset keeps the generator and the modulator phases running.
      {"retro", by_id("retro"),
       params({{"noise", 0}, {"wobble", 0}, {"magnetic", 0}, {"distort", 1}, {"digital", 0.5}, {"space", 1},
               {"tone", -0.6}}),
       false},
      {"phaser", by_id("phaser"), params({{"feedback", 0.9}, {"depth", 1}, {"rate_hz", 3}}), false},
      {"flanger", by_id("flanger"),
       params({{"feedback", 0.95}, {"through_zero", 1}, {"spread", 90}, {"depth", 1}, {"rate_hz", 3}}), false},
      {"tremolo", by_id("tremolo"), params({{"depth", 1}, {"shape", 2}, {"phase", 180}, {"smooth_ms", 10}}), false},
      {"delay", by_id("delay"),
       params({{"feedback", 0.9}, {"style", 1}, {"wobble", 1}, {"saturation", 0.7}, {"duck", 1}, {"feel", 20}}),
       false},
      {"delay space echo", by_id("delay"), params({{"feedback", 0.9}, {"style", 3}, {"time_ms", 80}}), false},
      // Windows shorter than the probe, so that the recorded history, the window and slice state
      // and the free beat all show.
      {"halftime", by_id("halftime"), params({{"length_beats", 1}}), false},
      {"halftime reverse", by_id("halftime"), params({{"mode", 2}, {"length_beats", 0.5}, {"slice_beats", 0.125}}),
       false},
      {"resonance", by_id("resonance"),
       params({{"depth_db", 18}, {"selectivity", 0}, {"sharpness", 0}, {"release_ms", 1000}, {"stereo", 1}}), false},
      // The key as carrier, without breath or consonant noise: reset keeps the synth's
      // oscillator phases and the noise generator running.
      {"vocoder", by_id("vocoder"),
       params({{"carrier", 1}, {"noise", 0}, {"consonants", 0}, {"release_ms", 2000}, {"notes", 0}}), true},
      // Output trim at 0 dB: a fresh instance glides from unity to its first map's trim.
      {"tune", by_id("tune"), params({{"mode", 1}, {"voice", 0}, {"hard_tune", 1}}), false},
      // Drive 0, mix 1 and trim 0 dB, for the same reason (the post stage after a reset is tested
      // with the device).
      {"voice", by_id("voice"), params({{"pitch", -12}, {"formant", 12}, {"mode", 1}, {"voice", 0}}), false},
      {"voice robot", by_id("voice"), params({{"robot", 1}, {"pitch", 5}}), false},
      // Slow speed: the ride and both levels are far from where a fresh rider starts; trim 0 dB.
      {"rider", by_id("rider"), params({{"range_db", 18}, {"speed_ms", 2000}, {"target_db", -40}}), false},
      // Slow releases, long tails and feedback in every rack unit on its own.
      {"ott", by_id("ott"), params({{"amount", 1}, {"release_ms", 2000}}), false},
      // The amp's sag envelope, coupling and DC blocker states and the cabinet's history.
      {"kavori high gain", by_id("kavori"), params({{"gain", 24}, {"tight", -1}}), false},
      {"pump", by_id("pump"), params({{"shape", 2}, {"smooth", 1}}), false},
      {"lumare", by_id("lumare"), params({{"strum_ms", 20}, {"latch", 1}}), false},
      {"pump sidechain", by_id("pump"), params({{"trigger", 1}, {"smooth", 1}}), true},
      {"gater", by_id("gater"), params({{"pattern", 7}, {"smooth", 1}}), false},
      {"shimmer", by_id("shimmer"), params({{"decay_s", 40}, {"shimmer", 1}, {"mix", 1}}), false},
      {"shifter", by_id("shifter"), params({{"shift_hz", 5}, {"feedback", 0.9}, {"mix", 1}}), false},
      {"autowah", by_id("autowah"), params({{"speed_ms", 1000}, {"sensitivity", 1}}), false},
      {"distortion", by_id("distortion"),
       params({{"type", 5}, {"quality", 2}, {"bands", 1}, {"dynamics", 1}, {"tone_hz", 2000}}), false},
  };
}

std::unique_ptr<dsp::Processor> ready(const Row& row) {
  auto p = row.make();
  p->prepare(512, 48000);
  p->set_params(row.params);
  return p;
}

// Four seconds of loud, different noise on each side that ends at full level: nothing has had
// time to settle when `reset` comes.
Stereo pre_roll() {
  Stereo s{ts::noise(192000, 81, 1.0), ts::noise(192000, 82, 0.8)};
  for (size_t i = 0; i < s.size(); ++i)
    if ((i / 9600) % 4 == 3) s.l[i] *= 0.01f;
  return s;
}

// What follows: quiet (below every threshold), one burst, then quiet again, so that a kept hold,
// envelope, release or memory shows in how the device opens, grabs and lets go.
Stereo probe() {
  const size_t n = 48000;
  Stereo s{ts::noise(n, 83, 0.003), ts::sine(440, 48000, n, 0.003)};
  for (size_t i = 12000; i < 18000; ++i) {
    s.l[i] *= 250.0f;
    s.r[i] *= 250.0f;
  }
  return s;
}

TEST(ResetContract, AfterADirtyingPreRollResetPlaysLikeAFreshDevice) {
  const Stereo dirty = pre_roll(), next = probe();
  const Stereo loud_key = testing_support::both(ts::noise(dirty.size(), 84, 1.0));
  for (const Row& row : rows()) {
    auto used = ready(row);
    auto fresh = ready(row);
    testing_support::run(*used, dirty, 512, row.keyed ? &loud_key : nullptr);
    used->reset();
    const Stereo a = testing_support::run(*used, next, 512, row.keyed ? &next : nullptr);
    const Stereo b = testing_support::run(*fresh, next, 512, row.keyed ? &next : nullptr);
    EXPECT_EQ(a.l, b.l) << row.name;
    EXPECT_EQ(a.r, b.r) << row.name;
  }
}

TEST(ResetContract, EveryBuiltInDeviceHasARow) {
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
