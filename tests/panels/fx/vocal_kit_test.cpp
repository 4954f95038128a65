// The vocal panels' kit against a recording painter: the frame's areas at both widths, the head
// line with and without room for its legend, the history copy from a tap ring, the scratch kept
// in the per-id memory (and put back on every path), the length and note texts, the robot note,
// and the stepping knob driven through a fake host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/fx/vocal_rhythm/step_knob.h"
#include "panels/theme/palette.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace vr = fx::vocal_rhythm;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Rect;
using ui::Shape;

TEST(FxVocalKit, TheFrameKeepsItsBoxesAndSwitchesAtSevenHundredEighty) {
  ui::Recorder rec;
  const vr::VocalAreas a = vr::layout(rec, {{0, 0}, {820, 480}}, 250);
  EXPECT_TRUE(a.wide);
  EXPECT_EQ(a.view, (Rect{{12, 12}, {550, 378}}));
  EXPECT_EQ(a.side, (Rect{{558, 12}, {808, 378}}));
  EXPECT_EQ(a.row, (Rect{{12, 386}, {808, 468}}));
  EXPECT_EQ(a.row_h, 40);
  EXPECT_EQ(a.knob, 112);
  // The row, then the side box: each filled and outlined inside its edge.
  ASSERT_EQ(rec.shapes().size(), 4u);
  const Rect boxes[] = {a.row, a.row, a.side, a.side};
  for (size_t i = 0; i < 4; ++i) {
    const Shape& s = rec.shapes()[i];
    EXPECT_EQ(s.kind, i % 2 ? Shape::Kind::Rect : Shape::Kind::RectFilled);
    EXPECT_EQ(s.color, i % 2 ? palette::kOutline : palette::kRaised);
    EXPECT_EQ(s.radius, 4);
    EXPECT_EQ((Rect{s.points[0], s.points[1]}), boxes[i]);
  }

  struct Case {
    float width, side, pad, side_w, row_h, knob;
  };
  for (const Case& c : {Case{780, 250, 12, 250, 82, 112}, Case{779, 250, 8, 180, 72, 64},
                        Case{600, 100, 8, 72, 72, 46}, Case{1200, 150, 12, 150, 82, 78}}) {
    SCOPED_TRACE(c.width);
    ui::Recorder r;
    const vr::VocalAreas n = vr::layout(r, {{0, 0}, {c.width, 400}}, c.side);
    EXPECT_EQ(n.wide, c.width >= 780);
    EXPECT_EQ(n.view.min, (ui::Vec2{c.pad, c.pad}));
    EXPECT_FLOAT_EQ(n.side.width(), c.side_w);
    EXPECT_FLOAT_EQ(n.row.height(), c.row_h);
    EXPECT_FLOAT_EQ(n.row.max.y, 400 - c.pad);
    EXPECT_FLOAT_EQ(n.view.max.x, n.side.min.x - 8);
    EXPECT_FLOAT_EQ(n.side.max.y, n.row.min.y - 8);
    EXPECT_FLOAT_EQ(n.knob, c.knob);
  }
}

struct Heads : ::testing::Test {
  Rig rig{{900, 300}};
  ui::Recorder rec{&rig.h.fonts()};
  std::vector<const Shape*> texts() const {
    std::vector<const Shape*> out;
    for (const Shape& s : rec.shapes())
      if (s.kind == Shape::Kind::Text) out.push_back(&s);
    return out;
  }
  size_t swatches() const {
    size_t n = 0;
    for (const Shape& s : rec.shapes()) n += s.kind == Shape::Kind::RectFilled;
    return n;
  }
  void draw(float width) {
    rec.clear();
    vr::title_key(rec, {{10, 50}, {10 + width, 200}}, "PITCH \u00b7 SUNG \u2192 OUT", "PITCH",
                  {{"SUNG", palette::kSung}, {"OUT", palette::kAccent}});
  }
};

TEST_F(Heads, TheLegendNeedsRoomAndTheTitleFallsBackToItsShortForm) {
  draw(500);
  auto t = texts();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->text, "PITCH \u00b7 SUNG \u2192 OUT");
  EXPECT_EQ(t[0]->color, palette::kTextFaint);
  EXPECT_FLOAT_EQ(t[0]->points[0].x, 18);
  // The legend from the right: the last item first, its name ending 8 points in.
  EXPECT_EQ(t[1]->text, "OUT");
  EXPECT_EQ(t[2]->text, "SUNG");
  EXPECT_EQ(t[1]->color, palette::kTextDim);
  ASSERT_EQ(swatches(), 2u);
  const Shape* out_swatch = nullptr;
  for (const Shape& s : rec.shapes())
    if (s.kind == Shape::Kind::RectFilled && s.color == palette::kAccent) out_swatch = &s;
  ASSERT_NE(out_swatch, nullptr);
  EXPECT_FLOAT_EQ(out_swatch->points[1].x - out_swatch->points[0].x, 8);
  EXPECT_FLOAT_EQ(out_swatch->points[0].y, 58.5f);
  EXPECT_FLOAT_EQ(out_swatch->points[1].y, 61.5f);
  EXPECT_LT(out_swatch->points[1].x, t[1]->points[0].x);

  // Narrower: at some width the legend goes and the full title has the whole room again; then
  // only the short title fits; then nothing.
  bool legend_went = false, short_seen = false, none_seen = false;
  for (float w = 500; w > 10; w -= 1) {
    draw(w);
    t = texts();
    const bool legend = swatches() > 0;
    if (!legend) legend_went = true;
    if (legend_went) EXPECT_EQ(swatches(), 0u) << w;  // it never comes back narrower
    if (!legend && t.size() == 1 && t[0]->text == "PITCH") short_seen = true;
    if (t.empty()) none_seen = true;
    if (!legend) EXPECT_LE(t.size(), 1u) << w;
    if (legend_went && !t.empty() && t[0]->text != "PITCH") EXPECT_FALSE(short_seen) << w;
  }
  EXPECT_TRUE(legend_went);
  EXPECT_TRUE(short_seen);
  EXPECT_TRUE(none_seen);
}

TEST(FxVocalKit, HistoriesCopyTheNewestValuesOfARing) {
  dsp::tap::TapRing ring(8);
  std::vector<float> out{7, 7, 7};
  vr::hist_into(ring, 0, out);
  EXPECT_TRUE(out.empty());
  for (int i = 1; i <= 5; ++i) ring.push(float(i));
  vr::hist_into(ring, 10, out);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
  // Wrapped: 20 written, the newest min(n, capacity) at the end, an older longer vector cut.
  for (int i = 6; i <= 20; ++i) ring.push(float(i));
  vr::hist_into(ring, 3, out);
  EXPECT_EQ(out, (std::vector<float>{18, 19, 20}));
  vr::hist_into(ring, 9, out);
  EXPECT_EQ(out, (std::vector<float>{0, 13, 14, 15, 16, 17, 18, 19, 20}));
  // The same length again reuses the vector.
  const float* data = out.data();
  testing_support::AllocCounter count;
  vr::hist_into(ring, 9, out);
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_EQ(out.data(), data);
}

TEST(FxVocalKit, TheScratchOutlivesAFrameAndIsPutBackOnEveryPath) {
  Rig rig;
  const float* kept = nullptr;
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    const ui::Id id = vr::scratch_id(u, "voice_scr", "plugin");
    EXPECT_NE(id, vr::scratch_id(u, "rider_scr", "plugin"));
    EXPECT_NE(id, vr::scratch_id(u, "voice_scr", "other"));
    vr::Scratch s = vr::scratch_take(u, id);
    EXPECT_TRUE(s.first.empty() && s.second.empty() && s.third.empty());
    s.first.assign(600, 1.0f);
    s.third.assign(4, 2.0f);
    kept = s.first.data();
    vr::scratch_put(u, id, std::move(s));
  });
  // A drawer that leaves early still puts the vectors back through its lease.
  auto early = [&](const ui::Ui& u, bool leave) {
    vr::ScratchLease s(u, vr::scratch_id(u, "voice_scr", "plugin"));
    EXPECT_EQ(s->first.data(), kept);
    if (leave) return;
    s->second.assign(3, 5.0f);
  };
  for (bool leave : {true, false}) rig.frame(std::nullopt, false, [&](const ui::Ui& u) { early(u, leave); });
  rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    const ui::Id id = vr::scratch_id(u, "voice_scr", "plugin");
    uint64_t allocations = 0;
    vr::Scratch s;
    {
      testing_support::AllocCounter take;
      s = vr::scratch_take(u, id);
      allocations += take.allocations();
    }
    // What it leaves in its place is three empty vectors.
    const vr::Scratch* left = u.memory().get<vr::Scratch>(id);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->first.empty() && left->second.empty() && left->third.empty());
    EXPECT_EQ(s.first.data(), kept);
    EXPECT_EQ(s.first.size(), 600u);
    EXPECT_EQ(s.second, (std::vector<float>{5, 5, 5}));
    EXPECT_EQ(s.third.size(), 4u);
    {
      testing_support::AllocCounter put;
      vr::scratch_put(u, id, std::move(s));
      allocations += put.allocations();
    }
    EXPECT_EQ(allocations, 0u);  // the vectors move, and the record stays where it was
  });
}

TEST(FxVocalKit, LengthsNotesAndTheRobotNote) {
  struct Len {
    double beats;
    const char* text;
  };
  for (const Len& c : {Len{4, "1 bar"}, Len{8, "2 bars"}, Len{12, "3 bars"}, Len{6, "1/1."}, Len{3, "1/2."},
                       Len{1.5, "1/4."}, Len{0.375, "1/16."}, Len{0.1875, "1/32."}, Len{0.2, "1/20"},
                       Len{0.3, "1/20."}, Len{1, "1/4"}, Len{2, "1/2"}, Len{0.25, "1/16"}, Len{0.125, "1/32"},
                       Len{0.7, "0.70 beats"}, Len{5, "5.00 beats"}, Len{0, "0.00 beats"}})
    EXPECT_EQ(vr::beats_label(c.beats), c.text) << c.beats;

  struct Note {
    float note;
    const char* name;
  };
  for (const Note& c : {Note{60, "C4"}, Note{59.5f, "C4"}, Note{59.49f, "B3"}, Note{9, "A-1"}, Note{-1, "B-2"},
                        Note{-0.5f, "B-2"}, Note{-12, "C-2"}, Note{-13, "B-3"}, Note{127, "G9"},
                        Note{std::numeric_limits<float>::quiet_NaN(), "C-1"}})
    EXPECT_EQ(vr::note_name(c.note), c.name) << c.note;

  struct Robot {
    double value;
    int note;
  };
  for (const Robot& c : {Robot{11.6, 11}, Robot{-0.4, 0}, Robot{4.5, 5}, Robot{3.49, 3}, Robot{40, 11},
                         Robot{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    model::Plugin m{.device_id = "voice"};
    m.params["robot_note"] = c.value;
    EXPECT_EQ(vr::self_robot_note(m), c.note) << c.value;
  }
  EXPECT_EQ(vr::self_robot_note(model::Plugin{.device_id = "voice"}), 9);
}

// The stepping knob on the halftime window's length: the drag rule, the exact values it sends,
// the position between listed values and a device without the row.
struct Step {
  FakeHost host{[] {
    const dsp::BuiltinInfo* info = dsp::builtin_info("halftime");
    return std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end());
  }()};
  model::Plugin model{.instance_id = "plugin", .device_id = "halftime"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  Rig rig{{400, 400}};
  std::vector<double> values{0.25, 0.5, 1, 1.5, 2, 3, 4};
  std::string name = "length_beats";
  Step() { rig.record = true; }
  void draw(const ui::Ui& u) { vr::step_knob(fx, u, model, name, "LENGTH", values, 200, 200, 48, palette::kAccent); }
  // The value a drag of dy points from `from` leaves.
  double drag(float dy, bool shift, double from = 1) {
    host.values[name] = from;
    host.log.clear();
    Rig::drag({200, 200}, dy, shift, [&](std::optional<ui::Vec2> at, bool down, bool sh) {
      rig.frame(at, down, [&](const ui::Ui& u) { draw(u); }, false, sh);
    });
    return host.values[name];
  }
  std::vector<Shape> knob_shapes() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind != Shape::Kind::Text) out.push_back(s);
    return out;
  }
};

TEST(FxVocalKit, TheStepKnobMovesOneListedValuePerTwentyTwoPoints) {
  struct Case {
    float dy;
    bool shift;
    double value;
  };
  // From index 2 (1 beat): round(2 - dy / 22), halves away from zero, so 11 points up step once
  // and 11 points down (1.5) do not.
  for (const Case& c : {Case{-10, false, 1}, Case{-11, false, 1.5}, Case{-32, false, 1.5}, Case{-33, false, 2},
                        Case{11, false, 1}, Case{12, false, 0.5}, Case{-400, false, 4}, Case{400, false, 0.25},
                        Case{-29, true, 1}, Case{-30, true, 1.5}, Case{-60, true, 1.5}, Case{-90, true, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.dy << (c.shift ? " shift" : ""));
    Step s;
    EXPECT_EQ(s.drag(c.dy, c.shift), c.value);
    if (c.value == 1) continue;
    // One gesture on the parameter.
    ASSERT_GE(s.host.log.size(), 3u);
    EXPECT_EQ(s.host.log.front(), (Event{Event::Begin, "length_beats"}));
    EXPECT_EQ(s.host.log.back(), (Event{Event::End, "length_beats"}));
  }
}

TEST(FxVocalKit, TheStepKnobSendsListedValuesExactlyAndShowsTheNearestOne) {
  {  // A thirty-second, a dotted thirty-second and a dotted sixty-fourth go out as listed, where
     // a display step of 0.01 would send 0.13, 0.19 and 0.09; the row's range still holds (the
     // window is at least a sixteenth).
    Step s;
    s.name = "slice_beats";
    s.values = {0.0625, 0.09375, 0.125, 0.1875, 0.25};
    EXPECT_EQ(s.drag(22, false, 0.25), 0.1875);
    EXPECT_EQ(s.drag(44, false, 0.25), 0.125);
    EXPECT_EQ(s.drag(66, false, 0.25), 0.09375);
    s.name = "length_beats";
    EXPECT_EQ(s.drag(-22, false, 0.0625), 0.25);  // from below the row: held to its minimum
  }
  // Between two listed values the knob stands where the nearer one does.
  auto shapes_at = [](double v) {
    Step s;
    s.host.values["length_beats"] = v;
    s.rig.frame(std::nullopt, false, [&](const ui::Ui& u) { s.draw(u); });
    return s.knob_shapes();
  };
  const auto at_one = shapes_at(1), at_one_and_half = shapes_at(1.5);
  ASSERT_FALSE(at_one.empty());
  bool moved = at_one.size() != at_one_and_half.size();
  for (size_t i = 0; !moved && i < at_one.size(); ++i) moved = at_one[i].points != at_one_and_half[i].points;
  EXPECT_TRUE(moved);
  for (double v : {1.2, 1.24}) {
    const auto between = shapes_at(v);
    ASSERT_EQ(between.size(), at_one.size()) << v;
    for (size_t i = 0; i < between.size(); ++i) EXPECT_EQ(between[i].points, at_one[i].points) << v << " " << i;
  }
  const auto nearer_up = shapes_at(1.3);
  ASSERT_EQ(nearer_up.size(), at_one_and_half.size());
  for (size_t i = 0; i < nearer_up.size(); ++i) EXPECT_EQ(nearer_up[i].points, at_one_and_half[i].points) << i;

  // The caption and the length's text below the knob.
  Step s;
  s.host.values["length_beats"] = 6;
  s.rig.frame(std::nullopt, false, [&](const ui::Ui& u) { s.draw(u); });
  const Shape* caption = s.rig.text_shape("LENGTH");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->color, palette::kTextDim);
  const Shape* value = s.rig.text_shape("1/1.");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->family, ui::Family::Num);
  EXPECT_EQ(value->color, palette::kText);
  EXPECT_EQ(vr::step_hover("the window"), "the window\nDrag up/down to step");

  // A device without the row draws nothing and takes no drag.
  Step none;
  none.model.device_id = "voice";
  EXPECT_EQ(none.drag(-100, false), 1);
  EXPECT_TRUE(none.rig.rec.shapes().empty());
  EXPECT_TRUE(none.host.log.empty());
}

}  // namespace
