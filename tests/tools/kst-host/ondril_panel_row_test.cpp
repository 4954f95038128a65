// The wavetable synth's editor as a host opens it: the row offers the GUI extension, the panel
// is drawn offscreen at its default, a wide and a compact size (pictures kept as artefacts);
// under Xvfb a played note lights its level meters, the voice mode choice moves the "mode" row
// in one gesture, and the next-preset button loads the first factory preset into the device
// state through the synth's command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/presets.h"
#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

// `kst-host gui` on the synth's row: offscreen, or in a window under Xvfb.
J gui(const std::string& args, bool window) { return ondril_gui::gui(args, window); }

constexpr unsigned kAccent = 0x38E2C4;

TEST(OndrilPanelRow, TheRowOffersItsEditor) {
  const HostRun r = kst_host("kst:ondril", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto& ext = r.j["extensions"];
  EXPECT_NE(std::find(ext.begin(), ext.end(), "clap.gui"), ext.end()) << ext.dump();
}

// The default size (1100 x 720 points and the footer) and a wide one show the full header, the
// compact one (a 420-point panel) its own; each separator lies on its row across the content.
TEST(OndrilPanelRow, TheFrameIsDrawnOffscreenAtItsSizes) {
  const struct {
    const char* size;
    int w, h, separator, margin;
  } cases[] = {{"", 1100, 742, 52, 10}, {"--size 1300x782", 1300, 782, 52, 10}, {"--size 1000x442", 1000, 442, 39, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    const std::string png = artefact("ondril_panel_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
    fs::remove(png);
    const J out = gui(std::string(c.size) + " --offscreen --frames 6 --png " + png, false);
    ASSERT_TRUE(out.is_object()) << out.dump();
    EXPECT_EQ(out["size"], J({c.w, c.h}));
    const Picture p(png);
    ASSERT_EQ(p.w, c.w);
    ASSERT_EQ(p.h, c.h);
    // The mark, the selected tab's underline and the section title are drawn in the accent.
    EXPECT_GT(p.count(kAccent, 0, 0, c.w, 80), 20u);
    // The separator is brighter than the ground above it all the way across the content.
    size_t lit = 0;
    for (int x = c.margin + 10; x < c.w - c.margin - 10; ++x) lit += p.sum(x, c.separator) > p.sum(x, c.separator - 3);
    EXPECT_EQ(lit, size_t(c.w - 2 * c.margin - 20));
    // Silent: the level meters at the header's right end show nothing.
    EXPECT_EQ(p.count(kAccent, c.w - c.margin - 46, 0, c.w - c.margin, 50), 0u);
  }
}

TEST(OndrilPanelRow, APlayedNoteLightsTheLevelMeters) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_panel_live.png");
  const J out = gui("--size 1300x782 --frames 40 --note 60:0.8@0.1:1.0 --png " + png, true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const Picture p(png);
  ASSERT_EQ(p.w, 1300);
  EXPECT_GT(p.count(kAccent, 1300 - 10 - 46, 15, 1300 - 10, 40), 100u);
}

// The voice mode's segments move the "mode" row, each click one gesture.
TEST(OndrilPanelRow, TheVoiceModeIsOneGestureOnTheModeRow) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  for (int m : {1, 2}) {
    const J out =
        gui("--frames 14 --click-id mode." + std::to_string(m) + " --png " + artefact("ondril_panel_mode.png"), true);
    ASSERT_TRUE(out.is_object()) << out.dump();
    J moves = J::array();
    for (const J& e : out["events"])
      if (e["kind"] != "click") moves.push_back(e);
    EXPECT_EQ(moves, J::array({J{{"kind", "gesture_begin"}, {"param", "mode"}},
                                  J{{"kind", "value"}, {"param", "mode"}, {"value", double(m)}},
                                  J{{"kind", "gesture_end"}, {"param", "mode"}}}))
        << m;
  }
}

// From no preset the next-preset button loads the first factory preset: its values reach the
// host as parameter changes and the saved device state names it.
TEST(OndrilPanelRow, TheNextPresetButtonLoadsTheFirstFactoryPreset) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  const J out = gui("--frames 16 --click-id ondril_step.1 --state-out " + d / "state.J" + " --png " +
                           artefact("ondril_panel_step.png"),
                       true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  size_t values = 0;
  for (const J& e : out["events"]) values += e["kind"] == "value";
  EXPECT_GT(values, 0u);
  const J device = device_state(d / "state.J");
  ASSERT_TRUE(device.is_object()) << slurp(d / "state.J");
  ASSERT_FALSE(dsp::ondril::presets::all().empty());
  EXPECT_EQ(device["preset"], std::string(dsp::ondril::presets::all()[0].name));
}

}  // namespace
