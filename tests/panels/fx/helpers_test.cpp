// The shared effect-panel controls against a recording host and painter: the small knob's
// tapers, travel, reset, placement and colours; the captioned choice; the switch; the imager's
// formatter; and the inline panels' drag handles, metrics, knob rows and grey accent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/color.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space.h"
#include "panels/kit/choice.h"
#include "panels/ui/cursor.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using fx::space::Taper;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// The control tests draw through a Rig frame by frame, most of them from a Bench, and then read
// two records: the shapes the recorder kept and the events in the fake host's log. A gesture is a
// run of frames, one for each pointer position and button state, and the ones here begin with the
// button up so that the press is a change. A completed edit must reach the host as Begin, its
// values, then End. The taper, formatter, metrics, row and accent checks call plain functions and
// need no frame.
const ui::Color kTeal = ui::Color::hex(0x4FB3C8);
// Expected in place of a control's own accent while the model's bypass is nonzero, and also as the
// fixed caption colour of choice_cap.
const ui::Color kGrey = ui::Color::hex(0x6E757F);

// An unknown device fails the test but does not stop it, because EXPECT_NE carries on; the empty
// list returned then keeps the null pointer from being followed.
std::vector<dsp::ParamSpec> rows_of(std::string_view device) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(device);
  EXPECT_NE(info, nullptr) << device;
  return info ? std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end()) : std::vector<dsp::ParamSpec>{};
}

// A host over a device's rows, the device model and a drawer over both.
struct Bench {
  // The host and state must stay declared above fx: members are built in declaration order, and fx
  // is handed both of them.
  FakeHost host;
  model::Plugin model;
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  Rig rig;
  explicit Bench(std::string_view device)
      : host(rows_of(device)), model{.instance_id = "plugin", .device_id = std::string(device)} {}
  // Writes the value to the host and the model alike, so a control sees the same number whichever
  // it reads. It goes straight into the maps and not through an edit, so a later check of the log
  // sees the gesture alone.
  void set(std::string_view name, double v) {
    host.values[std::string(name)] = v;
    model.params[std::string(name)] = v;
  }
};

// Copies the matching shapes in the order they were drawn; callers pick shapes by index, so that
// order is part of what they test.
std::vector<Shape> of(const ui::Recorder& rec, Shape::Kind k) {
  std::vector<Shape> out;
  for (const Shape& s : rec.shapes())
    if (s.kind == k) out.push_back(s);
  return out;
}

TEST(FxSknob, TapersPlaceTheirMiddleValuesAtHalf) {
  // 632.456 is the geometric middle, sqrt(20 * 20000), and 125 is 500 * 0.5 squared. The
  // taper_value checks below run the same pairs backwards, so the two functions must stay inverses
  // of each other.
  EXPECT_NEAR(fx::space::taper_pos(20, 20000, Taper::Log, 632.456), 0.5, 1e-5);
  EXPECT_NEAR(fx::space::taper_pos(0, 500, Taper::Squared, 125), 0.5, 1e-12);
  EXPECT_NEAR(fx::space::taper_pos(0, 1, Taper::Linear, 0.25), 0.25, 1e-12);
  EXPECT_NEAR(fx::space::taper_value(20, 20000, Taper::Log, 0.5), 632.456, 1e-3);
  EXPECT_NEAR(fx::space::taper_value(0, 500, Taper::Squared, 0.5), 125, 1e-12);
  // Outside the range and not a number: the ends, never a position outside 0..1.
  EXPECT_EQ(fx::space::taper_pos(20, 20000, Taper::Log, 5), 0.0);
  EXPECT_EQ(fx::space::taper_pos(20, 20000, Taper::Log, 1e9), 1.0);
  EXPECT_EQ(fx::space::taper_pos(0, 1, Taper::Linear, std::nan("")), 0.0);
  // A logarithmic taper on a row from 0 or below takes the linear position.
  EXPECT_NEAR(fx::space::taper_pos(0, 500, Taper::Log, 250), 0.5, 1e-12);
  // The linear fallback gives (0 + 2000) / 4000 = 0.5; a logarithm has no value for the low end
  // here. The next check holds taper_value to the same fallback, without which a knob would jump
  // between its drawn and its dragged position.
  EXPECT_NEAR(fx::space::taper_pos(-2000, 2000, Taper::Log, 0), 0.5, 1e-12);
  EXPECT_NEAR(fx::space::taper_value(0, 500, Taper::Log, 0.5), 250, 1e-12);
}

// Drags the knob at (200, 150) up by `dy` points (with Shift when `fine`); answers the value shown.
double drag(Bench& b, std::string_view name, double start, float dy, bool big, bool fine) {
  // The start value is set before the first frame, so the press picks it up as the origin of the
  // drag.
  b.set(name, start);
  double shown = 0;
  const ui::Vec2 at{200, 150};
  auto knob = [&](const ui::Ui& u) {
    fx::space::sknob(b.fx, u, b.model, name, "MIX", kTeal, at.x, at.y, 40, Taper::Linear, {}, big);
    // Read after the knob has run in each frame, so the value answered is the one left by the last
    // frame, after the release.
    shown = b.host.model(name);
  };
  b.rig.frame(at, false, knob, false, fine);
  b.rig.frame(at, true, knob, false, fine);
  // Moves in steps of 5 points, with y growing downward, so up is a smaller y. Pass a `dy` that is
  // a multiple of 5: any remainder would first appear in the release frame.
  for (float d = 5; d <= dy; d += 5) b.rig.frame(ui::Vec2{at.x, at.y - d}, true, knob, false, fine);
  b.rig.frame(ui::Vec2{at.x, at.y - dy}, false, knob, false, fine);
  b.rig.frame(ui::Vec2{at.x, at.y - dy}, false, knob, false, fine);
  return shown;
}

TEST(FxSknob, TravelCoversTheRangeIn230BigPoints190SmallAnd1000WithShift) {
  {
    Bench b("reverb");
    // 115 of 230 points is half the range of 0..1, so 0.25 becomes 0.75. The small knob below gets
    // the same half from 95 of 190.
    EXPECT_NEAR(drag(b, "mix", 0.25, 115, true, false), 0.75, 1e-9);
    ASSERT_FALSE(b.host.log.empty());
    EXPECT_EQ(b.host.log.front().kind, Event::Begin);
    EXPECT_EQ(b.host.log.back().kind, Event::End);
  }
  {
    Bench b("reverb");
    EXPECT_NEAR(drag(b, "mix", 0.25, 95, false, false), 0.75, 1e-9);
  }
  {
    Bench b("reverb");
    // With Shift the travel is 1000 points for either size: 500 points move the big knob by 0.5,
    // and 1000 take the small one from end to end.
    EXPECT_NEAR(drag(b, "mix", 0.0, 500, true, true), 0.5, 1e-9);
  }
  {
    Bench b("reverb");
    EXPECT_NEAR(drag(b, "mix", 0.0, 1000, false, true), 1.0, 1e-9);
  }
}

TEST(FxSknob, ADoubleClickSendsTheDefaultOnlyWhenTheValueIsAway) {
  const double def = 0.2;  // the reverb's mix
  // The three distances are exactly at the default, within rounding of it, and clearly away. The
  // middle one, 1e-8, must count as being at the default, or a reset would send an edit that
  // changes nothing visible.
  for (double away : {0.0, 1e-8, 0.01}) {
    Bench b("reverb");
    b.set("mix", def + away);
    b.host.log.clear();
    auto knob = [&](const ui::Ui& u) {
      fx::space::sknob(b.fx, u, b.model, "mix", "MIX", kTeal, 100, 100, 40, Taper::Linear, {}, false);
    };
    for (bool down : {false, true, false, true, false}) b.rig.frame(ui::Vec2{100, 100}, down, knob);
    if (away < 1e-3) {
      EXPECT_TRUE(b.host.log.empty()) << away;
    } else {
      // The whole log is compared, so the first click of the pair must not send anything of its
      // own, and the default must arrive once, bracketed by one Begin and one End.
      const std::vector<Event> want{{Event::Begin, "mix"}, {Event::Value, "mix", def}, {Event::End, "mix"}};
      EXPECT_EQ(b.host.log, want);
    }
  }
}

// The value arc: the third polyline of the knob; answers its first point.
ui::Vec2 arc_start(const ui::Recorder& rec) {
  // Relies on the knob's drawing order: a polyline added before the value arc moves the index and
  // breaks the tests that use this.
  const auto lines = of(rec, Shape::Kind::Polyline);
  EXPECT_GE(lines.size(), 3u);
  return lines.size() >= 3 ? lines[2].points.front() : ui::Vec2{};
}

TEST(FxSknob, ABipolarRowDrawsItsArcFromTheMiddleAndARowFromZeroFromTheStart) {
  Bench eq("eq");
  eq.rig.record = true;
  eq.set("output_db", 12);
  eq.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    fx::space::sknob(eq.fx, u, eq.model, "output_db", "OUT", kTeal, 100, 100, 40, Taper::Linear, {}, false);
  });
  // The arc's origin is told by its side of the centre (100, 100). From the middle of the range it
  // is straight above, with the same x and a smaller y.
  const ui::Vec2 mid = arc_start(eq.rig.rec);
  EXPECT_NEAR(mid.x, 100.0f, 0.01f);
  EXPECT_LT(mid.y, 100.0f);

  Bench verb("reverb");
  verb.rig.record = true;
  verb.set("mix", 0.5);
  verb.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    fx::space::sknob(verb.fx, u, verb.model, "mix", "MIX", kTeal, 100, 100, 40, Taper::Linear, {}, false);
  });
  const ui::Vec2 start = arc_start(verb.rig.rec);
  EXPECT_LT(start.x, 100.0f);  // the start of the 270-degree sweep, down on the left
  EXPECT_GT(start.y, 100.0f);
}

// The text shapes a reference painter records for a caption and a value at the given places.
struct Texts {
  Shape label, value;
};
// Draws the expected texts with the same widgets and the same fonts as the knob, so the centred
// positions can be compared exactly without knowing any glyph widths. Taking shapes 0 and 1
// assumes that each call records one shape.
Texts reference(const ui::FontSet* fonts, ui::Vec2 label_at, ui::Color label_colour, std::string_view value_text,
                ui::Vec2 value_at, float value_size, ui::Color value_colour) {
  ui::Recorder r(fonts);
  widgets::caps(r, label_at, ui::Anchor::center(), "MIX", label_colour);
  widgets::num(r, value_at, ui::Anchor::center(), value_text, value_size, value_colour);
  return {r.shapes()[0], r.shapes()[1]};
}

TEST(FxSknob, BigAndSmallPlaceAndColourTheirLabelAndValue) {
  for (bool big : {true, false}) {
    Bench b("reverb");
    b.rig.record = true;
    b.set("mix", 0.5);
    b.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      fx::space::sknob(b.fx, u, b.model, "mix", "MIX", kTeal, 100, 100, 40, Taper::Linear,
                       [](double v) { return std::to_string(int(v * 100)) + "%"; }, big);
    });
    const auto texts = of(b.rig.rec, Shape::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The offsets are from the knob's centre at y = 100: the big knob's caption is 30 below and
    // its value 44, the small one's 29 and 41. The big knob also tints its value with a paler
    // shade of the accent, while the small one keeps it neutral.
    const Texts want = big ? reference(&b.rig.h.fonts(), {100, 130}, ui::Color::hex(0xD9DCE1), "50%", {100, 144}, 11.0f,
                                       ui::Color::hex(0xB0DDE6))
                           : reference(&b.rig.h.fonts(), {100, 129}, ui::Color::hex(0x9AA0A9), "50%", {100, 141}, 9.5f,
                                       ui::Color::hex(0xD9DCE1));
    for (size_t i = 0; i < 2; ++i) {
      const Shape& got = texts[i];
      const Shape& exp = i == 0 ? want.label : want.value;
      EXPECT_EQ(got.text, exp.text) << big;
      EXPECT_EQ(got.points.front(), exp.points.front()) << big << " " << got.text;
      EXPECT_EQ(got.size, exp.size) << big << " " << got.text;
      EXPECT_EQ(got.color, exp.color) << big << " " << got.text;
      EXPECT_EQ(got.family, exp.family) << big << " " << got.text;
    }
  }
}

TEST(FxSknob, TheSecondFlagGreysEveryKnobAndAnUnknownNameDrawsNothing) {
  Bench b("reverb");
  b.rig.record = true;
  b.model.bypass = 1;
  b.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    fx::space::sknob(b.fx, u, b.model, "mix", "MIX", kTeal, 100, 100, 40, Taper::Linear, {}, false);
    fx::space::sknob(b.fx, u, b.model, "predelay_ms", "PRE", ui::Color::hex(0xE3A545), 200, 100, 40, Taper::Squared, {},
                     false);
  });
  // Two different accents are passed in, and neither may survive. Counting the grey shapes keeps
  // the test from passing on an empty recording.
  int grey = 0;
  for (const Shape& s : b.rig.rec.shapes()) {
    EXPECT_NE(s.color, kTeal);
    EXPECT_NE(s.color, ui::Color::hex(0xE3A545));
    grey += s.color == kGrey;
  }
  EXPECT_GE(grey, 2);

  // Drops the two grey knobs, and lifting the bypass leaves the unknown name as the only reason
  // for nothing to be drawn.
  b.rig.rec.clear();
  b.host.log.clear();
  b.model.bypass = 0;
  auto nope = [&](const ui::Ui& u) {
    fx::space::sknob(b.fx, u, b.model, "nope", "X", kTeal, 100, 100, 40, Taper::Linear, {}, true);
  };
  // A full double-click over the knob's place: a name without a row must take no press and send no
  // reset, besides drawing nothing.
  for (bool down : {false, true, false, true, false}) b.rig.frame(ui::Vec2{100, 100}, down, nope);
  EXPECT_TRUE(b.rig.rec.shapes().empty());
  EXPECT_TRUE(b.host.log.empty());
  // The host still has the reverb's rows, including "mix", so an empty recording shows that the
  // knob looks its row up by the model's device and not by what the host knows.
  model::Plugin other{.instance_id = "plugin", .device_id = "no-such-device"};
  b.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    fx::space::sknob(b.fx, u, other, "mix", "MIX", kTeal, 100, 100, 40, Taper::Linear, {}, true);
  });
  EXPECT_TRUE(b.rig.rec.shapes().empty());
}

TEST(FxChoiceCap, BelowZeroOrNotANumberSelectsTheFirstAndAPickIsOneShot) {
  for (double v : {-1.0, std::nan("")}) {
    Bench b("reverb");
    b.rig.record = true;
    b.host.values["algo"] = v;
    const ui::Rect box{{10, 40}, {130, 60}};
    const std::vector<std::string> labels{"A", "B", "C"};
    b.rig.frame(std::nullopt, false,
                [&](const ui::Ui& u) { fx::color::choice_cap(b.fx, u, box, "algo", "ALGO", labels, kTeal); });
    const kit::SelectedLook look = kit::selected_look(kTeal);
    bool first_selected = false;
    // The selected segment is found by its fill colour, and it is the first one when its left edge
    // lies within a point of the box's. The last matching rectangle decides.
    for (const Shape& s : of(b.rig.rec, Shape::Kind::RectFilled))
      if (s.color == look.fill) first_selected = s.points[0].x <= box.min.x + 1;
    EXPECT_TRUE(first_selected) << v;
    ui::Recorder ref(&b.rig.h.fonts());
    widgets::caps(ref, {11, 32}, ui::Anchor::left_center(), "ALGO", kGrey);
    const auto texts = of(b.rig.rec, Shape::Kind::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "ALGO");
    EXPECT_EQ(texts[0].points.front(), ref.shapes()[0].points.front());
    EXPECT_EQ(texts[0].color, kGrey);
  }
  Bench b("reverb");
  const ui::Rect box{{10, 40}, {130, 60}};
  const std::vector<std::string> labels{"A", "B", "C"};
  // Three labels share 120 points, 40 each, so x = 110 falls in the third segment, 90..130, and
  // the pick sends index 2. This first frame only hovers and must send nothing.
  b.rig.frame(ui::Vec2{110, 50}, false, [&](const ui::Ui& u) {
    fx::color::choice_cap(b.fx, u, box, "algo", "ALGO", labels, kTeal);
  });
  EXPECT_TRUE(b.host.log.empty());
  for (bool down : {true, false})
    b.rig.frame(ui::Vec2{110, 50}, down,
                [&](const ui::Ui& u) { fx::color::choice_cap(b.fx, u, box, "algo", "ALGO", labels, kTeal); });
  const std::vector<Event> want{{Event::Begin, "algo"}, {Event::Value, "algo", 2.0}, {Event::End, "algo"}};
  EXPECT_EQ(b.host.log, want);
}

TEST(FxSwitch, ShownOnSendsZeroShownOffSendsOneAndNothingWithoutAClick) {
  for (bool on : {true, false}) {
    Bench b("saturator");
    const ui::Rect box{{10, 10}, {70, 30}};
    auto draw = [&](const ui::Ui& u) {
      // The shown state is an argument and the host's value is left alone in both rounds, so the
      // value sent must be the opposite of `on` and not of anything stored.
      fx::color::toggle_switch(b.fx, u, box, b.model.instance_id, "auto_gain", "AUTO", on, kTeal, "keeps the level");
    };
    b.rig.frame(ui::Vec2{40, 20}, false, draw);
    b.rig.frame(ui::Vec2{40, 20}, false, draw);
    EXPECT_TRUE(b.host.log.empty());
    b.rig.frame(ui::Vec2{40, 20}, true, draw);
    b.rig.frame(ui::Vec2{40, 20}, false, draw);
    const std::vector<Event> want{{Event::Begin, "auto_gain"}, {Event::Value, "auto_gain", on ? 0.0 : 1.0},
                                  {Event::End, "auto_gain"}};
    EXPECT_EQ(b.host.log, want) << on;
  }
}

TEST(FxImagerFormat, OffBelowTwentyHertz) {
  EXPECT_EQ(fx::imager_hz(0), "off");
  EXPECT_EQ(fx::imager_hz(19.99), "off");
  EXPECT_EQ(fx::imager_hz(20), "20.0 Hz");
  // The threshold itself already counts as a frequency and takes the shared formatting.
  EXPECT_EQ(fx::imager_hz(20), kit::fmt_hz(20));
}

TEST(FxInline, MetricsKnobRowsAndTheGreyAccent) {
  // The wide layout starts at exactly 780 points; half a point less is still narrow.
  EXPECT_FALSE(fx::inline_panel::metrics({{0, 0}, {779.5f, 300}}).wide);
  const auto wide = fx::inline_panel::metrics({{0, 0}, {780, 300}});
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.margin, 12.0f);
  EXPECT_EQ(wide.knob, 44.0f);
  EXPECT_EQ(fx::inline_panel::metrics({{0, 0}, {500, 300}}).knob, 30.0f);

  // The pitch is the knob plus 62, here 106, and the row is centred: 247 and 353 add up to the
  // width of 600. The centre's y is the top plus 8, half the knob (22) and 2 more.
  const auto few = fx::inline_panel::knob_row({{0, 200}, {600, 300}}, 2, 44);
  ASSERT_EQ(few.size(), 2u);
  EXPECT_FLOAT_EQ(few[1].x - few[0].x, 106.0f);  // 44 + 62
  EXPECT_FLOAT_EQ(few[0].x + few[1].x, 600.0f);
  EXPECT_FLOAT_EQ(few[0].y, 200 + 8 + 22 + 2);
  // Ten knobs at the full pitch of 30 + 62 = 92 would need 920 points, so the pitch shrinks to an
  // equal share, 300 / 10 = 30.
  const auto many = fx::inline_panel::knob_row({{0, 0}, {300, 100}}, 10, 30);
  EXPECT_FLOAT_EQ(many[1].x - many[0].x, 30.0f);

  model::Plugin m{.instance_id = "plugin", .device_id = "gate"};
  EXPECT_EQ(fx::inline_panel::accent(m, ui::Color::hex(0x58B98A)), ui::Color::hex(0x58B98A));
  m.bypass = 1;
  EXPECT_EQ(fx::inline_panel::accent(m, ui::Color::hex(0x58B98A)), kGrey);
}

TEST(FxInline, AHoveredHandleTakesTheResizeCursorAndAWhiteLine) {
  using fx::inline_panel::Line;
  const model::Plugin m{.instance_id = "plugin", .device_id = "gate"};
  const ui::Rect plot{{20, 20}, {420, 220}};
  const ui::Color amber = ui::Color::hex(0xE3A545);
  // Each line stands at coordinate 100. A pointer 4 points off must grab it, while 20 off the
  // horizontal or 10 off the vertical must not. The resting widths differ by direction, 1.5 and 1,
  // but a hot line is 2 in both.
  struct Case {
    Line line;
    ui::Vec2 pointer;
    bool hot;
    ui::Cursor cursor;
    float width;
  };
  const Case cases[] = {
      {Line::Horizontal, {200, 104}, true, ui::Cursor::ResizeV, 2.0f},
      {Line::Horizontal, {200, 120}, false, ui::Cursor::Default, 1.5f},
      {Line::Vertical, {96, 150}, true, ui::Cursor::ResizeH, 2.0f},
      {Line::Vertical, {110, 150}, false, ui::Cursor::Default, 1.0f},
  };
  for (const Case& c : cases) {
    // A fresh Rig for each case, so no hover carries over from the one before.
    Rig rig;
    rig.record = true;
    fx::inline_panel::Handle h;
    ui::Cursor cursor = ui::Cursor::Default;
    auto draw = [&](const ui::Ui& u) {
      h = fx::inline_panel::grab_line(u, m, "thr", c.line, 100, plot, amber);
      // Read inside the frame, right after the handle has had its chance to ask for a cursor; both
      // results are overwritten by the second frame, which is the one checked.
      cursor = ui::wanted_cursor();
    };
    rig.frame(c.pointer, false, draw);
    rig.frame(c.pointer, false, draw);
    EXPECT_EQ(h.hot, c.hot);
    EXPECT_EQ(cursor, c.cursor);
    const auto lines = of(rig.rec, Shape::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].width, c.width);
    EXPECT_EQ(lines[0].color, c.hot ? ui::Color::hex(0xFFFFFF) : amber);
    // The id is built from the instance and the row name, which keeps the handles of two plugins
    // with the same row apart.
    EXPECT_EQ(h.resp.id, ui::Id::root().with("grab", "plugin", "thr"));
  }
}

}  // namespace
