// The compressor panel, the shared history box and the key strip against a recording painter,
// a fake host over the compressor's rows and fake taps: the curve, the handles' drags and
// drawing rules, the history traces and threshold line, the operating point, the column and
// the key strip's controls; and one offscreen frame of the panel kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/sidechain/key_strip.h"
#include "panels/ui/offscreen.h"
#include "panels/ui/text_layout.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// The accent marks the live curve, the knee band and the history's threshold value. Grey replaces
// it when the panel is bypassed, and it also colours the KEY caption of an unkeyed strip. The
// third colour belongs to the key trace and the keyed caption.
const ui::Color kAccent = ui::Color::hex(0xE3A545);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kKey = ui::Color::hex(0xA98BE6);

// The registry's rows are copied before sc_external is appended, so the shared table stays as it
// was. The key strip's switch writes that extra row, and the offscreen test sets it.
std::vector<dsp::ParamSpec> comp_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("compressor");
  std::vector<dsp::ParamSpec> rows(info->params.begin(), info->params.end());
  rows.push_back({"sc_external", "bool", "External sidechain", 0, 1, 0});
  return rows;
}

// Shapes come back as copies in drawing order. Indices such as [0] or [1] in the tests therefore
// assert which shape is painted first, and the results outlive a later rec.clear().
std::vector<Shape> of(const ui::Recorder& rec, Shape::Kind k) {
  std::vector<Shape> out;
  for (const Shape& s : rec.shapes())
    if (s.kind == k) out.push_back(s);
  return out;
}
// The whole string must match, so "0.0" is not found inside "10.0".
bool has_text(const ui::Recorder& rec, std::string_view t) {
  for (const Shape& s : of(rec, Shape::Kind::Text))
    if (s.text == t) return true;
  return false;
}

// Each ring gets 300 equal samples, which makes its trace flat. Rings beyond the end of `fill` get
// zeros, and values beyond the last ring are ignored: tap_of(3, {a, b, c, d}) drops d.
std::shared_ptr<dsp::tap::FxTap> tap_of(size_t rings, std::vector<float> fill = {}) {
  auto tap = dsp::tap::FxTap::make(rings, 1024);
  for (size_t r = 0; r < rings; ++r)
    for (int i = 0; i < 300; ++i) tap->rings[r]->push(r < fill.size() ? fill[r] : 0.0f);
  return tap;
}

// ---- the history box ----

TEST(FxGrHistory, WithoutATapOnlyTheBoxHeadLegendAndOutlines) {
  ui::Headless h({800, 400});
  ui::Recorder rec(&h.fonts());
  const ui::Rect box{{20, 20}, {520, 300}};
  fx::classic::gr_history(rec, box, nullptr, false, -48);
  EXPECT_TRUE(of(rec, Shape::Kind::Polyline).empty());
  EXPECT_TRUE(of(rec, Shape::Kind::Mesh).empty());
  ASSERT_EQ(of(rec, Shape::Kind::Line).size(), 1u);  // the head separator, no grid
  // The separator lies at the box top plus 20.5, here 20 + 20.5, inside the 21-point head that the
  // other tests subtract.
  EXPECT_EQ(of(rec, Shape::Kind::Line)[0].points[0], (ui::Vec2{20, 40.5f}));
  for (std::string_view t : {"IN", "OUT", "GR", "LEVEL \xC2\xB7 GAIN REDUCTION"}) EXPECT_TRUE(has_text(rec, t)) << t;
  EXPECT_FALSE(has_text(rec, "KEY"));
  const auto outlines = of(rec, Shape::Kind::Rect);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].color, ui::Color::hex(0x0A0B0C));
  EXPECT_EQ(outlines[1].color, ui::Color::hex(0x26292E));
  // The second outline sits one point outside the box, which starts at (20, 20), so a painter
  // clipped to the box would cut it off.
  EXPECT_EQ(outlines[1].points[0], (ui::Vec2{19, 19}));
  EXPECT_FALSE(outlines[1].clip.has_value());  // drawn with the unclipped painter
}

// The keyed flag alone brings up the KEY caption, but the trace also needs ring 3 in the tap. With
// three rings the caption stands without a line.
TEST(FxGrHistory, KeyedTracesNeedAFourthRingAndTheFloorSetsTheScale) {
  ui::Headless h({800, 400});
  ui::Recorder rec(&h.fonts());
  const ui::Rect box{{0, 0}, {500, 300}};
  fx::classic::gr_history(rec, box, tap_of(3).get(), true, -48);
  EXPECT_TRUE(has_text(rec, "KEY"));
  EXPECT_EQ(of(rec, Shape::Kind::Polyline).size(), 3u);  // IN, OUT, GR
  rec.clear();
  fx::classic::gr_history(rec, box, tap_of(4).get(), true, -48);
  const auto lines = of(rec, Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].color, ui::at_opacity(kKey, 242));
  // OUT at 0 dB on a -36..+6 scale: 36 of 42 dB up from the bottom of the area below the head.
  rec.clear();
  // Ring 1 carries OUT, and an amplitude of 1 is 0 dB. The last argument is the scale's floor,
  // changed here from -48 to -36.
  fx::classic::gr_history(rec, box, tap_of(2, {0.0f, 1.0f}).get(), false, -36);
  const auto out = of(rec, Shape::Kind::Polyline);
  ASSERT_GE(out.size(), 2u);
  // The 300-point box less its 21-point head leaves 279 points, so the expected y is 300 - 239.14
  // = 60.86.
  EXPECT_NEAR(out[1].points.back().y, 300 - 36.0f / 42.0f * 279, 1e-3);
  EXPECT_EQ(out[1].color, ui::at_opacity(ui::Color::hex(0x4FB3C8), 242));
}

// ---- the key strip ----

struct Strip {
  // The host keeps its values between frames, so a click in one frame can be seen in the next.
  FakeHost host{comp_rows()};
  Rig rig{{900, 200}};
  Strip() { rig.record = true; }
  void draw(const ui::Ui& u, ui::Rect s, bool keyed, bool controls) {
    fx::sidechain::key_strip(host, nullptr, u, s, keyed, controls);
  }
  // The rectangle of the toggle labelled `label` (its fill, drawn just before its outline and label).
  ui::Rect toggle(std::string_view label) const {
    const auto& s = rig.rec.shapes();
    // Starting at 2 keeps s[i - 2] in range. The lookup depends on the strip painting fill,
    // outline and label in direct succession; another shape between them would yield the wrong
    // rectangle.
    for (size_t i = 2; i < s.size(); ++i)
      if (s[i].kind == Shape::Kind::Text && s[i].text == label) return {s[i - 2].points[0], s[i - 2].points[1]};
    return {};
  }
};

TEST(FxKeyStrip, TheSwitchIsAtMost150WideAndStopsBeforeTheHpfCaption) {
  Strip st;
  st.rig.frame(std::nullopt, false, [&](const ui::Ui& u) { st.draw(u, {{10, 10}, {890, 32}}, false, false); });
  ui::Rect sw = st.toggle("External sidechain");
  EXPECT_FLOAT_EQ(sw.width(), 150.0f);
  const auto texts = of(st.rig.rec, Shape::Kind::Text);
  EXPECT_EQ(texts[0].text, "KEY");
  EXPECT_EQ(texts[0].color, kGrey);
  EXPECT_FALSE(has_text(st.rig.rec, "RANGE"));

  // With the right edge at 890 the switch has room for its full 150 points. At 420 the controls
  // leave less, and it must shrink to end 10 points before the HPF caption.
  for (float right : {890.0f, 420.0f}) {
    st.rig.frame(std::nullopt, false, [&](const ui::Ui& u) { st.draw(u, {{10, 10}, {right, 32}}, true, true); });
    sw = st.toggle("External sidechain");
    EXPECT_EQ(of(st.rig.rec, Shape::Kind::Text)[0].color, kKey);
    for (std::string_view t : {"RANGE", "HPF", "Listen"}) EXPECT_TRUE(has_text(st.rig.rec, t)) << t;
    // The caption's left edge is taken from the recording, so the expected gap does not depend on
    // font widths.
    float hpf_left = 0;
    for (const Shape& s : of(st.rig.rec, Shape::Kind::Text))
      if (s.text == "HPF") hpf_left = s.points[0].x;
    if (right > 800) EXPECT_FLOAT_EQ(sw.width(), 150.0f);
    else {
      EXPECT_LT(sw.width(), 150.0f);
      EXPECT_FLOAT_EQ(sw.max.x, hpf_left - 10);
    }
  }
}

TEST(FxKeyStrip, TheHostInputCaptionShowsFromTheFrameAfterTheClick) {
  Strip st;
  const ui::Rect s{{10, 10}, {890, 32}};
  auto body = [&](const ui::Ui& u) { st.draw(u, s, false, false); };
  // This first frame only serves to record the switch, whose centre is then the place to click.
  st.rig.frame(std::nullopt, false, body);
  const ui::Vec2 at = st.toggle("External sidechain").centre();
  st.rig.frame(at, false, body);
  st.rig.frame(at, true, body);
  st.rig.frame(at, false, body);
  EXPECT_EQ(st.host.model("sc_external"), 1.0);
  // The release frame has already set the parameter to 1, yet its own drawing must still lack the
  // caption. One more frame at the same place, with the button up, shows it.
  EXPECT_FALSE(has_text(st.rig.rec, "FROM THE HOST'S SIDECHAIN INPUT"));
  st.rig.frame(at, false, body);
  EXPECT_TRUE(has_text(st.rig.rec, "FROM THE HOST'S SIDECHAIN INPUT"));
}

// ---- the compressor panel ----

TEST(FxCompCurve, TheDevicesCurveAndTheDragMappings) {
  // The fields are threshold, ratio, knee and makeup. At the threshold the 6 dB knee already takes
  // off (2/3) * 3² / 12 = 0.5 dB. At -10, past the knee, the output is -18 + 8/3 = -15.33; at -40,
  // below it, the input passes unchanged.
  const fx::dynamics::CompCurve c{-18, 3, 6, 0};
  EXPECT_NEAR(c.out(-18), -18.5f, 1e-5);
  EXPECT_NEAR(c.out(-10), -15.3333f, 1e-4);
  EXPECT_NEAR(c.out(-40), -40.0f, 1e-6);
  EXPECT_NEAR((fx::dynamics::CompCurve{-18, 3, 0, 2}.out(-12)), -12 - 4 + 2, 1e-5);
  // Ratio from 3 at -18 (o = 21, rise 7): 3.5 dB of rise down gives 6:1; the rise stays in [o/20, o].
  EXPECT_NEAR(fx::dynamics::ratio_drag(3, -18, 3.5f * 5, 5), 6.0, 1e-9);
  // The knee's handle sits half a knee below the threshold, so each dB of travel changes the width
  // by two: 7 points at 7 per dB turn 6 into 4.
  EXPECT_NEAR(fx::dynamics::knee_drag(6, 7, 7), 4.0, 1e-12);
  // 42 points at 7 per dB move the threshold by 6 dB. With the fine flag a quarter of that counts,
  // 1.5 dB.
  EXPECT_NEAR(fx::dynamics::thresh_drag(-18, 42, false, 7), -12.0, 1e-12);
  EXPECT_NEAR(fx::dynamics::thresh_drag(-18, 42, true, 7), -16.5, 1e-12);
  // The history maps 66 dB onto its height, so 330 points give 5 per dB, and 10 points downward
  // lower the threshold by 2 dB, or by 0.5 dB when fine.
  EXPECT_NEAR(fx::dynamics::hist_thresh_drag(-18, 10, false, 330), -20.0, 1e-12);
  EXPECT_NEAR(fx::dynamics::hist_thresh_drag(-18, 10, true, 330), -18.5, 1e-12);
  // Extreme travel runs into the limits of the rise: 21/20 dB gives 20:1 and 21 dB gives 1:1.
  EXPECT_NEAR(fx::dynamics::ratio_drag(3, -18, 1e6f, 5), 20.0, 1e-9);
  EXPECT_NEAR(fx::dynamics::ratio_drag(3, -18, -1e6f, 5), 1.0, 1e-9);
  EXPECT_NEAR(fx::dynamics::ratio_drag(0, 2.5, 0, 5), 1.0, 1e-9);  // start below 1 and o = 1: no division by 0
  EXPECT_TRUE(std::isfinite(fx::dynamics::ratio_drag(std::nan(""), -18, 10, 5)));
}

// One panel with its own host, state and pointer rig. `fx` is built from `host` and `state`, so
// both must stay declared before it. body() captures `this`, so a Panel must stay in place while
// such a body is in use.
struct Panel {
  FakeHost host{comp_rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "compressor"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  // A transfer graph of 528 points: 8 points per dB both ways, and handles on whole points (the
  // pointer moves in whole points).
  Rig rig{{1300, 676}};
  ui::Rect rect{{0, 0}, {1300, 676}};
  std::shared_ptr<dsp::tap::FxTap> tap;
  Panel() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // The same frame and layout functions are run on a scratch recorder, so the tests find the
  // regions without disturbing rig.rec. The result follows `rect`, so call it again after changing
  // that.
  fx::dynamics::CompLayout layout() const {
    ui::Recorder scratch;
    return fx::dynamics::comp_layout(fx::dynamics::frame(scratch, rect, 1).graph);
  }
  // `rect`, `model` and `tap` are read when the body runs, so a test may replace them between
  // frames.
  std::function<void(const ui::Ui&)> body() {
    return [this](const ui::Ui& u) { fx::dynamics::comp_panel(fx, u, rect, model, tap.get()); };
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(at, down, body(), false, shift);
  }
  // A press at `from`, a move by `d` in steps, a release.
  void drag(ui::Vec2 from, ui::Vec2 d, bool shift = false) {
    // A frame with the button up comes first, so that the next one is a fresh press on whatever
    // lies under `from`.
    frame(from, false, shift);
    frame(from, true, shift);
    // The fourth step reaches the full distance while the button is still down, so the final value
    // is set before the release.
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x + d.x * float(i) / 4, from.y + d.y * float(i) / 4}, true, shift);
    frame(ui::Vec2{from.x + d.x, from.y + d.y}, false, shift);
    frame(ui::Vec2{from.x + d.x, from.y + d.y}, false, shift);
  }
  // Line width tells the panel's polylines apart: 2 for the transfer curve, 4 for the knee band.
  std::vector<Shape> polylines(float width) const {
    std::vector<Shape> out;
    for (const Shape& s : of(rig.rec, Shape::Kind::Polyline))
      if (s.width == width) out.push_back(s);
    return out;
  }
};

TEST(FxCompPanel, ThreshKneeAndRatioDrags) {
  struct Case {
    const char* what;
    std::string_view name;
    bool shift;
    double want;
  };
  for (const Case& c : {Case{"thresh", "threshold_db", false, -12}, Case{"thresh fine", "threshold_db", true, -16.5},
                        Case{"knee", "knee_db", false, 6}, Case{"ratio", "ratio", false, 6},
                        Case{"ratio down", "ratio", false, 20}, Case{"ratio up", "ratio", false, 1}}) {
    // A new panel for each case keeps values and logged events from carrying over.
    Panel pn;
    const fx::dynamics::DbScale sc{pn.layout().transfer};
    // The scale spans 66 dB over 528 points. At 8 points per dB, the 6 dB threshold drag is 48
    // points, or four steps of 12.
    ASSERT_EQ(sc.px_x(), 8.0f);
    ASSERT_EQ(sc.px_y(), 8.0f);
    // Nothing sets threshold or ratio here, so the host's starting values must be -18 dB and 3:1
    // for the presses to land. The ratio handle then sits at input 3 and output -18 + 21/3 = -11.
    const fx::dynamics::CompCurve cv{-18, 3, 6, 0};
    const std::string what = c.what;
    if (what.starts_with("thresh"))
      pn.drag({sc.x(-18), sc.r.min.y + 60}, {6 * sc.px_x(), 0}, c.shift);
    else if (what == "knee") {
      // From a 12 dB knee, 3 dB of travel (beyond the pointer's drag threshold) takes 6 dB off.
      pn.set("knee_db", 12);
      const fx::dynamics::CompCurve k12{-18, 3, 12, 0};
      pn.drag({sc.x(-24), sc.y(k12.out(-24))}, {3 * sc.px_x(), 0});
    }
    else
      pn.drag({sc.x(3), sc.y(cv.out(3))},
              {0, what == "ratio" ? 3.5f * sc.px_y() : what == "ratio down" ? 30 * sc.px_y() : -30 * sc.px_y()});
    EXPECT_NEAR(pn.host.model(c.name), c.want, 1e-6) << c.what;
    ASSERT_FALSE(pn.host.log.empty()) << c.what;
    // The host must see the drag as one bracketed gesture, opened before the first change and
    // closed after the last.
    EXPECT_EQ(pn.host.log.front().kind, testing_host::Event::Begin);
    EXPECT_EQ(pn.host.log.back().kind, testing_host::Event::End);
  }
}

TEST(FxCompPanel, KneeBandHandleAndCaptions) {
  Panel pn;
  // The band's cut-off lies between these two widths: 0.2 dB draws none, 0.3 dB draws one.
  pn.set("knee_db", 0.2);
  pn.frame();
  EXPECT_TRUE(pn.polylines(4).empty());
  pn.set("knee_db", 0.3);
  pn.frame();
  ASSERT_EQ(pn.polylines(4).size(), 1u);
  EXPECT_EQ(pn.polylines(4)[0].points.size(), 25u);
  EXPECT_EQ(pn.polylines(4)[0].color, ui::at_opacity(kAccent, 89));
  // A knee of 0.3 dB puts its handle 0.15 dB from the threshold: hidden until hovered.
  const fx::dynamics::DbScale sc{pn.layout().transfer};
  const fx::dynamics::CompCurve cv{-18, 3, 0.3f, 0};
  const ui::Vec2 knee{sc.x(-18.15f), sc.y(cv.out(-18.15f))};
  auto knee_dot = [&] {
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::CircleFilled))
      if (std::fabs(s.points[0].x - knee.x) < 0.01f && std::fabs(s.points[0].y - knee.y) < 0.01f) return true;
    return false;
  };
  EXPECT_FALSE(knee_dot());
  // The handle is 0.15 dB, or 1.2 points, left of the threshold line. Five more points make 6.2,
  // just past the 6 points that the THRESH area reaches to each side.
  pn.frame(ui::Vec2{knee.x - 5, knee.y});  // within the knee's area, outside the THRESH strip
  // The position is repeated so that a hover noticed during one frame can show in the drawing of
  // the next.
  pn.frame(ui::Vec2{knee.x - 5, knee.y});
  EXPECT_TRUE(knee_dot());
  // A 6 dB knee puts it 3 dB (more than 8 points) from the line: drawn without hovering.
  pn.set("knee_db", 6);
  pn.frame();
  const fx::dynamics::CompCurve wide{-18, 3, 6, 0};
  bool shown = false;
  for (const Shape& s : of(pn.rig.rec, Shape::Kind::CircleFilled))
    shown |= std::fabs(s.points[0].x - sc.x(-21)) < 0.01f && std::fabs(s.points[0].y - sc.y(wide.out(-21))) < 0.01f;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(has_text(pn.rig.rec, "out / in dB"));
  EXPECT_TRUE(has_text(pn.rig.rec, "TRANSFER"));
  EXPECT_TRUE(has_text(pn.rig.rec, "3.0:1"));
  // On a panel this narrow the title stays but the axis caption gives way. `sc` was computed for
  // the old size and no longer applies from here.
  pn.rect = {{0, 0}, {280, 600}};
  pn.frame();
  EXPECT_TRUE(has_text(pn.rig.rec, "TRANSFER"));
  EXPECT_FALSE(has_text(pn.rig.rec, "out / in dB"));
}

TEST(FxCompPanel, CurvePointsFarBelowAreHeld20PointsOutside) {
  Panel pn;
  // At the left edge the curve is near -72.7 dB, almost 102 points below the graph's -60 dB floor,
  // so without the limit it would run far outside.
  pn.set("threshold_db", -60);
  pn.set("ratio", 20);
  pn.set("makeup_db", -12);
  pn.frame();
  const ui::Rect t = pn.layout().transfer;
  const auto curve = pn.polylines(2);
  ASSERT_FALSE(curve.empty());
  EXPECT_EQ(curve[0].points.size(), 161u);
  EXPECT_EQ(curve[0].color, kAccent);
  // y grows downward, so the largest y is the lowest point.
  float lowest = 0;
  for (ui::Vec2 q : curve[0].points) lowest = std::max(lowest, q.y);
  EXPECT_FLOAT_EQ(lowest, t.max.y + 20);
}

TEST(FxCompPanel, WithoutATapNoTracesNoPointAndAZeroColumn) {
  Panel pn;
  pn.frame();
  const ui::Rect hbox = pn.layout().history;
  // A polyline starting inside the history box below its 21-point head would be a trace; legend
  // marks in the head are allowed.
  for (const Shape& s : of(pn.rig.rec, Shape::Kind::Polyline))
    EXPECT_FALSE(s.points[0].x >= hbox.min.x && s.points[0].x <= hbox.max.x && s.points[0].y > hbox.min.y + 21 &&
                 s.points[0].y < hbox.max.y);
  // Among the filled circles, radius 4 identifies the operating point.
  for (const Shape& s : of(pn.rig.rec, Shape::Kind::CircleFilled)) EXPECT_NE(s.radius, 4.0f);
  EXPECT_TRUE(has_text(pn.rig.rec, "0.0"));
  for (const Shape& s : of(pn.rig.rec, Shape::Kind::Text))  // no history threshold value either
    EXPECT_FALSE(s.points[0].x == hbox.min.x + 8 && s.color == kAccent) << s.text;
}

TEST(FxCompPanel, OperatingPointFollowsTheDetectorRingAndTheReduction) {
  struct Case {
    bool keyed;
    size_t rings;
    float in, key, gr;
    bool drawn;
    float level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Keyed with four rings reads ring 3, so 0.25 gives -12.04 dB. Keyed with only three falls back
  // to the input, -6.02 dB. An input of 0.001 is -60 dB, the scale's floor, and draws no point. A
  // NaN reduction counts as 0.
  for (const Case& c : {Case{false, 4, 0.5f, 0.25f, 3, true, -6.0206f}, Case{true, 4, 0.5f, 0.25f, 3, true, -12.0412f},
                        Case{true, 3, 0.5f, 0.25f, 3, true, -6.0206f}, Case{false, 4, 0.001f, 0, 3, false, 0},
                        Case{false, 4, 0.5f, 0, nan, true, -6.0206f}}) {
    Panel pn;
    if (c.keyed) pn.model.sidechain = "host";
    pn.tap = tap_of(c.rings, {c.in, c.in, 0, c.key});
    // The reduction comes from this stored value. Ring 2 is filled with zeros, so a panel reading
    // it instead would fail the checks on y and on the column's text.
    pn.tap->store(0, c.gr);
    pn.frame();
    const fx::dynamics::DbScale sc{pn.layout().transfer};
    std::vector<Shape> dots;
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::CircleFilled))
      if (s.radius == 4.0f) dots.push_back(s);
    ASSERT_EQ(dots.size(), c.drawn ? 1u : 0u) << c.keyed << c.rings << c.in;
    if (!c.drawn) continue;
    const float g = std::isfinite(c.gr) ? c.gr : 0.0f;
    EXPECT_NEAR(dots[0].points[0].x, sc.x(c.level), 1e-2);
    EXPECT_NEAR(dots[0].points[0].y, sc.y(c.level - g), 1e-2);
    EXPECT_TRUE(has_text(pn.rig.rec, std::isfinite(c.gr) ? "-3.0" : "0.0"));
  }
}

TEST(FxCompPanel, HistoryThresholdLineDragsOneDbPerGraphHeightOver66) {
  for (bool shift : {false, true}) {
    Panel pn;
    pn.tap = tap_of(4);
    const ui::Rect hbox = pn.layout().history;
    const ui::Rect g{{hbox.min.x, hbox.min.y + 21}, hbox.max};
    // The line for -18 dB lies 42 dB above the -60 floor, hence 42/66 of the height below the
    // head.
    const float y = g.max.y - 42.0f / 66.0f * g.height();
    pn.drag({g.centre().x, y}, {0, 2 * g.height() / 66});
    pn.frame();
    EXPECT_NEAR(pn.host.model("threshold_db"), -20, 1e-6);
    if (!shift) continue;
    Panel fine;
    // The tap is needed here too, since the history shows no threshold value without one. `y` can
    // be reused because both panels have the same layout.
    fine.tap = tap_of(4);
    fine.drag({g.centre().x, y}, {0, 2 * g.height() / 66}, true);
    EXPECT_NEAR(fine.host.model("threshold_db"), -18.5, 1e-6);
  }
}

TEST(FxCompPanel, TheSecondFlagGreysTheAccent) {
  Panel pn;
  pn.model.bypass = 1;
  pn.frame();
  ASSERT_FALSE(pn.polylines(2).empty());
  EXPECT_EQ(pn.polylines(2)[0].color, kGrey);
}

TEST(FxCompPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  pn.rect = {{0, 0}, {1200, 600}};
  auto off = ui::Offscreen::create(pn.rig.h.context(), 1300, 676, error);
  // A machine that cannot create an OpenGL context skips the test instead of failing it.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.model.sidechain = "host";
  pn.set("sc_external", 1);
  pn.tap = dsp::tap::FxTap::make(4, 1024);
  for (int i = 0; i < 300; ++i) {
    const float env = 0.3f + 0.25f * float(std::sin(i * 0.06));
    // Reduction for 3:1 with a hard knee at -18 dB: two thirds of the excess, never negative. At
    // the peak of 0.55, or -5.19 dB, that is 12.81 * 2/3 = 8.54 dB.
    const float gr = std::fmax(0.0f, (20 * std::log10(env) + 18) * (2.0f / 3));
    pn.tap->rings[0]->push(env);
    // The output is the input lowered by that many dB, which keeps the three traces consistent
    // with each other.
    pn.tap->rings[1]->push(env * std::pow(10.0f, -gr / 20));
    pn.tap->rings[2]->push(gr);
    pn.tap->rings[3]->push(env * 0.8f);
  }
  pn.tap->store(0, 4.5f);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::dynamics::comp_panel(pn.fx, u, pn.rect, pn.model, pn.tap.get());
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    // Pixels are four bytes each in rows of 1300, so this stride must match the width given to
    // Offscreen::create.
    const uint8_t* c = &px.rgba[(size_t(y) * 1300 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  const fx::dynamics::CompLayout l = pn.layout();
  EXPECT_EQ(at(l.transfer.min.x + 4, l.transfer.min.y + 40), ui::Color::hex(0x0D0E10));  // the graph's well
  // The panel covers only part of the image, and a point outside its frame must keep the clear
  // colour passed to render().
  EXPECT_EQ(at(6, 6), ui::Color::hex(0x070A12));                                         // outside the frame
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_compressor_panel.png").string(), px));
}

}  // namespace
