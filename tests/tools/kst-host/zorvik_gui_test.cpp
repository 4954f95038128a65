// The analog synth's editor through kst-host: the row offers its panel, drawn under Xvfb for 30
// frames and offscreen at the full, medium and compact sizes (pictures kept in build/artefacts);
// a drag on the glide knob reaches the host as one gesture, and the stepping buttons load the
// factory presets with wrap-around, saved in the device state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;
using Json = nlohmann::json;

HostRun gui(const std::string& args, bool offscreen) {
  return host_run::gui("kst:zorvik", args + (offscreen ? " --offscreen" : ""), {!offscreen, "1600x1200"});
}

// The preset the device state saved by --state-out names, "" without one.
std::string saved_preset(const std::string& path) {
  const Json s = device_state(path);
  return s.is_object() && s.contains("preset") && s["preset"].is_string() ? s["preset"].get<std::string>() : "";
}

TEST(ZorvikGui, TheRowOffersItsEditor) {
  const HostRun r = kst_host("kst:zorvik", "info " + module());
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto& ext = r.j["extensions"];
  EXPECT_NE(std::find(ext.begin(), ext.end(), "clap.gui"), ext.end()) << ext.dump();
}

TEST(ZorvikGui, ThePanelDrawsThirtyFramesUnderXvfbAndTheGlideDragIsOneGesture) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("zorvik_gui.png");
  fs::remove(png);
  const HostRun r = gui("--png " + png + " --frames 30 --drag glide_ms:0:-60", false);
  ASSERT_EQ(r.rc, 0) << r.err;
  const Picture p(png);
  EXPECT_EQ(p.w, 1100);
  EXPECT_GT(p.colours(), 40u) << "the screenshot is blank";
  const Json& ev = r.j["events"];
  ASSERT_GE(ev.size(), 3u) << ev.dump();
  EXPECT_EQ(ev.front(), (Json{{"kind", "gesture_begin"}, {"param", "glide_ms"}}));
  EXPECT_EQ(ev.back(), (Json{{"kind", "gesture_end"}, {"param", "glide_ms"}}));
  size_t values = 0;
  for (const Json& e : ev) {
    EXPECT_EQ(e["param"], "glide_ms") << e.dump();
    values += e["kind"] == "value";
  }
  EXPECT_EQ(values + 2, ev.size());
}

TEST(ZorvikGui, OffscreenAtTheFullMediumAndCompactSizes) {
  for (const char* size : {"1100x640", "1000x380", "800x380", "800x460"}) {
    SCOPED_TRACE(size);
    const std::string png = artefact(std::string("zorvik_gui_") + size + ".png");
    fs::remove(png);
    const HostRun r = gui("--png " + png + " --frames 6 --size " + size, true);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_GT(Picture(png).colours(), 40u);
  }
}

TEST(ZorvikGui, TheSteppingButtonsLoadTheFactoryPresetsWithWrapAround) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const Dir d;
  // From "Init" both buttons load the first factory preset.
  HostRun r = gui("--png " + (d / "a.png") + " --frames 30 --click-id qw_step.1 --state-out " +
                      (d / "a.json"), false);
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(saved_preset((d / "a.json")), "Rubber Funk");
  // Back from the first is the last.
  r = gui("--png " + (d / "b.png") + " --frames 30 --state-in " + (d / "a.json") +
              " --click-id qw_step.0 --state-out " + (d / "b.json"), false);
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(saved_preset((d / "b.json")), "Sidestep Sub");
  // Forward from the last is the first again.
  r = gui("--png " + (d / "c.png") + " --frames 30 --state-in " + (d / "b.json") +
              " --click-id qw_step.1 --state-out " + (d / "c.json"), false);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(saved_preset((d / "c.json")), "Rubber Funk");
}

// The filter envelope's attack handle maps a drag in cube-root time: from 31.7 ms, the cube root
// of the time grows with the horizontal distance, so a drag twice as far moves it twice as much
// (the curve's width in units held at the press), and the attack lands near 216 ms at 29 points
// (plot 242 points wide over 1.0946 units) as one gesture.
TEST(ZorvikGui, TheAttackHandleMapsItsDragInCubeRootTime) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  auto last = [](int dx) {
    const HostRun r = gui("--png " + artefact("zorvik_gui_attack_drag.png") +
                              " --frames 30 --set fenv_attack_ms=31.7 --drag fenv_attack_ms:" + std::to_string(dx) + ":0",
                          false);
    EXPECT_EQ(r.rc, 0) << r.err;
    const Json moves = moves_of(r.j, "fenv_attack_ms");
    EXPECT_TRUE(one_gesture(moves));
    return moves.size() >= 3 ? moves[moves.size() - 2]["value"].get<double>() : 0.0;
  };
  const double start = std::cbrt(31.7 / 10000), a = last(20), b = last(40), c = last(29);
  EXPECT_NEAR(std::cbrt(b / 10000) - start, 2 * (std::cbrt(a / 10000) - start), 0.004) << a << " " << b;
  EXPECT_NEAR(c, 216, 6);
}

}  // namespace
