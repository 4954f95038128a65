// The Zorvik patch description: the whole object of the default patch, and the line rules a
// reader depends on (unit switches, thresholds, the sections that appear only when on).
#include "engine/dsp/zorvik/patch/describe.h"

#include <gtest/gtest.h>

#include "engine/dsp/zorvik/params.h"

namespace {

using namespace dsp::zorvik;
using nlohmann::json;
using patch::describe;

// Describes the default patch with a few rows replaced and no preset name. The names are not
// checked: a misspelled one adds a stray entry and leaves the intended row at its default.
json with(std::initializer_list<std::pair<const char*, double>> edits) {
  dsp::ParamMap m = defaults();
  for (const auto& [k, v] : edits) m[k] = v;
  return describe(m, std::nullopt);
}

TEST(ZorvikDescribe, TheDefaultPatch) {
  // The whole object is compared, so an extra or missing key fails too. Mixer and output are
  // present as empty arrays, while arp and seq are absent. The pitch route shows scaling: the
  // stored amount 0.02 is printed as 0.48 semitones, so a full amount is 24.
  const json want = json::parse(R"({
    "instrument": "Zorvik", "preset": null,
    "voicing": "mono, last note priority, envelopes retrigger", "glide": "off",
    "oscillators": ["osc1 saw 8', level 0.80", "osc2 saw 8' +6 ct, level 0.80", "osc3 triangle 8' -5 ct, level 0.00"],
    "mixer": [],
    "filter": "ladder 24 dB, cutoff 1.20 kHz, resonance 0.15, drive 0.15, keytrack third, envelope +0.40",
    "filter_env": "A 1 ms D 320 ms S 0.25 R 220 ms, velocity 0.30",
    "amp_env": "A 1 ms D 300 ms S 1.00 R 110 ms, velocity 0.30",
    "mods": ["lfo1 -> pitch +0.48 st x mod wheel"], "lfos": ["lfo1 triangle 5.50 Hz"],
    "output": [], "level_db": -6, "age": 0.2, "changed": {}})");
  EXPECT_EQ(describe(defaults(), std::nullopt), want) << describe(defaults(), std::nullopt).dump(1);
  EXPECT_EQ(describe({}, std::nullopt), want);  // absent rows read as their defaults
  EXPECT_EQ(describe(defaults(), "Acid Wire")["preset"], "Acid Wire");
  // Keys sorted, as every object the system writes.
  EXPECT_EQ(describe(defaults(), std::nullopt).begin().key(), "age");
}

// Each case changes a few rows and checks one line. With `at` left at -1 the value under the key
// is itself the text; otherwise it is an array and `at` picks the element.
TEST(ZorvikDescribe, LineRules) {
  struct Case {
    std::initializer_list<std::pair<const char*, double>> edits;
    const char* key;
    json want;  // a text, or the text an array element must equal (index in `at`)
    int at = -1;
  };
  // The end of the filter line is shared by the cases that vary only cutoff or resonance, so
  // changing one of those four defaults is a single edit here.
  const std::string filter_tail = ", drive 0.15, keytrack third, envelope +0.40";
  // Units switch at 1000 on the unrounded value: 999.6 ms stays in milliseconds though it prints
  // as "1000 ms", and 1500 becomes "1.50 s". Resonance is marked self-oscillating at 0.89 but not
  // at 0.88. Route amounts scale by destination: -0.5 to cutoff prints -2.50 octaves (5 at full
  // amount), while pwm prints the stored 0.25. Shape is shown for a square and dropped for a saw.
  // With delay_sync 0 the time comes from delay_ms, and an LFO shape outside the names prints "?".
  const Case cases[] = {
      {{{"cutoff", 999}}, "filter", "ladder 24 dB, cutoff 999 Hz, resonance 0.15" + filter_tail},
      {{{"cutoff", 1000}}, "filter", "ladder 24 dB, cutoff 1.00 kHz, resonance 0.15" + filter_tail},
      {{{"resonance", 0.89}}, "filter", "ladder 24 dB, cutoff 1.20 kHz, resonance 0.89 (self-oscillating)" + filter_tail},
      {{{"resonance", 0.88}}, "filter", "ladder 24 dB, cutoff 1.20 kHz, resonance 0.88" + filter_tail},
      {{{"bass_comp", 1}, {"slope", 1}, {"keytrack", 2}, {"env_amount", -1.25}}, "filter",
       "ladder 12 dB, cutoff 1.20 kHz, resonance 0.15, drive 0.15, keytrack two_thirds, envelope -1.25, bass kept"},
      {{{"fenv_attack_ms", 1500}}, "filter_env", "A 1.50 s D 320 ms S 0.25 R 220 ms, velocity 0.30"},
      {{{"aenv_attack_ms", 999.6}, {"aenv_loop", 1}, {"aenv_velocity", 0}}, "amp_env",
       "A 1000 ms D 300 ms S 1.00 R 110 ms, looping"},
      {{{"osc1_wave", 3}, {"osc1_shape", 0.3}}, "oscillators", "osc1 square 8' shape 0.30, level 0.80", 0},
      {{{"osc1_wave", 2}, {"osc1_octave", 0}, {"osc1_shape", 0.3}}, "oscillators", "osc1 saw 32', level 0.80", 0},
      {{{"osc2_semi", 7}, {"osc2_fine", -3}, {"osc2_sync", 1}}, "oscillators",
       "osc2 saw 8' +7 st -3 ct, hard-synced to osc1, level 0.80", 1},
      {{{"osc3_lfo", 1}, {"osc3_keytrack", 0}, {"osc3_semi", -12}, {"mix_osc3", 0.5}}, "oscillators",
       "osc3 triangle 8' -12 st -5 ct, low range (modulator), keyboard off, level 0.50", 2},
      {{{"voicing", 1}}, "voicing", "duo (two notes: low on osc1/osc3/sub, high on osc2)"},
      {{{"priority", 2}, {"env_trigger", 1}}, "voicing", "mono, high note priority, envelopes legato"},
      {{{"glide_ms", 40}, {"glide_mode", 1}}, "glide", "40 ms exponential, legato"},
      {{{"mix_sub", 0.5}, {"sub_wave", 1}}, "mixer", "sub -1 oct sine 0.50", 0},
      {{{"mix_noise", 0.1}, {"noise_type", 1}}, "mixer", "pink noise 0.10", 0},
      {{{"mix_sub", 0.5}, {"sub_octave", 1}, {"feedback", 0.3}}, "mixer", "feedback (overdrive loop) 0.30", 1},
      {{{"delay_on", 1}}, "output", "tape delay 1/8 feedback 0.35 mix 0.22", 0},
      {{{"delay_on", 1}, {"delay_sync", 0}, {"delay_ms", 1250}}, "output", "tape delay 1.25 s feedback 0.35 mix 0.22", 0},
      {{{"out_drive", 0.25}, {"spring_on", 1}}, "output", "spring decay 0.50 mix 0.20", 1},
      {{{"mod2_src", 7}, {"mod2_dst", 3}, {"mod2_amount", -0.5}}, "mods", "velocity -> cutoff -2.50 oct", 1},
      {{{"mod1_dst", 2}, {"mod1_wheel", 0}}, "mods", "lfo1 -> osc2_pitch +0.48 st", 0},
      {{{"mod1_dst", 6}, {"mod1_amount", 0.25}}, "mods", "lfo1 -> pwm +0.25 x mod wheel", 0},
      {{{"lfo1_sync", 9}, {"lfo1_retrig", 1}, {"lfo1_shape", 4}}, "lfos", "lfo1 sine 1/8, restarts per note", 0},
      {{{"mod1_src", 2}, {"lfo2_shape", 12}}, "lfos", "lfo2 ? 0.40 Hz", 0},
      {{{"arp_on", 1}}, "arp", "up 1 oct, 1/16 gate 0.50"},
      {{{"arp_on", 1}, {"arp_mode", 2}, {"arp_octaves", 3}, {"arp_swing", 0.2}, {"arp_latch", 1}}, "arp",
       "up_down 3 oct, 1/16 gate 0.50 swing 0.20, latched"},
      {{{"seq_on", 1}, {"seq_length", 4}}, "seq", "4 steps of 1/16, gate 0.50: 0 0 0 0"},
      {{{"seq_on", 1}, {"seq_length", 3}, {"seq_s2_on", 0}, {"seq_s3_note", 7}, {"seq_s3_accent", 1}}, "seq",
       "3 steps of 1/16, gate 0.50: 0 r 7!"},
  };
  for (const Case& c : cases) {
    const json d = with(c.edits);
    // The object is const, so indexing cannot create a missing key; a case must therefore name a
    // key that its edits make appear, such as "arp" only with arp_on set. An element past the end
    // of an array throws and fails the test.
    const json& got = c.at < 0 ? d[c.key] : d[c.key].at(size_t(c.at));
    EXPECT_EQ(got, c.want) << c.key << ": " << d[c.key].dump();
  }
}

TEST(ZorvikDescribe, SectionsAndChangedRows) {
  // A row with amount 0 is no route and marks no LFO; LFO 2 behind a row with destination none
  // gives no LFO line.
  json d = with({{"mod1_amount", 0}, {"mod2_src", 2}, {"mod2_amount", 0.5}});
  EXPECT_EQ(d["mods"], json::array());
  EXPECT_EQ(d["lfos"], json::array());
  d = with({{"mod1_src", 2}, {"mod1_dst", 0}, {"mod2_src", 1}, {"mod2_dst", 4}, {"mod2_amount", -0.1}});
  // The unused first row leaves no gap: the route from row 2 becomes element 0. The negative sign
  // is kept, and resonance takes the amount unscaled.
  EXPECT_EQ(d["mods"], json::array({"lfo1 -> resonance -0.10"}));
  EXPECT_EQ(d["lfos"], json::array({"lfo1 triangle 5.50 Hz"}));
  d = with({{"mod3_src", 2}, {"mod3_dst", 1}, {"mod3_amount", 1}});
  // Row 1 still holds the default lfo1 route, so both LFOs are in use, one through row 1 and one
  // through row 3, with the empty row 2 skipped.
  EXPECT_EQ(d["lfos"], json::array({"lfo1 triangle 5.50 Hz", "lfo2 triangle 0.40 Hz"}));
  EXPECT_EQ(d["mods"].size(), 2u);

  // Sections off: no "arp", no "seq"; exactly one half is off.
  d = with({{"arp_on", 0.5}, {"seq_on", 0.5}, {"delay_on", 0.5}});
  EXPECT_FALSE(d.contains("arp"));
  EXPECT_FALSE(d.contains("seq"));
  EXPECT_EQ(d["output"], json::array());

  // "changed": every row off its default, by name; level and age as numbers.
  d = with({{"cutoff", 800}, {"age", 0.5}, {"level_db", -8.9}, {"mod1_wheel", 1}});
  EXPECT_EQ(d["changed"], (json{{"cutoff", 800}, {"age", 0.5}, {"level_db", -8.9}}));
  // Level and age are passed on as plain numbers without the two-decimal rounding of the text
  // lines.
  EXPECT_EQ(d["level_db"], -8.9);
  EXPECT_EQ(d["age"], 0.5);
}

}  // namespace
