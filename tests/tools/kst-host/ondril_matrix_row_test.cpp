// The wavetable synth's modulation matrix as a host drives it under Xvfb: the MOD tab lists the
// slots a state holds (the picture kept as an artefact), the ADD row's source and destination
// picks fill slot 1 through the device (the source as one edit, destination and depth as one
// edit of two values), the depth bar's drag is one gesture on the slot's depth row, and the
// remove button clears the slot through the synth's command.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "tests/tools/kst-host/ondril_gui.h"

namespace {

using namespace host_run;
using J = nlohmann::json;

std::string dest(std::string_view row) { return std::to_string(*dsp::ondril::dest_id(*dsp::ondril::index(row))); }

// --set arguments for slot k routing `source` (an index) to `row` at `amount`.
std::string slot(int k, int source, std::string_view row, double amount, int via = 0) {
  const std::string p = " --set mod" + std::to_string(k);
  return p + "_src=" + std::to_string(source) + p + "_dst=" + dest(row) + p + "_amt=" + std::to_string(amount) + p +
         "_via=" + std::to_string(via);
}

// The one value of a one-shot edit: begin, value, end.
double one_edit(const J& moves) {
  EXPECT_EQ(moves.size(), 3u) << moves.dump();
  if (moves.size() != 3) return NAN;
  EXPECT_EQ(moves[0]["kind"], "gesture_begin");
  EXPECT_EQ(moves[1]["kind"], "value");
  EXPECT_EQ(moves[2]["kind"], "gesture_end");
  return moves[1]["value"].get<double>();
}

TEST(OndrilMatrixRow, TheModTabListsTheSlotsOfTheState) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_mod_matrix.png");
  fs::remove(png);
  const J out = ondril_gui::gui("--size 1300x782 --frames 24" + slot(1, 5, "filter1_cutoff", 0.5) +
                                    slot(2, 2, "osc1_pos", -0.4, 12) + slot(4, 15, "osc2_level", 0.8) +
                                    " --click-id ondril_views.1 --png " + png,
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const Picture p(png);
  ASSERT_EQ(p.w, 1300);
  // Three rows in the matrix right of the cards, 28 points apart: their source dots in the
  // LFO, envelope and macro colours, and the subtitle counting them.
  EXPECT_GT(p.count(0x5CB0FF, 714, 108, 730, 126, 20), 8u);
  EXPECT_GT(p.count(0x9EF0D2, 714, 136, 730, 154, 20), 8u);
  EXPECT_GT(p.count(0xE6DFC4, 714, 164, 730, 182, 20), 8u);
  EXPECT_EQ(p.count(0x5CB0FF, 714, 192, 730, 600, 20), 0u);
}

// A 1000 x 420 panel (the compact header's MOD tab): no strip, the narrow columns beside the
// cards, the row's source dot at the body's left.
TEST(OndrilMatrixRow, TheCompactPanelShowsTheNarrowMatrix) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string png = artefact("ondril_mod_matrix_compact.png");
  fs::remove(png);
  const J out = ondril_gui::gui("--size 1000x442 --frames 24" + slot(1, 5, "filter1_cutoff", 0.5) +
                                    " --click-id ondril_views_c.1 --png " + png,
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const Picture p(png);
  ASSERT_EQ(p.w, 1000);
  EXPECT_GT(p.count(0x5CB0FF, 552, 95, 566, 111, 20), 8u);
}

// Twenty slots overflow the list (498 points for 560): the wheel over it scrolls to the end,
// where the scroll bar's thumb (443 points) sits at the track's bottom.
TEST(OndrilMatrixRow, TheWheelScrollsALongListToItsEnd) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  std::string slots;
  for (int k = 1; k <= 20; ++k) slots += slot(k, 1 + k % 22, "osc1_level", 0.05 * k);
  const std::string png = artefact("ondril_mod_matrix_scrolled.png");
  fs::remove(png);
  const J out = ondril_gui::gui("--size 1300x782 --frames 50" + slots +
                                    " --click-id ondril_views.1 --wheel 1000:400:-4 --png " + png,
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  const Picture p(png);
  ASSERT_EQ(p.w, 1300);
  // The thumb's column: the track's colour above the thumb, the thumb's below.
  EXPECT_EQ(p.count(0x224450, 1283, 110, 1286, 150, 4), 0u);
  EXPECT_GT(p.count(0x224450, 1283, 170, 1286, 600, 4), 900u);
}

TEST(OndrilMatrixRow, TheAddRowFillsSlotOneThroughTheDevice) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string to(dsp::ondril::PARAMS[dsp::ondril::dests()[2]].name);
  const J out = ondril_gui::gui("--size 1300x782 --frames 60 --click-id ondril_views.1 --click-id mod1_src "
                                "--click-id menu:lfo1 --click-id ondril_dst --click-id 'menu:" +
                                    to + "' --png " + artefact("ondril_mod_matrix_add.png"),
                                true);
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(one_edit(moves_of(out, "mod1_src")), 5.0);
  EXPECT_EQ(one_edit(moves_of(out, "mod1_dst")), 3.0);
  EXPECT_EQ(one_edit(moves_of(out, "mod1_amt")), 0.25);
}

TEST(OndrilMatrixRow, TheDepthDragIsOneGestureAndRemoveClearsTheSlot) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  const std::string slots = slot(1, 5, "filter1_cutoff", 0.5) + slot(2, 6, "osc1_level", 0.3);
  {
    const J out = ondril_gui::gui("--size 1300x782 --frames 40" + slots +
                                      " --click-id ondril_views.1 --drag mx_amt.1:-20:0 --png " +
                                      artefact("ondril_mod_matrix_drag.png"),
                                  true);
    ASSERT_TRUE(out.is_object()) << out.dump();
    const J moves = moves_of(out, "mod1_amt");
    ASSERT_GE(moves.size(), 3u) << moves.dump();
    EXPECT_EQ(moves.front()["kind"], "gesture_begin");
    EXPECT_EQ(moves.back()["kind"], "gesture_end");
    for (size_t i = 1; i + 1 < moves.size(); ++i) EXPECT_EQ(moves[i]["kind"], "value") << moves.dump();
    // 20 points left on a bar about 97 wide: 0.5 - 2 x 20 / 97 in steps of 0.01.
    const double last = moves[moves.size() - 2]["value"].get<double>();
    EXPECT_NEAR(last, 0.09, 0.015);
    EXPECT_NEAR(last * 100, std::round(last * 100), 1e-6);
    EXPECT_TRUE(moves_of(out, "mod2_amt").empty());
  }
  {
    Dir d;
    const J out = ondril_gui::gui("--size 1300x782 --frames 30" + slots +
                                      " --click-id ondril_views.1 --click-id mx_rm.1 --state-out " + d / "state.json" +
                                      " --png " + artefact("ondril_mod_matrix_remove.png"),
                                  true);
    ASSERT_TRUE(out.is_object()) << out.dump();
    // The synth's command clears the slot; the host hears its rows go back to their defaults.
    const J amt = moves_of(out, "mod1_amt");
    ASSERT_FALSE(amt.empty()) << out.dump();
    bool zero = false;
    for (const J& e : amt) zero |= e["kind"] == "value" && e["value"] == 0.0;
    EXPECT_TRUE(zero) << amt.dump();
    EXPECT_TRUE(moves_of(out, "mod2_amt").empty());
  }
}

}  // namespace
