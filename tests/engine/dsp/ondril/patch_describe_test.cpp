// The Ondril patch description: the summary lines in their order and only for what sounds or is
// used, the modulation records, the free-slot count and the key order of the written object.
#include "engine/dsp/ondril/patch_describe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/ondril/mod.h"
#include "engine/json/writer.h"
#include "tests/support/ondril_slots.h"

namespace {

namespace od = dsp::ondril;
using dsp::ParamMap;
using nlohmann::json;

using test_support::ondril_slot;

// Splits the summary at its line feeds. The loop pushes the text before each one, and the
// remainder is pushed after it, so "a\nb" gives two entries. A summary ending in a line feed would
// give an extra empty entry and fail the whole-vector comparisons below. A missing "summary" key
// makes at() throw, which fails the test.
std::vector<std::string> lines(const json& d) {
  std::vector<std::string> out;
  const std::string s = d.at("summary").get<std::string>();
  size_t at = 0;
  for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', at)) {
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  // Pushed unconditionally: the last line has no line feed to find, and an empty summary still
  // gives one empty entry.
  out.push_back(s.substr(at));
  return out;
}

// The summary line that begins with `head`, or "" when there is none.
std::string line_of(const json& d, std::string_view head) {
  // The first match wins, so a head needs enough of the line to be unique, such as "osc1:" with
  // its colon. The empty result is also how tests check that a line is absent.
  for (const std::string& l : lines(d))
    if (l.starts_with(head)) return l;
  return "";
}

TEST(OndrilDescribe, InitPatch) {
  const json d = od::patch::describe({}, std::nullopt);
  // Comparing the whole vector also proves what is left out: an unused filter, envelope, LFO or
  // macro line would make it longer.
  EXPECT_EQ(lines(d), (std::vector<std::string>{"poly 12 voices, level -6 dB",
                                                "osc1: Basic Shapes pos 0, level 0.7 -> filter1",
                                                "env1 (amp): A 2 ms D 300 ms S 1 R 120 ms, velocity->level 0.6",
                                                "fx: none"}));
  EXPECT_EQ(d.at("mods"), json::array());
  EXPECT_EQ(d.at("free_mod_slots"), 32);
  EXPECT_TRUE(d.at("preset").is_null());
  // The leading :: is needed because the using declaration above makes plain json mean the
  // nlohmann type here, while write lives in the global json namespace. Key order is checked on
  // the written text, since comparing two json objects ignores it.
  const std::string text = ::json::write(d);
  EXPECT_TRUE(text.starts_with(R"({"free_mod_slots":32,"mods":[],"preset":null,"summary":"poly 12 voices)")) << text;
  EXPECT_EQ(d.at("summary").get<std::string>().back(), 'e');  // "fx: none", no line feed at the end
}

TEST(OndrilDescribe, MonoPluckExample) {
  ParamMap map = {{"mode", 1},           {"glide_ms", 40},       {"glide_legato", 1},    {"level_db", -2.2},
                  {"osc1_phase_rand", 0}, {"osc1_level", 0.9},    {"filter1_on", 1},      {"filter1_cutoff", 300},
                  {"filter1_drive", 0.15}, {"env1_decay_ms", 400}, {"env1_sustain", 0.9},  {"env1_release_ms", 140},
                  {"env2_attack_ms", 0},  {"env2_decay_ms", 30},  {"env2_sustain", 0}};
  // This slot is what adds the mods line. The summary shows the amount in the target's unit, where
  // a full amount on pitch is 48 semitones: 0.08 * 48 = +3.84 st. The record keeps the plain 0.08.
  ondril_slot(map, 1, "env2", "pitch", 0.08);
  const json d = od::patch::describe(map, std::nullopt);
  EXPECT_EQ(lines(d), (std::vector<std::string>{"mono, glide 40 ms (legato only), level -2.2 dB",
                                                "osc1: Basic Shapes pos 0, level 0.9, fixed phase -> filter1",
                                                "filter1: lp12 300 Hz res 0.1 drive 0.15",
                                                "env1 (amp): A 2 ms D 400 ms S 0.9 R 140 ms, velocity->level 0.6",
                                                "env2: A 0 ms D 30 ms S 0 R 200 ms", "mods: env2 -> pitch +3.84 st",
                                                "fx: none"}));
  // A slot without a via has no "via" key at all, rather than a null or empty one.
  EXPECT_EQ(d.at("mods"), json::parse(R"([{"amount":0.08,"from":"env2","slot":1,"to":"pitch"}])"));
  EXPECT_EQ(d.at("free_mod_slots"), 31);
  // The text is compared as well as the value, which pins the key order and the short spelling
  // 0.08.
  EXPECT_EQ(::json::write(d.at("mods")), R"([{"amount":0.08,"from":"env2","slot":1,"to":"pitch"}])");
}

TEST(OndrilDescribe, EdgeCases) {
  // A preset name opens the first line.
  EXPECT_EQ(line_of(od::patch::describe({}, "Glass Keys"), "\""), "\"Glass Keys\": poly 12 voices, level -6 dB");
  EXPECT_EQ(od::patch::describe({}, "Glass Keys").at("preset"), "Glass Keys");

  // Each case pins a single line of the description and leaves the others unchecked, so a map
  // needs just the parameters that shape that line.
  struct Case {
    ParamMap map;
    const char* head;  // the line looked at
    const char* line;
  };
  const Case cases[] = {
      {{{"osc1_octave", -1}, {"osc1_fine", 7.5}}, "osc1:", "osc1: Basic Shapes pos 0, -1 oct, +7.5 ct, level 0.7 -> filter1"},
      {{{"osc1_semi", -3}}, "osc1:", "osc1: Basic Shapes pos 0, -3 st, level 0.7 -> filter1"},
      {{{"filter1_on", 1}, {"filter1_type", 8}}, "filter1:", "filter1: comb 20 kHz res 0.1 morph 0"},
      {{{"filter1_on", 1}, {"filter1_type", 9}, {"filter1_cutoff", 1000}}, "filter1:", "filter1: formant 1 kHz res 0.1 morph 0"},
      {{{"filter1_on", 1}, {"filter1_type", 6}}, "filter1:", "filter1: peak 20 kHz res 0.1"},
      {{{"filter2_on", 1}, {"filter2_keytrack", -0.5}, {"filter2_mix", 0.25}, {"filter2_morph", 0.3}},
       "filter2:", "filter2: lp12 20 kHz res 0.1 keytrack -0.5 morph 0.3 mix 0.25"},
      {{{"mode", 2}, {"glide_ms", 1500}, {"pitch", -12}}, "legato", "legato, glide 1.5 s, level -6 dB, pitch -12 st"},
      {{{"voices", 7.9}}, "poly", "poly 7 voices, level -6 dB"},
  };
  // The cases show that the octave, semitone and fine parts appear when they are set. Morph is
  // printed at 0 for comb and formant but not for peak. A glide of 1500 ms is written as 1.5 s,
  // and 7.9 voices are cut to 7 rather than rounded to 8.
  for (const Case& c : cases) EXPECT_EQ(line_of(od::patch::describe(c.map, std::nullopt), c.head), c.line) << c.line;

  // An LFO used only as a via still has its line; a step LFO shows its steps.
  ParamMap map = {{"lfo1_shape", 7}, {"lfo1_steps", 4}, {"lfo1_s1", 1}, {"lfo1_s2", -0.5}, {"lfo1_s3", 0.25},
                  {"lfo1_s4", 0.12345}, {"lfo1_s5", 1}};
  // With lfo1_steps at 4 the list ends after the fourth value, so lfo1_s5 is set but must not
  // show, and 0.12345 is shortened to 0.123.
  ondril_slot(map, 1, "velocity", "osc1_level", 0.5, "lfo1");
  json d = od::patch::describe(map, std::nullopt);
  EXPECT_EQ(line_of(d, "lfo1:"), "lfo1: steps 2 Hz [1 -0.5 0.25 0.123]");
  EXPECT_EQ(line_of(d, "lfo2:"), "");
  EXPECT_EQ(line_of(d, "mods:"), "mods: velocity -> osc1_level +0.5 via lfo1");

  // A macro used only as a via: its item ends in empty brackets.
  map = {{"macro2", 0.0004}};
  // The macro's value 0.0004 prints as 0, yet the line still appears because the slot uses the
  // macro. The brackets name what a macro drives as a source, and here it drives nothing that way.
  ondril_slot(map, 1, "lfo2", "filter1_cutoff", 0.25, "macro2");
  d = od::patch::describe(map, std::nullopt);
  EXPECT_EQ(line_of(d, "macros:"), "macros: macro2 = 0 ()");
  // Nothing in the map sets lfo2, so being the source of a slot is enough to give it a line,
  // filled with its default values.
  EXPECT_EQ(line_of(d, "lfo2:"), "lfo2: sine 2 Hz");

  // Rack order follows the position rows, ties by rack index.
  map = {{"fx_dist_on", 1}, {"fx_reverb_on", 1}, {"fx_reverb_pos", 1}};
  EXPECT_EQ(line_of(od::patch::describe(map, std::nullopt), "fx:"), "fx: dist soft 12 dB mix 1 > reverb size 0.6 mix 0.2");
  map = {{"fx_dist_on", 1}, {"fx_reverb_on", 1}, {"fx_dist_pos", 10}};
  // Position 10 moves dist behind reverb, whose position is left at its default.
  EXPECT_EQ(line_of(od::patch::describe(map, std::nullopt), "fx:"), "fx: reverb size 0.6 mix 0.2 > dist soft 12 dB mix 1");

  // Units whose line depends on a mode or a switch.
  const Case units[] = {
      {{{"fx_comp_on", 1}}, "fx:", "fx: comp -18 dB 3:1"},
      {{{"fx_comp_on", 1}, {"fx_comp_mode", 1}}, "fx:", "fx: multiband comp amount 0.5 mix 1"},
      {{{"fx_delay_on", 1}}, "fx:", "fx: delay 350 ms fb 0.35 mix 0.25"},
      {{{"fx_delay_on", 1}, {"fx_delay_sync", 3}, {"fx_delay_time_ms", 1200}}, "fx:", "fx: delay 1/1 fb 0.35 mix 0.25"},
      {{{"fx_delay_on", 1}, {"fx_delay_time_ms", 1200}, {"fx_delay_ping_pong", 1}}, "fx:",
       "fx: delay 1.2 s fb 0.35 ping-pong mix 0.25"},
      {{{"fx_shifter_on", 1}, {"fx_shifter_mode", 1}, {"fx_shifter_hz", -1500}}, "fx:", "fx: shifter ring -1500 Hz mix 0.5"},
      {{{"fx_dist_on", 0.5}}, "fx:", "fx: none"},
  };
  // A synced delay prints its note value and drops the 1200 ms that is also set, while the same
  // time unsynced reads 1.2 s. A switch stored as 0.5 counts as off, so that case has no unit to
  // list.
  for (const Case& c : units) EXPECT_EQ(line_of(od::patch::describe(c.map, std::nullopt), c.head), c.line) << c.line;

  // A tiny amount is still a slot; its record reads 0.
  map = {};
  ondril_slot(map, 5, "modwheel", "fine", 0.0004);
  d = od::patch::describe(map, std::nullopt);
  EXPECT_EQ(d.at("mods"), json::parse(R"([{"amount":0,"from":"modwheel","slot":5,"to":"fine"}])"));
  // The summary scales the unrounded 0.0004. Scaling the record's rounded 0 would have printed no
  // offset here.
  EXPECT_EQ(line_of(d, "mods:"), "mods: modwheel -> fine +0.08 ct");
  EXPECT_EQ(d.at("free_mod_slots"), 31);
}

TEST(OndrilDescribe, StoredViaPastTheSourcesIsTheLastSource) {
  ParamMap map;
  ondril_slot(map, 2, "lfo1", "filter1_cutoff", -0.25);
  map["mod2_via"] = 30;  // hand-edited: the engine plays it as the last source
  const json d = od::patch::describe(map, std::nullopt);
  EXPECT_EQ(d.at("mods"),
            json::parse(R"([{"amount":-0.25,"from":"lfo1","slot":2,"to":"filter1_cutoff","via":"note_slide"}])"));
  // A full cutoff amount is just under 10 octaves, so a quarter of it reads -2.49 oct, in step
  // with the +4.98 oct for 0.5 in the full patch below.
  EXPECT_EQ(line_of(d, "mods:"), "mods: lfo1 -> filter1_cutoff -2.49 oct via note_slide");
}

// Every part switched on and used: each line in its place, once.
TEST(OndrilDescribe, FullPatch) {
  ParamMap map = {
      {"osc1_unison", 7}, {"osc1_detune", 0.25}, {"osc1_blend", 0.5}, {"osc1_width", 1.2}, {"osc1_warp", 6},
      {"osc1_warp_amt", 0.3}, {"osc1_warp_src", 2}, {"osc1_pan", -0.2}, {"osc2_on", 1}, {"osc2_warp", 4},
      {"osc2_warp_amt", 0.5}, {"osc2_route", 3}, {"osc3_on", 1}, {"osc3_table", 1}, {"osc3_pos", 0.5},
      {"sub_on", 1}, {"noise_on", 1}, {"noise_color", -0.4}, {"filter1_on", 1}, {"filter2_on", 1},
      {"routing", 1}, {"lfo3_sync", 7}, {"lfo3_retrig", 0}, {"lfo3_poly", 1}, {"lfo3_fade_ms", 250},
      {"macro1", 0.5}, {"macro4", 150.4}};
  // The switches come from the engine's own unit list, so a unit added there is turned on here too
  // and needs its place in the expected fx line.
  for (std::string_view u : od::FX_UNITS) map["fx_" + std::string(u) + "_on"] = 1;
  map["fx_delay_sync"] = 10;
  map["fx_delay_ping_pong"] = 1;
  map["fx_comp_mode"] = 1;
  ondril_slot(map, 1, "env3", "filter1_cutoff", 0.5);
  ondril_slot(map, 2, "lfo3", "pitch", -0.1, "macro1");
  ondril_slot(map, 3, "macro4", "fx_dist_drive_db", 0.5);
  // Slots 4 to 32 are 29 more, which with the three above fill all 32. The amount grows with the
  // slot number, so the last one, 32 * 0.01 = 0.32, identifies the end of the mods line.
  for (int n = 4; n <= 32; ++n) ondril_slot(map, n, "random", "osc2_pos", 0.01 * n);
  const json d = od::patch::describe(map, "Everything");
  const std::vector<std::string> l = lines(d);
  // This has to be an ASSERT: the checks below index up to l[14], which would read past the end of
  // a shorter vector.
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[0], "\"Everything\": poly 12 voices, level -6 dB");
  // The warp source counts from 0, so the stored 2 is printed as osc3.
  EXPECT_EQ(l[1], "osc1: Basic Shapes pos 0, unison 7 detune 0.25 blend 0.5 width 1.2, warp fm 0.3 from osc3, level 0.7, "
                  "pan -0.2 -> filter1");
  EXPECT_EQ(l[2], "osc2: Basic Shapes pos 0, warp pwm 0.5, level 0.7 -> direct");
  // The table's name is left open; the text around it is what this pins.
  EXPECT_TRUE(l[3].starts_with("osc3: ") && l[3].ends_with(" pos 0.5, level 0.7 -> filter1")) << l[3];
  EXPECT_EQ(l[4], "sub: sine -1 oct, level 0.6 -> direct");
  EXPECT_EQ(l[5], "noise: white level 0.3 color -0.4 -> filter1");
  EXPECT_EQ(l[6], "filter1: lp12 20 kHz res 0.1");
  EXPECT_EQ(l[7], "filter2: lp12 20 kHz res 0.1");
  EXPECT_EQ(l[8], "filters: parallel, balance 0.5");
  EXPECT_EQ(l[9], "env1 (amp): A 2 ms D 300 ms S 1 R 120 ms, velocity->level 0.6");
  EXPECT_EQ(l[10], "env3: A 2 ms D 400 ms S 0 R 200 ms");
  // env2 is neither set nor used by a slot, so env3 follows env1 directly.
  EXPECT_EQ(l[11], "lfo3: sine 1/4 free per-voice fade-in 250 ms");
  // The sync value replaces the rate in Hz, retrig 0 reads as "free" and poly 1 as "per-voice".
  // The head of the mods line below stops before the drive amount, leaving that number unpinned.
  EXPECT_TRUE(l[12].starts_with("mods: env3 -> filter1_cutoff +4.98 oct; lfo3 -> pitch -4.8 st via macro1; "
                                "macro4 -> fx_dist_drive_db +")) << l[12];
  EXPECT_TRUE(l[12].ends_with("; random -> osc2_pos +0.32")) << l[12];
  // macro1 serves as a via alone, so its brackets are empty, while macro4 is the source of the
  // drive slot. Its 150.4 is shortened to 150.
  EXPECT_EQ(l[13], "macros: macro1 = 0.5 (), macro4 = 150 (drive)");
  EXPECT_EQ(l[14],
            "fx: dist soft 12 dB mix 1 > filter lp 2 kHz res 0.2 > chorus 0.6 Hz depth 3 ms mix 0.4 > phaser 0.4 Hz mix 0.5"
            " > flanger 0.25 Hz fb 0.5 mix 0.5 > eq low 0 dB @ 120 Hz, mid 0 dB @ 1 kHz, high 0 dB @ 7 kHz"
            " > multiband comp amount 0.5 mix 1 > delay 1/8 fb 0.35 ping-pong mix 0.25 > reverb size 0.6 mix 0.2"
            " > shimmer decay 6 amount 0.4 mix 0.3 > dimension 0.6 mix 0.6 > shifter shift 20 Hz mix 0.5"
            " > resonator fifths 0 st mix 0.4 > gate 1/16 gallop depth 1 > tape stop 0 > wah bp 350 Hz mix 1"
            " > pump 1/4 sidechain depth 0.8");
  EXPECT_EQ(d.at("free_mod_slots"), 0);
  EXPECT_EQ(d.at("mods").size(), 32u);
}

}  // namespace
