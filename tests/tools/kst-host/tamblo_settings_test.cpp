// The drum machine's pad settings card through the built host, as a user drives it: the kick of
// a kit made in code, with some of its settings changed by command, draws the card with its EQ
// graph offscreen (mixed and raw, kept as artefacts); under Xvfb the play mode switch, the choke
// menu, a compressor knob and an EQ handle each change the pad's settings in the device state.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"
#include "tests/tools/kst-host/tamblo_kits.h"

namespace {

using namespace host_run;
using namespace tamblo_kits;
using Json = nlohmann::json;

// The library's state with the kick's settings `set` stored (and raw mode when asked), written to
// `name` in the library's folder; answers its path.
std::string edited_state(const Library& lib, const Json& set, const std::string& name, bool raw = false) {
  const std::string out = lib.d / name;
  std::string cmd = "command " + module() + " tamblo_pad_set '" +
                    Json{{"track", "plugin"}, {"pad", 36}, {"set", set}}.dump() + "' --state-in " + lib.state +
                    " --state-out " + out;
  if (raw) cmd += " --then tamblo_mix='{\"track\":\"plugin\",\"raw\":true}'";
  const HostRun r = kst_host("kst:tamblo", cmd, lib.env);
  EXPECT_EQ(r.rc, 0) << r.err;
  return out;
}

HostRun gui_with(const Library& lib, const std::string& state, const std::string& args, bool window) {
  return host_run::gui("kst:tamblo", "--state-in " + state + " " + args, {window, "1280x1024", lib.env});
}

// The kick's stored settings after a run that saved its state to `file`.
Json kick(const Library& lib, const std::string& file) {
  const Json st = lib.state_of(file);
  if (!st.is_object() || !st.contains("pads") || !st["pads"].contains("36")) return Json::object();
  return st["pads"]["36"];
}

TEST(TambloSettingsCard, DrawsTheCardAndItsEqGraphOffscreen) {
  Library lib;
  const Json set{{"eq_low_db", 6}, {"eq_mid1_db", -4}, {"eq_high_db", 3}, {"comp_ratio", 4}, {"gated", 1}, {"choke", 12}};
  const std::string mixed = edited_state(lib, set, "mixed.json");
  ASSERT_EQ(kick(lib, mixed)["choke"], 12.0);
  const std::string png = artefact("kst_host_tamblo_settings.png");
  fs::remove(png);
  HostRun r = gui_with(lib, mixed, "--offscreen --frames 40 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1100);
  // The card (449.6, 342.88)..(1092, 732): its rows at 350.88, 474.59 and 598.29; the EQ graph
  // at (459.6, 614.29)..(637.6, 722) with its 0 dB line at 668.
  EXPECT_EQ(p.at(1088, 400), 0x101215u) << "the card's fill inside its border";
  EXPECT_EQ(p.at(470, 630), 0x0D0E10u) << "the EQ graph's ground";
  EXPECT_GT(p.count(0xF2B544, 500, 640, 512, 656), 20u) << "the low shelf's handle at 100 Hz, +6 dB (y 652)";
  EXPECT_GT(warm(p, 660, 620, 860, 660), 200u) << "the compressor knobs";
  EXPECT_GT(warm(p, 872, 488, 940, 514), 300u) << "Gated selected";
  // The pads' lips along row 466, the accent at alpha 140 over the pad body: whole on the snare;
  // on the selected kick the selected outline, drawn after it, covers its lower half.
  EXPECT_EQ(p.at(170, 466), 0x8F6E32u) << "the snare's lip";
  EXPECT_EQ(p.at(60, 467), 0xF2DDB7u) << "the kick's selected outline";
  EXPECT_LT(warm(p, 804, 488, 870, 514), 100u) << "One-shot not selected";

  const std::string raw_state = edited_state(lib, set, "raw.json", true);
  ASSERT_EQ(lib.state_of(raw_state)["raw"], true);
  const std::string raw_png = artefact("kst_host_tamblo_settings_raw.png");
  fs::remove(raw_png);
  r = gui_with(lib, raw_state, "--offscreen --frames 40 --png " + raw_png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture q(raw_png);
  ASSERT_EQ(q.w, 1100);
  EXPECT_LT(warm(q, 459, 600, 1084, 726), 20u) << "row 3 greyed and veiled";
  EXPECT_GT(warm(q, 459, 356, 1084, 466), 200u) << "row 1 as it was";
  EXPECT_EQ(q.at(1088, 400), 0x101215u);
  EXPECT_GT(q.count(0x17191D, 640, 652, 900, 672), 1000u) << "the badge in the veil's middle (770.8, 662.1)";
  EXPECT_LT(p.count(0x17191D, 640, 652, 900, 672), 100u) << "no badge while mixed";

  // A flat EQ in raw mode: the curve on the 0 dB line in the raw grey #6E757F lies under row 3's
  // veil (#0F1215 at 72 %), which shows it as #2A2E33; mixed, the same line is the accent. The
  // 1.6-point line about the graph's centre (y 668.15) covers row 668 all but a twentieth.
  const Json flat{{"eq_low_db", 0}, {"eq_mid1_db", 0}, {"eq_mid2_db", 0}, {"eq_high_db", 0}};
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "mixed");
    const std::string flat_png = artefact(raw ? "kst_host_tamblo_settings_flat_raw.png" : "kst_host_tamblo_settings_flat.png");
    fs::remove(flat_png);
    r = gui_with(lib, edited_state(lib, flat, raw ? "flat_raw.json" : "flat.json", raw), "--offscreen --frames 40 --png " + flat_png,
                 false);
    ASSERT_EQ(r.rc, 0) << r.err;
    const Picture f(flat_png);
    ASSERT_EQ(f.w, 1100);
    EXPECT_EQ(f.count(raw ? 0x2A2E33u : 0xF2B544u, 545, 668, 578, 669, 12), 33u) << "the flat curve along row 668 between two handles";
  }
}

TEST(TambloSettingsCard, TheCardsControlsChangeThePadSettings) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Library lib;
  const std::string choke = edited_state(lib, Json{{"choke", 3}}, "choke.json");
  struct Case {
    const char* name;
    std::string state;
    std::string actions;
    Json want;  // the kick's settings afterwards
  };
  const Case cases[] = {
      {"mode", lib.state, "--click-id tb_mode:1", Json{{"gated", 1.0}}},
      {"choke", choke, "--click-id tb_choke --click-id 'menu:Group 12'", Json{{"choke", 12.0}}},
      // 20 points up from 0 dB: 18 × 20 / 47.855, and 40 points right from 400 Hz.
      {"eqh", lib.state, "--drag tb_eqh:36:1:40:-20", Json{{"eq_mid1_hz", 2149.0}, {"eq_mid1_db", 7.5}}},
      // The ratio knob 38 points up: a fifth of its travel from 1:1.
      {"ratio", lib.state, "--drag tb_knob:36:31:0:-38", Json{{"comp_ratio", 4.8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = lib.d / (std::string(c.name) + "-out.json");
    const HostRun r = gui_with(lib, c.state,
                               "--frames 40 --png " + artefact(std::string("kst_host_tamblo_settings_") + c.name + ".png") +
                                   " " + c.actions + " --state-out " + out,
                               true);
    ASSERT_EQ(r.rc, 0) << r.err;
    const Json got = kick(lib, out);
    for (const auto& [k, v] : c.want.items()) {
      ASSERT_TRUE(got.contains(k)) << got.dump();
      EXPECT_NEAR(got[k].get<double>(), v.get<double>(), 1e-9) << k;
    }
    for (const Json& e : r.j["events"]) EXPECT_TRUE(e["kind"] == "click" || e["kind"] == "drag") << e.dump();
  }
}

}  // namespace
