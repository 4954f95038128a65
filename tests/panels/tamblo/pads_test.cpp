// The drum panel's pad grid and pad knob row in the wide layout of a 1100 × 740 panel (grid
// content (16, 68)..(433.6, 468), cells 99.9 × 95.5): the slots and banks, clicks that play and
// select, what a pad draws (note line, layer dots, dimming, flash, small cells), file and host
// drops, and the pad knobs' drags and double clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using ui::Shape;

std::vector<PadSpec> pads_from(uint8_t first, size_t n) {
  std::vector<PadSpec> out;
  for (size_t i = 0; i < n; ++i) out.push_back({uint8_t(first + i), "P" + std::to_string(first + i)});
  return out;
}

struct GridBench : Bench {
  fs::path dir;
  explicit GridBench(const std::vector<PadSpec>& pads = four_pads(), Json extra = Json::object(),
                     ui::Vec2 size = {1100, 740}) : Bench(size) {
    dir = lib.add("demo", kit_json("demo", "Demo", pads));
    play(dir, extra);
    frame();
    frame();
  }
  ui::Rect pad(int note) const { return exposed.at("tb_pad:" + std::to_string(note)); }
  // The pad body's fill: the first rounded fill of the pad's rectangle.
  std::optional<ui::Color> body(int note) const {
    const ui::Rect r = pad(note);
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.points[0] == r.min && s.points[1] == r.max) return s.color;
    return std::nullopt;
  }
  size_t outlines(ui::Color c, float width) const {
    size_t n = 0;
    for (const Shape& s : rig.rec.shapes()) n += s.kind == Shape::Kind::Rect && s.color == c && s.width == width;
    return n;
  }
  void drag(ui::Vec2 from, float dy, bool shift, const std::function<void(const ui::Ui&)>& body) {
    rest();
    testing_host::Rig::drag(from, dy, shift, [&](std::optional<ui::Vec2> p, bool down, bool sh) { frame(p, down, body, sh); });
  }
};

TEST(TambloPads, SlotsAndBanks) {
  const ui::Rect content{{16, 68}, {433.6f, 468}};
  same(tb::pad_slot(content, 0), 16, 372.5f, 115.9f, 468);
  same(tb::pad_slot(content, 3), 333.7f, 372.5f, 433.6f, 468);
  same(tb::pad_slot(content, 12), 16, 68, 115.9f, 163.5f);
  {
    GridBench b(pads_from(36, 16));
    ASSERT_TRUE(b.ui->pads_area);
    same(b.ui->pads_area->first, 16, 68, 433.6f, 468);
    EXPECT_EQ(b.ui->pads_area->second, b.host.time - 1.0 / 60.0);
    same(b.pad(36), 16, 372.5f, 115.9f, 468);
    same(b.pad(48), 16, 68, 115.9f, 163.5f);
    EXPECT_FALSE(b.exposed.count("tb_bank:0")) << "one bank, no selector";
    EXPECT_TRUE(b.drew("PADS  \u00b7  16"));
  }
  {
    GridBench b(pads_from(36, 17));
    ASSERT_TRUE(b.exposed.count("tb_bank:0"));
    same({b.exposed.at("tb_bank:0").min, b.exposed.at("tb_bank:1").max}, 379.6f, 48, 431.6f, 66);
    b.click(b.exposed.at("tb_bank:1").centre());
    EXPECT_EQ(b.ui->bank, 1u);
    b.frame();
    same(b.pad(52), 16, 372.5f, 115.9f, 468);
    EXPECT_FALSE(b.exposed.count("tb_pad:36"));
    size_t empty = 0;
    for (size_t i = 0; i < 16; ++i) {
      const ui::Rect r = tb::pad_slot(content, i);
      for (const Shape& s : b.rig.rec.shapes())
        empty += s.kind == Shape::Kind::Rect && s.color == palette::kTambloLine && s.width == 1.0f &&
                 s.points[0] == r.min && s.points[1] == r.max;
    }
    EXPECT_EQ(empty, 15u);
    // A smaller kit puts the bank back to the first.
    b.play(b.lib.add("small", kit_json("small", "Small", four_pads())));
    b.frame();
    EXPECT_EQ(b.ui->bank, 0u);
  }
  {
    GridBench b(std::vector<PadSpec>{});
    EXPECT_TRUE(b.drew("PADS  \u00b7  0"));
    EXPECT_FALSE(b.exposed.count("tb_bank:0"));
    size_t empty = 0;
    for (const Shape& s : b.rig.rec.shapes())
      empty += s.kind == Shape::Kind::Rect && s.color == palette::kTambloLine && s.width == 1.0f && s.points[0].y >= 68 &&
               s.points[1].y <= 468;
    EXPECT_EQ(empty, 16u);
  }
}

TEST(TambloPads, AClickPlaysAtTheHeightAndSelects) {
  EXPECT_EQ(tb::click_velocity(468, 372.5f, 468), 40);
  EXPECT_EQ(tb::click_velocity(372.5f, 372.5f, 468), 127);
  EXPECT_EQ(tb::click_velocity((372.5f + 468) / 2, 372.5f, 468), 84) << "83.5 away from zero";
  EXPECT_EQ(tb::click_velocity(500, 372.5f, 468), 40);
  GridBench b;
  b.ui->sel_hit = std::pair<size_t, size_t>{1, 2};
  const ui::Rect r = b.pad(38);
  b.click(r.centre());
  b.click({r.centre().x, r.min.y + 0.5f});
  const auto plays = b.host.commands_of("tamblo_audition");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 84}}));
  EXPECT_EQ(plays[1].args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 127}}));
  EXPECT_TRUE(plays[0].args["velocity"].is_number_integer());
  EXPECT_EQ(b.ui->sel_pad, 38);
  EXPECT_FALSE(b.ui->sel_hit);
  EXPECT_NEAR(b.ui->hit_times[38], b.host.time - 1.0 / 60.0, 1e-9) << "the click's frame";
  b.frame();
  EXPECT_EQ(b.outlines(palette::kTambloSelected, 1.5f), 1u);
}

// Every pad of a full bank takes a click anywhere in its cell, up to its bottom and right
// edges: a point just inside the bottom edge, just inside the right edge and the bottom-right
// corner each play that pad, across the whole grid.
TEST(TambloPads, EachPadTakesClicksNearItsBottomAndRightEdges) {
  GridBench b(pads_from(36, 16));
  ASSERT_TRUE(b.ui->pads_area);
  const ui::Rect content = b.ui->pads_area->first;
  size_t asked = 0;
  for (size_t i = 0; i < 16; ++i) {
    const ui::Rect r = tb::pad_slot(content, i);
    const ui::Vec2 c = r.centre();
    for (const ui::Vec2 at : {ui::Vec2{c.x, r.max.y - 1}, ui::Vec2{r.max.x - 1, c.y}, ui::Vec2{r.max.x - 1, r.max.y - 1}}) {
      b.click(at);
      const auto plays = b.host.commands_of("tamblo_audition");
      ASSERT_EQ(plays.size(), ++asked) << "pad " << 36 + i << " at " << at.x << "," << at.y;
      EXPECT_EQ(plays.back().args["pad"], int(36 + i)) << "at " << at.x << "," << at.y;
      EXPECT_EQ(b.ui->sel_pad, int(36 + i));
    }
  }
  // The bottom row is the first four pads, the top row the last four.
  EXPECT_GT(tb::pad_slot(content, 0).min.y, tb::pad_slot(content, 12).max.y);
}

TEST(TambloPads, WhatAPadDraws) {
  {
    GridBench b({{0, "Low"}, {36, "Kick", 7, 3}, {127, "High"}});
    EXPECT_TRUE(b.drew("C-1 0"));
    EXPECT_TRUE(b.drew("C2 36")) << "octave n / 12 − 1, as 0 is C-1 and 127 G9";
    EXPECT_TRUE(b.drew("G9 127"));
    const ui::Rect r = b.pad(36);
    size_t dots = 0;
    std::vector<float> rows;
    for (const Shape& s : b.rig.rec.shapes())
      if (s.kind == Shape::Kind::CircleFilled && s.radius == 1.5f && r.contains(s.points[0])) {
        ++dots;
        if (std::find(rows.begin(), rows.end(), s.points[0].y) == rows.end()) rows.push_back(s.points[0].y);
      }
    EXPECT_EQ(dots, 15u) << "five rows of three dots";
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_NEAR(*std::max_element(rows.begin(), rows.end()), r.max.y - 13 + 2.5f * 4, 1e-4) << "the loudest at the bottom";
    // A full flash lights the body.
    b.ui->hit_times[36] = b.host.time;
    b.frame();
    EXPECT_EQ(b.body(36), (ui::Color{181, 137, 57, 255}));
    EXPECT_EQ(b.rig.text_shape("Kick")->color, palette::kOnAccent);
  }
  {
    // One soloed pad dims the others; a muted pad is dim whatever the solo.
    GridBench b(four_pads(), Json{{"pads", {{"38", {{"solo", 1}}}, {"42", {{"mute", 1}}}}}});
    EXPECT_EQ(b.rig.text_shape("Snare")->color, palette::kText);
    EXPECT_EQ(b.rig.text_shape("Kick")->color, palette::kTextFaint);
    EXPECT_EQ(b.rig.text_shape("Hat")->color, palette::kTextFaint);
    EXPECT_TRUE(b.drew("S"));
    EXPECT_TRUE(b.drew("M"));
    GridBench m(four_pads(), Json{{"pads", {{"42", {{"mute", 1}}}}}});
    EXPECT_EQ(m.rig.text_shape("Hat")->color, palette::kTextFaint);
    EXPECT_EQ(m.rig.text_shape("Kick")->color, palette::kText);
  }
  {
    // Cells under 52 high show only the names, also with a drop under way.
    GridBench b;
    b.host.drop = std::vector<std::string>{"/s/new.wav"};
    const ui::Rect grid{{8, 44}, {441.6f, 230}};
    auto small = [&](const ui::Ui& u) { tb::tb_pads(b.host, u, *b.ui, grid, "plugin", b.ui->derived.manifest->pads, 36); };
    const ui::Rect content{{16, 68}, {433.6f, 224}};
    const ui::Vec2 over = tb::pad_slot(content, 1).centre();
    b.frame(over, true, small);
    EXPECT_TRUE(b.drew("Snare"));
    EXPECT_FALSE(b.drew("D1 38"));
    EXPECT_FALSE(b.drew("DROP TO REPLACE"));
    EXPECT_EQ(b.outlines(palette::kTambloAccent, 2.0f), 1u) << "the target's outline";
    EXPECT_EQ(b.rig.text_shape("Snare")->size, 10.5f);
  }
}

TEST(TambloPads, FilesDroppedOnAPadBecomeItsSample) {
  {
    GridBench b;
    b.host.drop = std::vector<std::string>{"/s/snare.wav", "/s/other.wav"};
    b.frame(b.pad(38).centre());
    EXPECT_FALSE(b.host.drop) << "taken";
    ASSERT_EQ(b.host.hooks_of("sounds_end_drag").size(), 1u);
    const auto assigns = b.host.commands_of("tamblo_sample_assign");
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"file", "/s/snare.wav"}}));
    EXPECT_EQ(b.ui->sel_pad, 38);
  }
  {
    GridBench b;
    b.host.drop = std::vector<std::string>{"/s/snare.wav"};
    b.frame(ui::Vec2{430, 200});  // inside the card, on no pad
    EXPECT_FALSE(b.host.drop) << "taken and let go";
    EXPECT_TRUE(b.host.commands_of("tamblo_sample_assign").empty());
    b.host.drop = std::vector<std::string>{"/s/snare.wav"};
    b.frame(ui::Vec2{800, 200});  // outside the card
    EXPECT_TRUE(b.host.drop) << "left for others";
    EXPECT_TRUE(b.host.commands_of("tamblo_sample_assign").empty());
  }
  {
    // A host's sample drag released over a pad hands the drag to the host for that pad.
    GridBench b;
    b.host.hook_answer = Json{{"sample", true}};
    b.frame(b.pad(42).centre());
    const auto uses = b.host.hooks_of("sounds_use_pad");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0], (Json{{"target", "plugin"}, {"note", 42}}));
    EXPECT_EQ(b.ui->sel_pad, 42);
    // A dragged audio path released over a pad is assigned to it.
    b.host.hook_answer = Json{{"audio", "/s/hat.wav"}};
    b.frame(b.pad(42).centre());
    ASSERT_FALSE(b.host.commands_of("tamblo_sample_assign").empty());
    EXPECT_EQ(b.host.commands_of("tamblo_sample_assign").back().args["file"], "/s/hat.wav");
  }
  {
    // An answer that is not an object is no drag; files over the view mark a target only.
    GridBench b;
    b.host.hook_answer = Json("dragging");
    b.frame(b.pad(42).centre());
    EXPECT_TRUE(b.host.hooks_of("sounds_use_pad").empty());
    EXPECT_EQ(b.outlines(palette::kTambloAccent, 2.0f), 0u);
    EXPECT_EQ(b.host.hooks_of("sounds_drag").back(), Json::object());
    b.hovering_files = true;
    b.frame(b.pad(42).centre());
    EXPECT_EQ(b.outlines(palette::kTambloAccent, 2.0f), 1u);
    EXPECT_TRUE(b.drew("DROP TO REPLACE"));
    EXPECT_TRUE(b.host.commands_of("tamblo_sample_assign").empty());
  }
}

TEST(TambloPads, PadKnobsDragAndReset) {
  GridBench b;
  const ui::Rect row{{460, 100}, {700, 170}};
  static constexpr std::pair<size_t, std::string_view> kKnobs[] = {{2, "TUNE"}, {7, "DECAY"}};
  auto knobs = [&](const ui::Ui& u) {
    tb::tb_row(b.host, u, *b.ui, row, "plugin", 38, std::span(kKnobs), 32, palette::kTambloAccent);
  };
  b.frame(std::nullopt, false, knobs);
  // Slots of min(240 / 2, 72) centred: from 508, knobs at 544 and 616 on y 118.
  const ui::Rect tune = b.exposed.at("tb_knob:38:2"), decay = b.exposed.at("tb_knob:38:7");
  EXPECT_EQ(tune.centre(), (ui::Vec2{544, 118}));
  EXPECT_EQ(decay.centre(), (ui::Vec2{616, 118}));
  EXPECT_TRUE(b.drew("TUNE"));
  EXPECT_TRUE(b.drew("0 st"));
  EXPECT_TRUE(b.drew("full"));

  auto sets = [&] { return b.host.commands_of("tamblo_pad_set"); };
  b.drag(tune.centre(), -19, false, knobs);
  auto s = sets();
  ASSERT_FALSE(s.empty());
  std::string gesture = s[0].args["gesture"];
  for (const auto& c : s) {
    EXPECT_EQ(c.args["gesture"], gesture);
    EXPECT_EQ(c.args["pad"], 38);
  }
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u);
  EXPECT_EQ(s.back().args["set"], (Json{{"tune_st", 5.0}})) << "4.8 in whole semitones";
  EXPECT_LE(s.size(), 6u);

  b.host.command_log.clear();
  b.drag(tune.centre(), -190, true, knobs);
  s = sets();
  ASSERT_FALSE(s.empty());
  EXPECT_NEAR(s.back().args["set"]["tune_st"].get<double>(), 9.1, 1e-9) << "0.19 of the travel, in tenths";

  b.host.command_log.clear();
  b.drag(decay.centre(), 63, false, knobs);  // the pointer moves by whole points
  s = sets();
  ASSERT_FALSE(s.empty());
  EXPECT_NEAR(s.back().args["set"]["decay_ms"].get<double>(), tb::pad_drag(7, 10000, 63, false), 1e-9);
  EXPECT_NEAR(tb::pad_drag(7, 10000, 63.33f, false), 1000.0, 0.2) << "a third of the travel down";

  // A double click: nothing on a value at the base, the base value on one that is not.
  auto double_click = [&](ui::Vec2 at) {
    b.host.command_log.clear();
    b.rest();
    for (int i = 0; i < 2; ++i) {
      b.frame(at, false, knobs);
      b.frame(at, true, knobs);
    }
    b.frame(at, false, knobs);
  };
  double_click(tune.centre());
  EXPECT_TRUE(sets().empty());
  b.play(b.dir, Json{{"pads", {{"38", {{"tune_st", 3}}}}}});
  b.frame();
  double_click(tune.centre());
  s = sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"set", {{"tune_st", 0.0}}}}));
}

TEST(TambloPads, KnobReferencesAndSteps) {
  namespace r = dsp::tamblo::pad_row;
  EXPECT_NEAR(tb::pad_reference(r::level_db), 0.8, 1e-12);
  EXPECT_NEAR(tb::pad_reference(r::pan), 0.5, 1e-12);
  EXPECT_EQ(tb::pad_reference(r::decay_ms), 1.0);
  EXPECT_EQ(tb::pad_reference(r::lowpass_hz), 1.0);
  EXPECT_EQ(tb::pad_reference(r::drive), 0.0);
  EXPECT_NEAR(tb::pad_reference(r::choke), 1.0 / 17, 1e-12);
  EXPECT_EQ(tb::pad_step(r::tune_st, 4.8, false), 5.0);
  EXPECT_NEAR(tb::pad_step(r::tune_st, 9.12, true), 9.1, 1e-12);
  EXPECT_EQ(tb::pad_step(r::cents, -3.5, false), -4.0);
  EXPECT_EQ(tb::pad_step(r::drive, 0.123, false), 0.123);
  EXPECT_EQ(tb::pad_drag(r::tune_st, 0, -19, false), 5.0);
  EXPECT_NEAR(tb::pad_drag(r::tune_st, 0, -190, true), 9.1, 1e-12);
  EXPECT_EQ(tb::pad_drag(r::choke, -1, -40, false), 3.0) << "whole groups";
}

}  // namespace
