// The gate panel against a recording painter, a fake host over the gate's rows and fake taps:
// the threshold line's scale and drag, the state pill, the traces and the key trace's ring check,
// the title, the column's full scale, non-finite readings; and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/dynamics/gate_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

// Shapes are told apart by exact colour, so these two must match what the panel draws before the
// trace counts and the pill's lit fill can be found.
const ui::Color kGate = ui::Color::hex(0x58B98A);
const ui::Color kKey = ui::Color::hex(0xA98BE6);

// The registry's rows are copied before the sidechain switch is appended, so the registry's own
// list stays as it was.
std::vector<dsp::ParamSpec> gate_rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("gate");
  std::vector<dsp::ParamSpec> rows(info->params.begin(), info->params.end());
  rows.push_back({"sc_external", "bool", "External sidechain", 0, 1, 0});
  return rows;
}

// Each ring gets 300 positive values between 0.2 and 1.0 of the level, 0.06 to 0.3 by default. The
// ring's index shifts the sine's phase, so the traces do not coincide.
std::shared_ptr<dsp::tap::FxTap> tap_of(size_t rings, float level = 0.3f) {
  auto tap = dsp::tap::FxTap::make(rings, 1024);
  for (size_t r = 0; r < rings; ++r)
    for (int i = 0; i < 300; ++i) tap->rings[r]->push(level * (0.6f + 0.4f * float(std::sin(i * 0.07 + double(r)))));
  return tap;
}

// Members initialise in declaration order, and fx is built from host and state, so both must stay
// above it. The tap starts null, which is how a test draws the panel without one.
struct Gate {
  FakeHost host{gate_rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "gate"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  Rig rig{{1300, 676}};
  // Wide: the plot is 504 points high, 6 points per dB.
  ui::Rect rect{{0, 0}, {1300, 673}};
  std::shared_ptr<dsp::tap::FxTap> tap;
  Gate() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // The frame is laid out into a throwaway recorder, so working out the geometry adds no shapes to
  // those under test. It follows the present rect.
  fx::dynamics::GateLayout layout() const {
    ui::Recorder scratch;
    return fx::dynamics::gate_layout(fx::dynamics::frame(scratch, rect, 1).graph);
  }
  // The top 21 points of the history box are a strip above the plot; the state pill sits in it, 3
  // points down.
  ui::Rect plot() const {
    const ui::Rect h = layout().history;
    return {{h.min.x, h.min.y + 21}, h.max};
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { fx::dynamics::gate_panel(fx, u, rect, model, tap.get()); }, false,
              shift);
  }
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    Rig::drag(from, dy, shift, [this](std::optional<ui::Vec2> at, bool down, bool sh) { frame(at, down, sh); });
  }
  std::vector<Shape> of(Shape::Kind k) const { return rig.shapes_of(k); }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  // The threshold line: the 1.5-point amber line across the plot.
  const Shape* thresh_line() const {
    // Width and colour are matched together and the first hit wins; null means the line was not
    // drawn.
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Line && s.width == 1.5f && s.color == ui::Color::hex(0xE3A545)) return &s;
    return nullptr;
  }
};

TEST(FxGatePanel, TheThresholdLineSpansMinus84To0AndDragsAtPlotHeightOver84) {
  Gate g;
  const ui::Rect p = g.plot();
  // The drag figures below rest on this height: 504 points over 84 dB is 6 points per dB.
  ASSERT_EQ(p.height(), 504.0f);
  for (float t : {-84.0f, 0.0f, -42.0f, -100.0f}) {
    g.set("threshold_db", t);
    g.frame();
    const Shape* line = g.thresh_line();
    ASSERT_NE(line, nullptr) << t;
    // -84 and -100 both want the bottom edge, so a value under the scale is pinned there, while
    // the caption must still show the -100 itself. -42 is half of 84 and lands mid-plot.
    const float want = t <= -84 ? p.max.y : t == 0 ? p.min.y : p.max.y - p.height() / 2;
    EXPECT_FLOAT_EQ(line->points[0].y, want) << t;
    EXPECT_EQ(line->points[0].x, p.min.x);
    EXPECT_EQ(line->points[1].x, p.max.x);
    EXPECT_NE(g.text("THRESHOLD " + kit::Fmt::show(kit::Fmt::Db, t)), nullptr) << t;
  }
  // From -45 dB, 24 points up is 4 dB; with Shift a quarter of that.
  for (bool shift : {false, true}) {
    Gate d;
    // No threshold is set here, so the grab point and both results rely on the row starting at
    // -45. Up is negative: 24 / 6 gives -41, and a quarter of that gives -44.
    d.drag({d.plot().centre().x, fx::dynamics::gate_thresh_y(d.plot(), -45)}, -24, shift);
    EXPECT_NEAR(d.host.model("threshold_db"), shift ? -44 : -41, 1e-6) << shift;
    // A begin, at least one value and an end make three; asserting it first also keeps front() and
    // back() off an empty log.
    ASSERT_GE(d.host.log.size(), 3u);  // one gesture
    EXPECT_EQ(d.host.log.front().kind, testing_host::Event::Begin);
    EXPECT_EQ(d.host.log.back().kind, testing_host::Event::End);
    for (const testing_host::Event& e : d.host.log) EXPECT_EQ(e.name, "threshold_db");
  }
}

TEST(FxGatePanel, ThePillOpensBelowOneDbAndLightsOnlyWhileLive) {
  struct Case {
    float gr;
    bool live;
    const char* text;
    ui::Color fill, ink;
  };
  // Worked through for red: 13 + 0.45 * (88 - 13) = 46.75, which rounds to 47, or 0x2F, as the
  // literal checked below has it.
  const ui::Color lit = ui::mix(ui::Color::hex(0x0D0E10), kGate, 0.45f);
  const ui::Color dark = ui::Color::hex(0x2A2E33), dim = ui::Color::hex(0x9AA0A9), white = ui::Color::hex(0xFFFFFF);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Exactly 1.0 dB already counts as closed. When not live the wording still follows the reduction
  // and only the colours go dark. NaN and a negative reduction both read as open.
  for (const Case& c : {Case{0.9f, true, "OPEN", lit, white}, Case{1.0f, true, "CLOSED", dark, dim},
                        Case{0.9f, false, "OPEN", dark, dim}, Case{nan, true, "OPEN", lit, white},
                        Case{-3.0f, true, "OPEN", lit, white}}) {
    Gate g;
    g.tap = tap_of(3);
    g.tap->store(0, c.gr);
    g.fx.live = c.live;
    g.frame();
    const Shape* t = g.text(c.text);
    ASSERT_NE(t, nullptr) << c.gr;
    EXPECT_EQ(t->color, c.ink) << c.gr;
    EXPECT_EQ(lit, ui::Color::hex(0x2F5B47));
    bool filled = false;
    const ui::Rect p = g.plot();
    // Only the fill's top left corner and colour are compared, so a change of the pill's size
    // alone would pass.
    for (const Shape& s : g.of(Shape::Kind::RectFilled))
      filled |= s.points[0] == (ui::Vec2{p.max.x - 56, g.layout().history.min.y + 3}) && s.color == c.fill;
    EXPECT_TRUE(filled) << c.gr << c.live;
    // A reduction that is not a finite number reads as none.
    if (std::isnan(c.gr)) EXPECT_NE(g.text("0.0"), nullptr);
  }
}

TEST(FxGatePanel, TheColumnsFullScaleIsMinusRangeAndAtLeast6Db) {
  struct Case {
    double range;
    float gr, share;  // the bar's share of the meter
  };
  // Full scale is the larger of -range and 6: 20 of 40 is a half, 3 of 6 is a half, and 12 of 6 is
  // held at the whole meter. A range of 0 still divides by 6.
  for (const Case& c : {Case{-40, 20, 0.5f}, Case{-3, 3, 0.5f}, Case{-3, 12, 1.0f}, Case{0, 3, 0.5f}}) {
    Gate g;
    g.set("range_db", c.range);
    g.tap = tap_of(3);
    g.tap->store(0, c.gr);
    g.frame();
    const ui::Rect col = g.layout().column;
    // The meter lies 16 points below the column's top and 18 above its bottom, less a point at
    // each end. The bar hangs from the top, hence the match at 16 + 1.
    const float inner = (col.max.y - 18) - (col.min.y + 16) - 2;
    bool found = false;
    for (const Shape& s : g.of(Shape::Kind::RectFilled))
      if (s.color == ui::Color::hex(0xE06A4A) && s.points[0].y == col.min.y + 17) {
        // Without this flag a bar that was never drawn would pass unnoticed.
        found = true;
        EXPECT_NEAR(s.points[1].y - s.points[0].y, c.share * inner, 1e-3) << c.range;
      }
    EXPECT_TRUE(found) << c.range;
  }
}

TEST(FxGatePanel, TracesTitleAndTheKeyTraceNeedsItsRing) {
  struct Case {
    bool keyed;
    size_t rings;  // 0: no tap
    bool key_trace;
    const char* title;
  };
  // The title follows the sidechain alone, so it says KEY even with one or two rings; the trace
  // needs both the sidechain and a third ring.
  for (const Case& c : {Case{false, 0, false, "INPUT · GATED OUTPUT"}, Case{false, 3, false, "INPUT · GATED OUTPUT"},
                        Case{true, 3, true, "INPUT · GATED OUTPUT · KEY"},
                        Case{true, 2, false, "INPUT · GATED OUTPUT · KEY"},
                        Case{true, 1, false, "INPUT · GATED OUTPUT · KEY"}}) {
    Gate g;
    if (c.keyed) g.model.sidechain = "host";
    if (c.rings) g.tap = tap_of(c.rings);
    g.frame();
    EXPECT_NE(g.text(c.title), nullptr) << c.rings;
    size_t in = 0, out = 0, key = 0;
    for (const Shape& s : g.of(Shape::Kind::Polyline)) {
      // The width filter keeps other polylines out of the counts; each comparison then adds 0 or
      // 1.
      if (s.width != 1.2f) continue;  // the level traces
      in += s.color == ui::at_opacity(ui::Color::hex(0x6F7886), 178);
      out += s.color == ui::at_opacity(kGate, 255);
      key += s.color == ui::at_opacity(kKey, 242);
    }
    EXPECT_EQ(in, c.rings >= 1 ? 1u : 0u) << c.rings;
    EXPECT_EQ(out, c.rings >= 2 ? 1u : 0u) << c.rings;
    EXPECT_EQ(key, c.key_trace ? 1u : 0u) << c.rings;
    // The dB grid only with a tap.
    EXPECT_EQ(g.text("-12") != nullptr, c.rings > 0) << c.rings;
  }
}

TEST(FxGatePanel, FiveKnobsAndTheSecondFlagGreysTheAccent) {
  Gate g;
  g.model.bypass = 1;
  // The tap matters: without one no output trace is drawn, and the colour check below would pass
  // on nothing.
  g.tap = tap_of(3);
  g.frame();
  for (std::string_view t : {"THRESHOLD", "RANGE", "ATTACK", "HOLD", "RELEASE"}) EXPECT_NE(g.text(t), nullptr) << t;
  for (const Shape& s : g.of(Shape::Kind::Polyline)) EXPECT_NE(s.color, ui::at_opacity(kGate, 255));
  EXPECT_NE(g.thresh_line(), nullptr);  // the threshold line keeps its amber
}

TEST(FxGatePanel, AFrameRendersOffscreen) {
  Gate g;
  std::string error;
  // Smaller than the 1300 by 676 target, so background also shows to the right and below.
  g.rect = {{0, 0}, {1200, 600}};
  auto off = ui::Offscreen::create(g.rig.h.context(), 1300, 676, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  g.model.sidechain = "host";
  g.set("sc_external", 1);
  g.tap = dsp::tap::FxTap::make(3, 1024);
  // The input swings between 0.02 and 0.32. The second ring passes it above 0.05 and otherwise
  // drops it to a hundredth, 40 dB down, so the picture shows the gate opening and closing; the
  // key is a scaled copy.
  for (int i = 0; i < 300; ++i) {
    const float env = 0.02f + 0.3f * float(std::fmax(0.0, std::sin(i * 0.05)));
    g.tap->rings[0]->push(env);
    g.tap->rings[1]->push(env > 0.05f ? env : env * 0.01f);
    g.tap->rings[2]->push(env * 0.7f);
  }
  g.tap->store(0, 12.0f);
  // The frame is begun and ended by hand because the offscreen target renders what end_frame
  // returns.
  ui::Ui u = g.rig.h.begin_frame({});
  fx::dynamics::gate_panel(g.fx, u, g.rect, g.model, g.tap.get());
  ui::Pixels px = off->render(g.rig.h.end_frame(), 0x070A12);
  // Four bytes a pixel, rows 1300 wide: this is pixel (6, 6), inside the panel's rect but in the
  // margin around its frame, so the clear colour must survive there.
  const uint8_t* c = &px.rgba[(size_t(6) * 1300 + 6) * 4];
  EXPECT_EQ((ui::Color{c[0], c[1], c[2], c[3]}), ui::Color::hex(0x070A12));  // outside the frame
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  // Only the writing is checked; the picture is not compared with a reference.
  EXPECT_TRUE(ui::write_png((dir / "fx_gate_panel.png").string(), px));
}

}  // namespace
