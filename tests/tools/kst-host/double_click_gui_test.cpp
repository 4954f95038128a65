// A quick double click as a host's user makes it, under Xvfb: on a switch it is two clicks, each
// a one-shot edit, so the switch ends where it started; on a knob it resets the knob to its
// default in one one-shot edit.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"

namespace {

using namespace host_run;

// `kst-host gui` in a window under Xvfb for 30 frames; its picture kept as the artefact `png`.
HostRun window_gui(const std::string& row, const std::string& args, const std::string& png) {
  return gui(row, "--frames 30 --png " + artefact(png) + " " + args);
}

json one_shot(const std::string& param, double v) {
  return json::array({json{{"kind", "gesture_begin"}, {"param", param}},
                      json{{"kind", "value"}, {"param", param}, {"value", v}},
                      json{{"kind", "gesture_end"}, {"param", param}}});
}

// The centre of the widget with the test id, as a click on it reports it ("X:Y").
std::string centre(const std::string& row, const std::string& id) {
  const HostRun r = window_gui(row, "--click-id " + id, "kst_host_double_click_where.png");
  EXPECT_EQ(r.rc, 0) << r.err;
  for (const json& e : r.j["events"])
    if (e["kind"] == "click") return std::to_string(e["x"].get<int>()) + ":" + std::to_string(e["y"].get<int>());
  ADD_FAILURE() << "no click on " << id << ": " << r.j.dump();
  return "0:0";
}

size_t double_clicks(const json& out) {
  size_t n = 0;
  for (const json& e : out["events"]) n += e["kind"] == "double_click";
  return n;
}

TEST(KstHostDoubleClick, OnASwitchItIsTwoClicks) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // The compressor's external-key switch, a toggle bound to its parameter.
  const std::string xy = centre("kst:compressor", "sc_external");
  const HostRun r = window_gui("kst:compressor", "--double-click " + xy, "kst_host_double_click_switch.png");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(double_clicks(r.j), 1u);
  // On at the first click, off again at the second: two one-shot edits.
  json expected = one_shot("sc_external", 1.0);
  for (const json& e : one_shot("sc_external", 0.0)) expected.push_back(e);
  EXPECT_EQ(moves_of(r.j, "sc_external"), expected);
}

// The knob's double click is one reset; its two clicks edit nothing.
TEST(KstHostDoubleClick, OnAKnobItResetsToTheDefault) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string xy = centre("kst:saturator", "drive_db");
  const HostRun r = window_gui("kst:saturator", "--set drive_db=20 --double-click " + xy, "kst_host_double_click_knob.png");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(double_clicks(r.j), 1u);
  EXPECT_EQ(moves_of(r.j, "drive_db"), one_shot("drive_db", 6.0));
}

}  // namespace
