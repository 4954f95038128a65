// The wavetable synth's FX page as a host drives it under Xvfb: the FX tab shows the band of
// tiles, the shown unit's page and the output card at the wide and the compact size (pictures
// kept as artefacts); dragging the dist tile onto the chorus tile and the move button reorder the
// chain through the synth's command, so the saved state holds the new positions; the unit's lamp,
// a knob and a latch each move their one parameter in one gesture.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

constexpr unsigned kAccent = 0x38E2C4;

J gui(const std::string& args) { return ondril_gui::gui(args, true); }

// The chain positions the saved state holds, by unit name; empty when the file holds none.
std::map<std::string, double> positions(const std::string& state_file) {
  const J state = host_state(state_file);
  std::map<std::string, double> out;
  if (!state.is_object() || !state["params"].is_object()) return out;
  for (const auto& [name, value] : state["params"].items())
    if (name.rfind("fx_", 0) == 0 && name.size() > 7 && name.substr(name.size() - 4) == "_pos")
      out[name.substr(3, name.size() - 7)] = value.get<double>();
  return out;
}

TEST(OndrilFxPage, TheFxTabShowsTheRackAtItsSizes) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const struct {
    const char* size;
    const char* tab;
    int w;
    int band_bottom;  // below the tiles' rows
  } cases[] = {{"1300x782", "ondril_views.2", 1300, 148}, {"1000x442", "ondril_views_c.2", 1000, 175}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string png = artefact("ondril_fx_page_" + std::string(c.size) + ".png");
    host_run::fs::remove(png);
    const J out = gui("--size " + std::string(c.size) + " --frames 16 --set fx_reverb_on=1 --set fx_delay_on=1 "
                      "--click-id " + c.tab + " --png " + png);
    ASSERT_TRUE(out.is_object()) << out.dump();
    const Picture p(png);
    ASSERT_EQ(p.w, c.w);
    // The lamps of the two units that are on and the shown unit's border glow in the accent
    // in the band; the page's knobs below it carry their arcs in the accent too.
    EXPECT_GT(p.count(kAccent, 0, 60, c.w, c.band_bottom, 8), 30u);
    EXPECT_GT(p.count(kAccent, 0, c.band_bottom, c.w * 2 / 3, p.h, 8), 100u);
  }
}

TEST(OndrilFxPage, DraggingATileReordersTheChainThroughTheCommand) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  // Tiles are 64.71 wide and 10 apart: chorus's centre lies two pitches right of dist's.
  const J out = gui("--size 1300x782 --frames 40 --click-id ondril_views.2 --drag ondril_fxtile.0:149:0 --state-out " +
                    d / "state.json" + " --png " + artefact("ondril_fx_page_dragged.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  const std::map<std::string, double> pos = positions(d / "state.json");
  ASSERT_FALSE(pos.empty());
  EXPECT_EQ(pos.at("filter"), 1);
  EXPECT_EQ(pos.at("chorus"), 2);
  EXPECT_EQ(pos.at("dist"), 3);
  EXPECT_EQ(pos.at("phaser"), 4);
  EXPECT_EQ(pos.at("pump"), 17);
}

TEST(OndrilFxPage, TheMoveButtonSwapsTheShownUnitWithItsNeighbour) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  Dir d;
  const J out = gui("--size 1300x782 --frames 40 --click-id ondril_views.2 --click-id ondril_fxtile.7 "
                    "--click-id ondril_fxmove.1 --state-out " + d / "state.json" + " --png " +
                    artefact("ondril_fx_page_moved.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  const std::map<std::string, double> pos = positions(d / "state.json");
  ASSERT_FALSE(pos.empty());
  EXPECT_EQ(pos.at("reverb"), 8);
  EXPECT_EQ(pos.at("delay"), 9);
}

TEST(OndrilFxPage, TheLampAKnobAndALatchAreOneGestureEach) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const J out = gui("--size 1300x782 --frames 60 --click-id ondril_views.2 --click-id fx_reverb_on "
                    "--drag fx_reverb_size:0:-40 --click-id soft_clip --png " + artefact("ondril_fx_page_edit.png"));
  ASSERT_TRUE(out.is_object()) << out.dump();
  for (const char* p : {"fx_reverb_on", "fx_reverb_size", "soft_clip"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(one_gesture(moves_of(out, p)));
  }
  EXPECT_EQ(moves_of(out, "fx_reverb_on")[1]["value"], 1.0);
  EXPECT_EQ(moves_of(out, "soft_clip")[1]["value"], 0.0);
  const J size = moves_of(out, "fx_reverb_size");
  EXPECT_GT(size[size.size() - 2]["value"].get<double>(), 0.6);
}

}  // namespace
