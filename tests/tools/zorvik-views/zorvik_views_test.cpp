// build/zorvik-views as the later view packages use it: a knob dragged through the fake host
// (one gesture of paced sends ending on the quantised value), the bound choice, lamp and the
// scripted clicks' order, a picture that is the same on every run, the ground around a view and
// the refusals of bad arguments.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/zorvik-views/views_run.h"

namespace {

using host_run::json;

using views_run::artefact;
using views_run::views;
using views_run::ViewsRun;

TEST(ZorvikViews, AKnobDraggedUp85PointsFrom20HzSendsOneGestureEndingOn632) {
  const std::string png = artefact("zorvik_views_knob.png");
  const ViewsRun r = views("knob:cutoff --set cutoff=20 --drag 50:50:0:-85 --png " + png);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["begins"], json::array({"cutoff"}));
  EXPECT_EQ(r.j["ends"], json::array({"cutoff"}));
  const json& sends = r.j["sends"];
  ASSERT_GE(sends.size(), 2u);
  EXPECT_EQ(sends.back()["value"], 632.0);
  double last = 0;
  for (const json& s : sends) {
    EXPECT_EQ(s["name"], "cutoff");
    EXPECT_EQ(s["gesture"], sends[0]["gesture"]);
    EXPECT_GT(s["value"].get<double>(), last);  // rising, one paced send at a time
    last = s["value"].get<double>();
  }
  EXPECT_EQ(sends[0]["gesture"].get<std::string>().rfind("ui-", 0), 0u);
  EXPECT_TRUE(r.j["commands"].empty());
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST(ZorvikViews, ChoicesAndLampsSendOneShotValuesInTheOrderClicked) {
  const ViewsRun seg = views("seg:slope --size 200x24 --click 10:12 --click 120:12");
  ASSERT_EQ(seg.rc, 0) << seg.err;
  ASSERT_EQ(seg.j["sends"].size(), 2u);
  EXPECT_EQ(seg.j["sends"][0]["value"], 0.0);
  EXPECT_EQ(seg.j["sends"][1]["value"], 2.0);
  EXPECT_TRUE(seg.j["sends"][0]["gesture"].is_null());
  EXPECT_EQ(seg.j["begins"].size(), 2u);
  EXPECT_EQ(seg.j["ends"].size(), 2u);

  const ViewsRun lamp = views("lamp:arp_on --size 80x20 --set arp_on=1 --click 40:10");
  ASSERT_EQ(lamp.rc, 0) << lamp.err;
  ASSERT_EQ(lamp.j["sends"].size(), 1u);
  EXPECT_EQ(lamp.j["sends"][0]["value"], 0.0);
}

TEST(ZorvikViews, TheMarkIsTheSamePictureOnEveryRunOverThePanelGround) {
  const std::string a = artefact("zorvik_views_mark.png");
  const host_run::Dir tmp;
  const std::string b = tmp / "b.png";
  for (const std::string& out : {a, b}) ASSERT_EQ(views("mark --size 64x64 --png " + out).rc, 0);
  const std::string pa = host_run::slurp(a), pb = host_run::slurp(b);
  EXPECT_FALSE(pa.empty());
  EXPECT_EQ(pa, pb);
}

TEST(ZorvikViews, TheVoiceCardsDrawAndTakeTheirClicks) {
  // Live with a key held on A4: the waves glow and name their notes; a right click on the third
  // oscillator's picture steps its wave back from the triangle to the narrow pulse.
  const ViewsRun osc = views("oscillators --size 330x300 --word 8=1 --word 9=69 --word 10=64 --click 60:240:right --png " +
                             artefact("zorvik_views_oscillators.png"));
  ASSERT_EQ(osc.rc, 0) << osc.err;
  ASSERT_EQ(osc.j["sends"].size(), 1u);
  EXPECT_EQ(osc.j["sends"][0]["name"], "osc3_wave");
  EXPECT_EQ(osc.j["sends"][0]["value"], 5.0);
  EXPECT_TRUE(osc.j["sends"][0]["gesture"].is_null());

  const ViewsRun mod = views("modulation --size 380x300 --word 11=0.8 --set mod2_src=3 --set mod2_dst=3 "
                             "--set mod2_amount=-0.4 --set lfo2_sync=6 --png " + artefact("zorvik_views_modulation.png"));
  ASSERT_EQ(mod.rc, 0) << mod.err;
  EXPECT_TRUE(mod.j["sends"].empty());
}

TEST(ZorvikViews, TheEnvelopeCardsDecayHandleMovesDecayAndSustainAsTwoGestures) {
  // The amp row of a 400 x 300 card: plot from x 18, 294 wide, level 1 at y 180 and 0 at 284.
  // Attack 0, decay 0.3 units and release 0.35 units make the curve one unit wide, so the decay's
  // handle sits at (18 + 0.3 x 294, 284 - 104 x 0.5) = (106.2, 232) with the sustain at a half.
  const ViewsRun r = views("envelopes --size 400x300 --set aenv_attack_ms=0 --set aenv_decay_ms=270 "
                           "--set aenv_release_ms=428.75 --set aenv_sustain=0.5 --word 2=0.7 --word 3=0.4 "
                           "--drag 106:232:30:-26 --png " + artefact("zorvik_views_envelopes.png"));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["begins"], json::array({"aenv_decay_ms", "aenv_sustain"}));
  EXPECT_EQ(r.j["ends"], json::array({"aenv_decay_ms", "aenv_sustain"}));
  std::map<std::string, std::set<std::string>> gestures;
  std::map<std::string, double> last;
  for (const json& s : r.j["sends"]) {
    gestures[s["name"]].insert(s["gesture"].get<std::string>());
    last[s["name"]] = s["value"].get<double>();
  }
  ASSERT_EQ(gestures["aenv_decay_ms"].size(), 1u);
  ASSERT_EQ(gestures["aenv_sustain"].size(), 1u);
  EXPECT_NE(*gestures["aenv_decay_ms"].begin(), *gestures["aenv_sustain"].begin());
  EXPECT_DOUBLE_EQ(last["aenv_decay_ms"], 650);  // (0.3 + 30 / 294)^3 x 10000 = 649.85 ms
  EXPECT_DOUBLE_EQ(last["aenv_sustain"], 0.75);
}

TEST(ZorvikViews, TheCompactFilterCardsSlopeButtonStepsFrom24To6Decibels) {
  // 400 wide: the fifth column (x 318 to 390 on the line y 252) is too narrow for the choice.
  const ViewsRun r = views("filter --size 400x300 --no-tap --click 354:252 --png " + artefact("zorvik_views_filter.png"));
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(r.j["sends"].size(), 1u);
  EXPECT_EQ(r.j["sends"][0]["name"], "slope");
  EXPECT_EQ(r.j["sends"][0]["value"], 0.0);
  EXPECT_TRUE(r.j["sends"][0]["gesture"].is_null());
}

TEST(ZorvikViews, TheFullFilterCardsGraphDragsTheCutoffAcrossThreeDecades) {
  // The graph spans x 10 to 460: half its width from 20 Hz is 20 x 1000^0.5 = 632 Hz. Live, the
  // engine's cutoff and resonance shape the curve and the envelope lights it.
  const ViewsRun r = views("filter-full --size 470x386 --set cutoff=20 --word 3=0.8 --word 4=2500 --word 17=0.55 "
                           "--drag 100:150:225:0 --png " + artefact("zorvik_views_filter_full.png"));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["begins"], json::array({"cutoff", "resonance"}));
  EXPECT_EQ(r.j["ends"], json::array({"cutoff", "resonance"}));
  const json& sends = r.j["sends"];
  ASSERT_GE(sends.size(), 2u);
  for (const json& s : sends) EXPECT_EQ(s["name"], "cutoff");  // the resonance did not move
  EXPECT_EQ(sends.back()["value"], 632.0);
}

TEST(ZorvikViews, TheFullViewDrawsEveryCardAndItsOwnCardsTakeTheirInput) {
  // 1240 x 690, live with a key held: the OUTPUT card's ECHO knob sits at (1135, 152), dim with
  // the tape off, and still drags; the SUB fader's row is centred at y 206.7 in the MIXER card
  // (x 484 to 614), where a double click sends its default.
  const ViewsRun r = views("full --size 1240x690 --word 2=0.7 --word 3=0.4 --word 8=1 --word 9=60 --word 10=67 "
                           "--set delay_on=0 --set mix_sub=0.5 --drag 1135:152:0:-34 --click 549:207:double --png " +
                           artefact("zorvik_views_full.png"));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.j["begins"], json::array({"delay_mix", "mix_sub"}));
  EXPECT_EQ(r.j["ends"], json::array({"delay_mix", "mix_sub"}));
  const json& sends = r.j["sends"];
  ASSERT_GE(sends.size(), 2u);
  EXPECT_EQ(sends[sends.size() - 2]["name"], "delay_mix");
  EXPECT_EQ(sends[sends.size() - 2]["value"], 0.42);  // 0.22 + 34 / 170
  EXPECT_EQ(sends.back()["name"], "mix_sub");
  EXPECT_EQ(sends.back()["value"], 0.0);
  EXPECT_TRUE(sends.back()["gesture"].is_null());
}

TEST(ZorvikViews, BadArgumentsAreRefusedWithTheirReason) {
  struct Case {
    std::string args, says;
  };
  for (const Case& c : {Case{"knob:nope", "Zorvik has no parameter 'nope'"}, Case{"dial:cutoff", "no view 'dial'"},
                        Case{"seg:cutoff", "'cutoff' is not a choice"}, Case{"keyboard:36", "two MIDI notes"},
                        Case{"knob:cutoff --set cutof=3", "no parameter 'cutof'"},
                        Case{"knob:cutoff --ui nope=1", "no panel state field 'nope'"},
                        Case{"knob:cutoff --word 48=1", "bad --word index"},
                        Case{"knob:cutoff --drag 1:2:3", "bad --drag"}, Case{"knob:cutoff --size 0x10", "bad width"}}) {
    const ViewsRun r = views(c.args);
    EXPECT_EQ(r.rc, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

// The pattern card: REC armed by its click, three keys counted by the tap on later frames write
// steps 1-3 relative to the first; the length cell, a flag lamp and a step's double click on the
// Sequencer tab; the octave row of the Arp tab.
TEST(ZorvikViews, ThePatternCardRecordsStepsAndTakesItsClicks) {
  const ViewsRun rec = views("pattern-seq --size 600x300 --set seq_length=1 --click 418:14 --word 6=1@5 --word 7=60@5 "
                             "--word 6=2@8 --word 7=64@8 --word 6=3@11 --word 7=67@11 --word 16=1 --word 5=1 "
                             "--set seq_on=1 --frames 14 --png " + artefact("zorvik_views_pattern_seq.png"));
  ASSERT_EQ(rec.rc, 0) << rec.err;
  json want = json::array();
  for (int n = 1; n <= 3; ++n)
    for (const auto& [name, value] : {std::pair{std::string("seq_length"), double(n)},
                                      {"seq_s" + std::to_string(n) + "_note", double(std::array{0, 4, 7}[size_t(n - 1)])},
                                      {"seq_s" + std::to_string(n) + "_on", 1.0}})
      want.push_back({{"gesture", nullptr}, {"name", name}, {"value", value}});
  EXPECT_EQ(rec.j["sends"], want);

  const ViewsRun edit = views("pattern-seq --size 600x300 --set seq_s5_note=7 --click 282:282 --click 427:251 "
                              "--click 173:140:double");
  ASSERT_EQ(edit.rc, 0) << edit.err;
  ASSERT_EQ(edit.j["sends"].size(), 3u);
  EXPECT_EQ(edit.j["sends"][0]["name"], "seq_length");
  EXPECT_EQ(edit.j["sends"][0]["value"], 8.0);
  EXPECT_EQ(edit.j["sends"][1]["name"], "seq_s12_accent");
  EXPECT_EQ(edit.j["sends"][1]["value"], 1.0);
  EXPECT_EQ(edit.j["sends"][2]["name"], "seq_s5_note");
  EXPECT_EQ(edit.j["sends"][2]["value"], 0.0);

  const ViewsRun arp = views("pattern --size 492x296 --set arp_on=1 --set arp_octaves=3 --word 8=1 --word 9=64 "
                             "--word 16=1 --word 5=2 --click 125:101 --png " + artefact("zorvik_views_pattern.png"));
  ASSERT_EQ(arp.rc, 0) << arp.err;
  ASSERT_EQ(arp.j["sends"].size(), 1u);
  EXPECT_EQ(arp.j["sends"][0]["name"], "arp_octaves");
  EXPECT_EQ(arp.j["sends"][0]["value"], 1.0);
}

}  // namespace

namespace {

TEST(ZorvikViews, TheCompactPanelCyclesOscillatorThreesWaveFromItsMiniCard) {
  // 800 x 380: the body is 780 x 318, so the filter sits beside the strips; oscillator 3's mini
  // card spans x 677.6 to 784 and y 58 to 185.5.
  const ViewsRun r = views("panel --size 800x380 --set osc3_wave=5 --click 731:122 --png " +
                           artefact("zorvik_views_panel_compact.png"));
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(r.j["sends"].size(), 1u) << r.j.dump();
  EXPECT_EQ(r.j["sends"][0]["name"], "osc3_wave");
  EXPECT_EQ(r.j["sends"][0]["value"], 0.0);
}

}  // namespace
