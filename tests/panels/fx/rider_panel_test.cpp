// The vocal rider's panel against a recording painter, a fake host over the device's rows and a
// fake tap (and once the device's own tap): the level plot and ride lane's places, the lines at
// their levels with their captions, the gate shade, the traces and the ride band, the lane's
// scale for several ranges (a range of 0 rides nothing), what a drag of a line sends, the side
// box's status, ride text and meter, the guide's link, the knob row, the grey look, what a steady
// frame allocates; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "panels/fx/panel_list.h"
#include "panels/fx/vocal_rhythm/rider_panel.h"
#include "panels/host/open_url.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/cursor.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace vr = fx::vocal_rhythm;
namespace meter = dsp::vocal_rhythm::rider::meter;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;

const Color kGold = Color::hex(0xE3A545);
const Color kGreen = Color::hex(0x58B98A);
const Color kCyan = Color::hex(0x4FB3C8);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("rider");
  return {info->params.begin(), info->params.end()};
}

// The 820 x 480 panel: the view (12, 12) .. (630, 378), the side box from 638, the knob row from
// 386 to 468.
const ui::Rect kView{{12, 12}, {630, 378}};

struct Panel {
  FakeHost host{rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "rider"};
  fx::FxUi state;
  std::shared_ptr<dsp::tap::FxTap> tap;
  vr::RiderPanel panel;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  double now = 0.0;
  bool live = true;
  std::map<std::string, ui::Rect, std::less<>> exposed;
  ui::Cursor cursor = ui::Cursor::Default;
  Panel() { rig.record = true; }
  void set(const std::string& name, double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  void make_tap() {
    tap = dsp::tap::FxTap::make(3, 1024);
    tap->set_rates(48000, 120);
  }
  // One history value per ring: input and output levels (linear) and the ride (dB).
  void push(float in, float out, float ride) {
    tap->rings[0]->push(in);
    tap->rings[1]->push(out);
    tap->rings[2]->push(ride);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(
        at, down,
        [this](const ui::Ui& u) {
          ui::Ui e = u;
          exposed.clear();
          e.set_exposer([](void* to, std::string_view name, ui::Rect r) {
            (*static_cast<std::map<std::string, ui::Rect, std::less<>>*>(to))[std::string(name)] = r;
          }, &exposed);
          fx::Fx<FakeHost> f{now, host, nullptr, state, 0.0, live};
          vr::rider_panel(f, e, rect, model, tap.get(), panel);
          cursor = ui::wanted_cursor();
        },
        false, shift);
    now += 1.0 / 60.0;
  }
  // A drag as a user makes it, after the pointer rested away for half a second (so that no two
  // presses make a double-click).
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    for (int i = 0; i < 30; ++i) frame(ui::Vec2{1, 470});
    Rig::drag(from, dy, shift, [&](std::optional<ui::Vec2> at, bool down, bool s) { frame(at, down, s); });
  }
  vr::RiderAreas areas() const { return vr::rider_areas(kView); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  std::vector<Shape> lines(Color c, float width) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if (s.color == c && s.width == width) out.push_back(s);
    return out;
  }
  // The gate shade: black at 0x46 over the plot's width.
  std::vector<Shape> shades() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.color == ui::at_opacity(palette::kShade, 0x46)) out.push_back(s);
    return out;
  }
  // The lane's scale lines, top to bottom as drawn: -range, 0, +range.
  std::vector<Shape> scale() const {
    std::vector<Shape> out;
    const vr::RiderAreas a = areas();
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if (s.width == 1 && s.points[0].x == kView.min.x && s.points[1].x == kView.max.x && s.points[0].y > a.t &&
          (s.color == palette::kUnity || s.color == palette::kGridMinor))
        out.push_back(s);
    return out;
  }
};

TEST(FxRiderPanel, ThePlotTheLaneTheLinesAndTheKnobsStandInTheirPlaces) {
  Panel pn;
  pn.frame();
  const vr::RiderAreas a = pn.areas();
  EXPECT_EQ(a.L.min, (ui::Vec2{12, 33}));
  EXPECT_FLOAT_EQ(a.L.max.x, 630);
  EXPECT_NEAR(a.L.max.y, 259.7f, 1e-3);
  EXPECT_NEAR(a.t, 260.7f, 1e-3);
  EXPECT_NEAR(a.h, 117.3f, 1e-3);
  EXPECT_FLOAT_EQ(a.R.max.y, 378);
  // The lane's top line, and the lines at their levels: the target solid, the gate dashed.
  size_t rules = 0;  // under the head and over the lane
  for (const Shape& s : pn.lines(palette::kLine, 1))
    rules += s.points[0].x == 12 && s.points[1].x == 630 && (s.points[0].y == 32.5f || std::fabs(s.points[0].y - 260.2f) < 1e-3f);
  EXPECT_EQ(rules, 2u);
  const auto target = pn.lines(kGold, 1.6f);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_NEAR(target[0].points[0].y, 94.8f, 0.05f);
  EXPECT_EQ(target[0].points[0].x, 12);
  EXPECT_EQ(target[0].points[1].x, 630);
  const auto gate = pn.rig.polylines(1, palette::kTextFaint);
  ASSERT_GT(gate.size(), 80u);  // dashes of 4 on 3 off across 618 points
  for (const Shape& s : gate) EXPECT_NEAR(s.points[0].y, 204.7f, 0.05f);
  EXPECT_NEAR(gate[1].points[0].x - gate[0].points[0].x, 7, 1e-3);
  ASSERT_NE(pn.text("TARGET -18 DB"), nullptr);
  EXPECT_EQ(pn.text("TARGET -18 DB")->color, kGold);
  ASSERT_NE(pn.text("GATE -50 DB"), nullptr);
  EXPECT_NE(pn.text("LEVEL \u00b7 RIDE"), nullptr);
  for (const char* key : {"IN", "OUT", "RIDE"}) EXPECT_NE(pn.text(key), nullptr) << key;
  // The line strips, 12 points high across the plot, and the knobs of the row.
  ASSERT_TRUE(pn.exposed.count("rline.target_db"));
  EXPECT_NEAR(pn.exposed["rline.target_db"].centre().y, 94.8f, 0.05f);
  EXPECT_FLOAT_EQ(pn.exposed["rline.target_db"].height(), 12);
  EXPECT_FLOAT_EQ(pn.exposed["rline.target_db"].min.x, 13);  // held to the clip
  const std::pair<const char*, float> knobs[] = {
      {"range_db", 292.6f}, {"speed_ms", 439.9f}, {"gate_db", 587.1f}, {"output_db", 734.4f}};
  for (const auto& [name, x] : knobs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(pn.exposed.count(name));
    EXPECT_NEAR(pn.exposed[name].centre().x, x, 0.06f);
    EXPECT_FLOAT_EQ(pn.exposed[name].centre().y, 416);
    EXPECT_FLOAT_EQ(pn.exposed[name].width(), 40);
  }
  EXPECT_EQ(pn.exposed["voice_only"].min, (ui::Vec2{22, 404}));
  EXPECT_EQ(pn.exposed["voice_only"].max, (ui::Vec2{132, 426}));
  EXPECT_NE(pn.text("IGNORE LOWS"), nullptr);
  EXPECT_NE(pn.text("NO LATENCY"), nullptr);
  EXPECT_NE(pn.text("TARGET LEVEL"), nullptr);
  EXPECT_NE(pn.text("-18 dB"), nullptr);
  EXPECT_TRUE(fx::has_panel("rider"));
}

TEST(FxRiderPanel, WithoutATapThePlotShowsItsGridShadeAndLinesOnly) {
  Panel pn;
  pn.frame();
  EXPECT_TRUE(pn.rig.polylines(1.6f, kCyan).empty());
  EXPECT_TRUE(pn.rig.polylines(1.8f, kGreen).empty());
  EXPECT_TRUE(pn.rig.shapes_of(Shape::Kind::Mesh).empty());  // no fills
  const auto shade = pn.shades();
  ASSERT_EQ(shade.size(), 1u);
  EXPECT_NEAR(shade[0].points[0].y, 204.7f, 0.05f);
  EXPECT_NEAR(shade[0].points[1].y, 259.7f, 1e-3);
  EXPECT_EQ(pn.scale().size(), 3u);
  EXPECT_NE(pn.text("HOLDING \u00b7 NO VOICE"), nullptr);
  ASSERT_NE(pn.text("0.0 dB"), nullptr);
  EXPECT_EQ(pn.text("0.0 dB")->color, palette::kTextDim);
  // The grid: 12 dB apart from 0 down to -66 (the lines within 6 points of the edges left out).
  size_t grid = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
    grid += s.color == palette::kGridMinor && s.points[0].y < 259.7f && s.points[0].y > 33;
  EXPECT_EQ(grid, 5u);  // -12 .. -60
  // In the narrow side box the status gives the ride text room.
  Panel nw;
  nw.rect = {{0, 0}, {480, 300}};
  nw.frame();
  EXPECT_EQ(nw.text("HOLDING \u00b7 NO VOICE"), nullptr);
  const Shape* holding = nw.text("HOLDING");
  ASSERT_NE(holding, nullptr);
  const Shape* ride = nw.text("0.0 dB");
  ASSERT_NE(ride, nullptr);
  EXPECT_LT(holding->points[0].x + vr::caps_width(nw.rig.rec, "HOLDING"), ride->points[0].x - 4);
}

TEST(FxRiderPanel, TheLanesScaleFollowsTheRange) {
  struct Case {
    double range;
    const char* top;
    const char* bottom;
  };
  for (const Case& c : {Case{12, "+12", "-12"}, Case{6, "+6", "-6"}, Case{4.5, "+4.5", "-4.5"}, Case{0, "0", "0"},
                        Case{0.005, "0", "0"}}) {
    SCOPED_TRACE(c.range);
    Panel pn;
    pn.set("range_db", c.range);
    pn.frame();
    const vr::RiderAreas a = pn.areas();
    const float centre = (a.t + a.R.max.y) / 2;
    const auto s = pn.scale();
    ASSERT_EQ(s.size(), 3u);
    const bool rides = c.range > 0.01;
    const float off = rides ? 0.40f * a.h : 0.0f;
    EXPECT_FLOAT_EQ(s[0].points[0].y, std::round(centre + off) + 0.5f);  // -range, below the centre
    EXPECT_FLOAT_EQ(s[1].points[0].y, std::round(centre) + 0.5f);
    EXPECT_FLOAT_EQ(s[2].points[0].y, std::round(centre - off) + 0.5f);
    EXPECT_EQ(s[1].color, palette::kUnity);
    EXPECT_EQ(s[0].color, rides ? palette::kGridMinor : palette::kUnity);
    EXPECT_NE(pn.text(c.top), nullptr);
    EXPECT_NE(pn.text(c.bottom), nullptr);
    EXPECT_EQ(pn.text("TARGET -18 DB") != nullptr, true);
  }
}

// A range of 0 rides nothing: the ride trace lies on the centre line and the meter stands at
// its centre, whatever the tap says.
TEST(FxRiderPanel, ARangeOfZeroDrawsTheRideOnTheCentreLine) {
  Panel pn;
  pn.set("range_db", 0);
  pn.make_tap();
  for (int i = 0; i < 600; ++i) pn.push(0.1f, 0.1f, 3.0f * float(std::sin(i * 0.05)));
  pn.tap->store(meter::kRide, 3.0f);
  pn.tap->store(meter::kGated, 0.0f);
  pn.frame();
  const vr::RiderAreas a = pn.areas();
  const float centre = (a.t + a.R.max.y) / 2;
  const auto ride = pn.rig.polylines(1.8f, kGreen);
  ASSERT_EQ(ride.size(), 1u);
  for (const ui::Vec2& v : ride[0].points) {
    ASSERT_TRUE(std::isfinite(v.y));
    EXPECT_FLOAT_EQ(v.y, centre);
  }
  // The meter's bar from the centre to itself: no width, and every coordinate a number.
  const float my = 378 - 38 + 1;  // the meter's bar, a point inside its box
  size_t bars = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == kGreen && s.points[0].y == my) {
      ++bars;
      ASSERT_TRUE(std::isfinite(s.points[0].x) && std::isfinite(s.points[1].x));
      EXPECT_FLOAT_EQ(s.points[1].x - s.points[0].x, 0);
    }
  EXPECT_EQ(bars, 1u);
  EXPECT_NE(pn.text("+3.0 dB"), nullptr);
  EXPECT_NE(pn.text("RIDING"), nullptr);
}

TEST(FxRiderPanel, TheTracesTheRideBandAndTheSideBoxFromTheTap) {
  Panel pn;
  pn.make_tap();
  // Input at -30 dB, output at -18 dB, the ride +4 dB; the newest at the right edge.
  for (int i = 0; i < 1024; ++i) pn.push(std::pow(10.0f, -30 / 20.0f), std::pow(10.0f, -18 / 20.0f), i == 1023 ? -2 : 4);
  pn.tap->store(meter::kRide, 4.2f);
  pn.tap->store(meter::kGated, 0.0f);
  pn.frame();
  const vr::RiderAreas a = pn.areas();
  const auto out = pn.rig.polylines(1.6f, kCyan);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].points.size(), 480u);  // wide: 4 s of history
  EXPECT_FLOAT_EQ(out[0].points.front().x, 12);
  EXPECT_FLOAT_EQ(out[0].points.back().x, 630);
  EXPECT_NEAR(out[0].points[100].y, vr::rider_level_y(a.L, -18), 1e-3);
  const auto in = pn.rig.polylines(1.0f, ui::at_opacity(palette::kTraceIn, 0xB2));
  ASSERT_EQ(in.size(), 1u);
  EXPECT_NEAR(in[0].points[100].y, vr::rider_level_y(a.L, -30), 1e-3);
  const auto ride = pn.rig.polylines(1.8f, kGreen);
  ASSERT_EQ(ride.size(), 1u);
  const float centre = (a.t + a.R.max.y) / 2;
  EXPECT_NEAR(ride[0].points[100].y, centre - 0.40f * a.h * 4 / 6, 1e-3);
  EXPECT_NEAR(ride[0].points.back().y, centre + 0.40f * a.h * 2 / 6, 1e-3);
  // The two fills: the input's gradient and the ride band.
  EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), 2u);
  EXPECT_NE(pn.text("RIDING"), nullptr);
  ASSERT_NE(pn.text("+4.2 dB"), nullptr);
  EXPECT_EQ(pn.text("+4.2 dB")->color, kGreen);
  // The meter: from the centre 4.2 / 6 of the way to the right end.
  const ui::Rect m{{638 + 12, 378 - 38}, {808 - 12, 378 - 28}};
  bool bar = false;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == kGreen && s.points[0].y == m.min.y + 1) {
      bar = true;
      EXPECT_FLOAT_EQ(s.points[0].x, m.centre().x);
      EXPECT_NEAR(s.points[1].x, m.centre().x + 4.2f / 6 * (m.width() / 2 - 1), 1e-3);
    }
  EXPECT_TRUE(bar);
  // Holding: the status says so, and not while the editor shows no live data.
  pn.tap->store(meter::kGated, 1.0f);
  pn.frame();
  EXPECT_NE(pn.text("HOLDING \u00b7 NO VOICE"), nullptr);
  pn.live = false;
  pn.frame();
  EXPECT_NE(pn.text("RIDING"), nullptr);
  EXPECT_NE(pn.text("0.0 dB"), nullptr);
  // Narrow: 300 values across the full width.
  Panel nw;
  nw.rect = {{0, 0}, {600, 400}};
  nw.make_tap();
  for (int i = 0; i < 1024; ++i) nw.push(0.1f, 0.1f, 1);
  nw.frame();
  const auto narrow = nw.rig.polylines(1.6f, kCyan);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0].points.size(), 300u);
  EXPECT_FLOAT_EQ(narrow[0].points.front().x, 8);
  EXPECT_FLOAT_EQ(narrow[0].points.back().x, vr::layout(nw.rig.rec, nw.rect, vr::kRiderSide).view.max.x);
}

TEST(FxRiderPanel, DraggingALineIsOneGestureOnItsLevel) {
  // 22.7 points up from the default target: 3.435 points a dB, to -11.4 once quantised.
  EXPECT_NEAR(vr::rider_line_drag(-18, -22.7f, false, 226.7f), -11.39, 0.005);
  {  // The target dragged 23 points up (the pointer stands on whole points): -11.3.
    Panel pn;
    pn.frame();
    const ui::Vec2 at{320, 95};
    pn.frame(at);
    EXPECT_EQ(pn.cursor, ui::Cursor::ResizeV);
    EXPECT_EQ(pn.lines(palette::kWhite, 2).size(), 1u);
    pn.drag(at, -23);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "target_db"}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "target_db"}));
    for (size_t i = 1; i + 1 < pn.host.log.size(); ++i) EXPECT_EQ(pn.host.log[i].kind, Event::Value);
    EXPECT_NEAR(pn.host.values["target_db"], -11.3, 1e-9);
  }
  {  // With Shift a quarter of that.
    Panel pn;
    pn.frame();
    pn.drag({320, 95}, -23, true);
    EXPECT_NEAR(pn.host.values["target_db"], -16.3, 1e-9);
  }
  {  // A gate below the plot sits on its bottom with no shade, and a drag starts from its value:
     // 20 points up from -80 is -74.2, still on the bottom; 60 points up passes -66.
    Panel pn;
    pn.set("gate_db", -80);
    pn.frame();
    const vr::RiderAreas a = pn.areas();
    EXPECT_TRUE(pn.shades().empty());
    const ui::Vec2 at = pn.exposed["rline.gate_db"].centre();
    EXPECT_NEAR(at.y, a.L.max.y, 1e-3);
    pn.drag(at, -20);
    EXPECT_NEAR(pn.host.values["gate_db"], -80 + 20 / 3.435, 0.1);
    pn.model.params["gate_db"] = pn.host.values["gate_db"];
    pn.frame();
    EXPECT_NEAR(pn.exposed["rline.gate_db"].centre().y, a.L.max.y, 1e-3);
    EXPECT_TRUE(pn.shades().empty());
    pn.drag(pn.exposed["rline.gate_db"].centre(), -60);
    pn.frame();
    EXPECT_GT(pn.host.values["gate_db"], -66);
    EXPECT_LT(pn.exposed["rline.gate_db"].centre().y, a.L.max.y - 1);
    EXPECT_EQ(pn.shades().size(), 1u);
  }
  // The drag's rule: a dB per L height / 66 points, a quarter with Shift, none for no height.
  EXPECT_DOUBLE_EQ(vr::rider_line_drag(-18, -4, false, 132), -16);
  EXPECT_DOUBLE_EQ(vr::rider_line_drag(-18, -4, true, 132), -17.5);
  EXPECT_DOUBLE_EQ(vr::rider_line_drag(-18, -66, false, 0), -18);
}

TEST(FxRiderPanel, TheSideBoxKnobAndTheGuidesLink) {
  {  // TARGET LEVEL is a knob on the target too.
    Panel pn;
    pn.frame();
    pn.drag(pn.exposed["target_db"].centre(), -60);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "target_db"}));
    EXPECT_GT(pn.host.values["target_db"], -18);
  }
  // The link opens the one fixed guide address, whatever the parameters say, and sends nothing.
  std::vector<std::string> opened;
  host::set_url_opener([&](const std::string& a) {
    opened.push_back(a);
    return true;
  });
  Panel pn;
  pn.set("target_db", -30);
  pn.frame();
  const ui::Rect box = pn.exposed["rider_write"];
  EXPECT_EQ(box.min, (ui::Vec2{650, 352}));
  EXPECT_EQ(box.max, (ui::Vec2{796, 372}));
  EXPECT_NE(pn.text(vr::kRiderGuideCaption), nullptr);
  pn.frame(box.centre());
  EXPECT_EQ(pn.cursor, ui::Cursor::PointingHand);
  pn.frame(box.centre(), true);
  pn.frame(box.centre());
  host::set_url_opener({});
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(vr::kRiderGuideUrl)}));
  EXPECT_TRUE(host::openable_url(vr::kRiderGuideUrl));
  EXPECT_TRUE(vr::kRiderGuideUrl.starts_with("https://"));
  EXPECT_TRUE(pn.host.log.empty());
}

TEST(FxRiderPanel, TheKnobRowMovesItsParameters) {
  {  // IGNORE LOWS is a switch.
    Panel pn;
    pn.frame();
    const ui::Vec2 at = pn.exposed["voice_only"].centre();
    pn.frame(at);
    pn.frame(at, true);
    pn.frame(at);
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "voice_only"},
                                               {Event::Value, "voice_only", 0},
                                               {Event::End, "voice_only"}}));
  }
  for (const char* name : {"range_db", "speed_ms", "gate_db", "output_db"}) {
    SCOPED_TRACE(name);
    Panel pn;
    pn.frame();
    const double before = pn.host.values[name];
    pn.drag(pn.exposed[name].centre(), -60);
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, name}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, name}));
    EXPECT_GT(pn.host.values[name], before);
  }
}

TEST(FxRiderPanel, TheGreyLook) {
  Panel pn;
  pn.model.bypass = 1;
  pn.make_tap();
  for (int i = 0; i < 600; ++i) pn.push(0.1f, 0.1f, 2);
  pn.frame();
  EXPECT_TRUE(pn.lines(kGold, 1.6f).empty());
  EXPECT_EQ(pn.lines(palette::kTextFaint, 1.6f).size(), 1u);
  EXPECT_TRUE(pn.rig.polylines(1.8f, kGreen).empty());
  EXPECT_EQ(pn.rig.polylines(1.8f, palette::kTextFaint).size(), 1u);
}

TEST(FxRiderPanel, TheTextsOfTheScaleTheLinesAndTheRide) {
  EXPECT_EQ(vr::rider_scale_label(0), "0");
  EXPECT_EQ(vr::rider_scale_label(6), "+6");
  EXPECT_EQ(vr::rider_scale_label(-4.5f), "-4.5");
  EXPECT_EQ(vr::rider_line_caption("TARGET", -18), "TARGET -18 DB");
  EXPECT_EQ(vr::rider_line_caption("GATE", -12.5), "GATE -12 DB");  // ties to even
  EXPECT_EQ(vr::rider_ride_text(0.04f), "0.0 dB");
  EXPECT_EQ(vr::rider_ride_text(-0.05f), "-0.1 dB");
  EXPECT_EQ(vr::rider_ride_text(2.25f), "+2.2 dB");
}

// The histories reuse the scratch, the fills' base lines the panel's state: once grown, a frame of
// the traces and the ride band allocates nothing beyond their three point lists (the grid's and
// the scale's labels are text, laid out anew each frame like every panel's).
TEST(FxRiderPanel, ASteadyFrameOfThePlotAndLaneAllocatesOnlyItsPointLists) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) pn.push(0.05f + 0.04f * float(std::sin(i * 0.1)), 0.1f, 3 * float(std::sin(i * 0.02)));
  testing_host::NullPainter p(&pn.rig.h.fonts());
  const vr::RiderAreas a = pn.areas();
  uint64_t counts[3] = {};
  for (uint64_t& count : counts) {
    pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      testing_support::AllocCounter c;
      vr::ScratchLease s(u, vr::scratch_id(u, "rider_scr", "plugin"));
      vr::rider_histories(pn.tap.get(), 480, *s);
      vr::rider_traces(p, a, *s, pn.panel);
      vr::rider_ride(p, a, 6, *s, kGreen, pn.panel);
      count = c.allocations();
    });
    for (int i = 0; i < 2; ++i) pn.push(0.2f, 0.2f, 1);
  }
  // The three traces' point lists.
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[2], 3u);
}

TEST(FxRiderPanel, TheDevicesOwnTapDrivesThePanel) {
  // A quiet voice at -34 dB is ridden up toward the target: the ride band rises above the
  // centre line and the ride text reads a boost.
  auto dev = dsp::create("rider");
  dev->prepare(512, 48000);
  dev->set_params({{"speed_ms", 50.0}, {"range_db", 12.0}});
  std::vector<float> l(512), r(512);
  dsp::ProcessCtx ctx;
  ctx.sample_rate = 48000;
  for (int b = 0; b < 300; ++b) {
    for (size_t i = 0; i < l.size(); ++i)
      l[i] = r[i] = 0.028f * float(std::sin(2 * M_PI * 220 * double(b * 512 + int(i)) / 48000));
    dev->process(l.data(), r.data(), 512, ctx);
  }
  Panel pn;
  pn.set("range_db", 12);
  pn.tap = dev->tap();
  pn.frame();
  const vr::RiderAreas a = pn.areas();
  const auto ride = pn.rig.polylines(1.8f, kGreen);
  ASSERT_EQ(ride.size(), 1u);
  EXPECT_LT(ride[0].points.back().y, (a.t + a.R.max.y) / 2 - 10);
  EXPECT_NE(pn.text("RIDING"), nullptr);
  bool boost = false;
  for (const std::string& t : pn.rig.texts()) boost |= t.size() > 4 && t[0] == '+' && t.ends_with(" dB");
  EXPECT_TRUE(boost);
}

TEST(FxRiderPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.make_tap();
  // Phrases with gaps: the input wanders about -30 dB, the output held nearer the target.
  for (int i = 0; i < 1024; ++i) {
    const bool gap = i % 200 > 170;
    const float in_db = gap ? -70 : -28 + 6 * float(std::sin(i * 0.07)) + 3 * float(std::sin(i * 0.31));
    const float ride = gap ? 0 : std::clamp(-18 - in_db, -6.0f, 6.0f);
    pn.push(std::pow(10.0f, in_db / 20), std::pow(10.0f, (in_db + ride) / 20), ride);
  }
  pn.tap->store(meter::kRide, 3.4f);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> f{0.0, pn.host, nullptr, pn.state, 0.0, true};
  vr::rider_panel(f, u, pn.rect, pn.model, pn.tap.get(), pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_rider_panel.png").string(), px));
}

}  // namespace
