// The drum machine's pad editor as a user drives it through kst-host: over a kit made in code (a
// snare of two velocity layers, the loud one of two round robins, and a hat; each hit a decaying
// tone) the editor of the selected snare draws offscreen with its hit view and velocity strip;
// under Xvfb a drag of the start marker stores the pad's start in the device state, the hit mode
// switch picks the shown hit, and "Reset pad" drops the pad's own settings. The pictures are kept
// as artefacts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "tests/tools/kst-host/tamblo_kits.h"

namespace {

using namespace host_run;
using namespace tamblo_kits;
using Json = nlohmann::json;

// Hits 0.3 s long at 48 kHz: a tone at `hz` falling 60 dB over the hit.
void write_hit(const fs::path& path, double hz) {
  std::vector<float> x(14400);
  for (size_t k = 0; k < x.size(); ++k)
    x[k] = float(0.7 * std::pow(10.0, -3.0 * double(k) / double(x.size())) * std::sin(2 * M_PI * hz * double(k) / 48000.0));
  write_wav(path.string(), x, x, 48000);
}

// The kit "ed": the snare (note 38) first, so that the panel selects it.
void write_kit(const fs::path& dir) {
  fs::create_directories(dir / "samples");
  auto rr = [&](const std::string& file, double hz) {
    write_hit(dir / file, hz);
    return Json{{"files", {{"main", file}}}};
  };
  const Json pads = {
      {{"note", 38},
       {"name", "Snare"},
       {"group", "snare"},
       {"layers",
        {{{"vel", {1, 63}}, {"rr", {rr("samples/snare-soft.wav", 180)}}},
         {{"vel", {64, 127}}, {"rr", {rr("samples/snare-a.wav", 200), rr("samples/snare-b.wav", 210)}}}}}},
      {{"note", 42},
       {"name", "Hat"},
       {"group", "hat"},
       {"layers", {{{"vel", {1, 127}}, {"rr", {rr("samples/hat.wav", 2400)}}}}}}};
  std::ofstream(dir / "kit.json") << Json{{"id", "ed"},   {"name", "Editor Kit"}, {"category", "acoustic"},
                                          {"about", "Two pads made in code."}, {"mics", {"main"}}, {"pads", pads}}
                                         .dump();
}

struct Kit {
  Dir d;
  std::string env, state;
  Kit() {
    write_kit(d.path / "kits" / "ed");
    env = "KESTRUNE_KITS_DIR='" + (d / "kits") + "' ";
    state = d / "state.json";
    const HostRun r = kst_host(
        "kst:tamblo", "command " + module() + " tamblo_kit_load '{\"kit\":\"ed\"}' --state-out " + state, env);
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  // Runs one more command on the saved state.
  void command(const std::string& name, const Json& args) const {
    const HostRun r = kst_host("kst:tamblo",
                               "command " + module() + " " + name + " '" + args.dump() + "' --state-in " + state +
                                   " --state-out " + state,
                               env);
    EXPECT_EQ(r.rc, 0) << r.err << r.out;
  }
  HostRun gui(const std::string& args, bool window) const {
    return host_run::gui("kst:tamblo", "--state-in " + state + " " + args, {window, "1280x1024", env});
  }
  Json pads_of(const std::string& file) const {
    const Json st = device_state(file);
    if (st.is_null()) return nullptr;
    return st.is_object() && st.contains("pads") ? st["pads"] : Json::object();
  }
};

// The editor sits at (449.6, 44)..(1092, 732): its hit box 76..254.88 (inner area 459.6..1082
// by 92..238.88), the strip 262.88..334.88 with its grid 288.88..316.88.
TEST(TambloEditorRow, DrawsTheSelectedPadsEditorOffscreen) {
  Kit kit;
  kit.command("tamblo_pad_set", Json{{"pad", 38}, {"set", {{"decay_ms", 150}, {"start_ms", 20}}}});
  const std::string png = artefact("kst_host_tamblo_editor.png");
  fs::remove(png);
  const HostRun r = kit.gui("--offscreen --frames 90 --png " + png, false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  ASSERT_EQ(p.w, 1100);
  EXPECT_EQ(p.at(453, 200), 0x0D0E10u) << "the hit box, left of its inner area";
  EXPECT_GT(warm(p, 470, 100, 1070, 230), 3000u) << "the shaped waveform and the envelope line";
  EXPECT_GT(warm(p, 880, 290, 1000, 300), 500u) << "the shown cell (loud layer, first hit)";
  EXPECT_NE(p.at(1062, 50), 0x0A0B0Du) << "the Play button at the header's right end";
  EXPECT_EQ(p.at(1062, 50), p.at(800, 50)) << "the same tool button as Reset pad, the last on the left";
  EXPECT_EQ(p.at(1050, 50), 0x0A0B0Du) << "the gap of 6 before it";
}

TEST(TambloEditorRow, TheStartMarkerDragStoresTheStart) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Kit kit;
  const std::string out = kit.d / "dragged.json";
  // Clicks on the pad's name first, so that the kit has loaded when the drag looks for the marker.
  const HostRun r = kit.gui("--frames 90 --png " + artefact("kst_host_tamblo_editor_start.png") +
                                " --click 470:57 --click 470:57 --click 470:57 --click 470:57"
                                " --drag tb_start:38:200:0 --state-out " + out,
                            true);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The whole 0.3 s hit shows with the decay off: 200 of 622.4 points is 96.4 ms.
  const Json pads = kit.pads_of(out);
  ASSERT_TRUE(pads.contains("38")) << pads.dump();
  EXPECT_NEAR(pads["38"]["start_ms"].get<double>(), 200.0 / 622.4 * 300.0, 0.5) << pads.dump();
  // The drag moved no parameter: the start is a pad setting of the device state.
  for (const Json& e : r.j["events"]) EXPECT_TRUE(e["kind"] == "click" || e["kind"] == "drag") << e.dump();
}

TEST(TambloEditorRow, TheHitModeAndResetButtonsChangeThePad) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Kit kit;
  kit.command("tamblo_pad_set", Json{{"pad", 38}, {"set", {{"start_ms", 40}}}});
  struct Case {
    const char* name;
    const char* action;
    Json want;
  };
  const Case cases[] = {{"hitmode", "--click-id tb_hitmode:1", {{"start_ms", 40.0}, {"hit", 1.0}}},
                        {"reset", "--click-id tb_btn:reset", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = kit.d / (std::string(c.name) + ".json");
    const HostRun r = kit.gui("--frames 60 --png " + artefact(std::string("kst_host_tamblo_editor_") + c.name + ".png") +
                                  " " + c.action + " --state-out " + out,
                              true);
    ASSERT_EQ(r.rc, 0) << r.err;
    const Json pads = kit.pads_of(out);
    if (c.want.is_null())
      EXPECT_FALSE(pads.contains("38")) << pads.dump();
    else
      EXPECT_EQ(pads["38"], c.want) << pads.dump();
  }
}

}  // namespace
