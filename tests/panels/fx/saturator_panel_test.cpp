// The saturator panel against a recording painter, a fake host over the device's rows and fake
// taps: its layout, the mode controls and what they send, the drive meter's zones and readout,
// the live trace and the sine's level, the harmonic list against a direct transform, when the
// cached curves are rebuilt, the dispatcher's route, and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/dsp/color/saturator.h"
#include "engine/dsp/registry.h"
#include <fmt/format.h>
#include "panels/fx/color/saturator_panel.h"
#include "panels/fx/panel_list.h"
#include "panels/kit/choice.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using ui::Shape;
namespace sat = dsp::color::saturator;

// Also the colour of the meter's third zone and of the third harmonic bar, so tests that search by
// colour narrow the search by width or place as well.
const ui::Color kAccent = ui::Color::hex(0xD46A6A);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
const ui::Color kDim = ui::Color::hex(0x9AA0A9);
// Smaller than the rig's 900 x 560 surface, which leaves a margin where the offscreen test can see
// the background.
const ui::Rect kRect{{0, 0}, {820, 480}};

// Uses the device's real parameter rows, so defaults and ranges in these tests are those of the
// saturator itself.
struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  // Static because it runs in the base's initialiser, before this object exists; Panel calls it
  // too for the model's defaults.
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("saturator");
    return {info->params.begin(), info->params.end()};
  }
  double now() const { return 1.0; }
};

// Returns copies, so the result outlives the next frame or clear of the recorder.
std::vector<Shape> of(const ui::Recorder& rec, Shape::Kind k) {
  std::vector<Shape> out;
  for (const Shape& s : rec.shapes())
    if (s.kind == k) out.push_back(s);
  return out;
}
// The first match in drawing order, or null. The pointer leads into the recorder's own list: use
// it before the next frame or clear.
const Shape* text(const ui::Recorder& rec, std::string_view t) {
  for (const Shape& s : rec.shapes())
    if (s.kind == Shape::Kind::Text && s.text == t) return &s;
  return nullptr;
}
// All four edges count as inside, so a shape that starts exactly on a box's corner is found.
bool inside(ui::Vec2 p, ui::Rect r) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// One panel with all it needs to draw. The drawer is built from the host and the state, which are
// therefore declared before it; members are initialised in that order. A test changes host, model,
// tap or rect, calls frame(), then looks at the recording and at the cached curves.
struct Panel {
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "saturator"};
  fx::FxUi state;
  fx::FxMeters meters;
  fx::color::SatLevels levels;
  fx::Fx<Host> fx{0.0, host, nullptr, state, 0.0, true};
  testing_host::Rig rig{{900, 560}};
  ui::Rect rect = kRect;

  Panel() {
    rig.record = true;
    // The curve cache is shared and every Panel here uses the same instance id, so curves of an
    // earlier test would otherwise be found again. A second Panel in one test empties the cache
    // for the first one as well.
    fx::color::CACHE.clear();
    // Fills the map with an entry for every parameter; auto gain counts only while its entry is
    // there.
    model.params = dsp::defaults_of(Host::rows());
    // Far below the meter's -24 dB floor, so the meter reads as silent until a tap says more.
    levels.drive = -140;
  }
  // Writes the host's value only; the model's map keeps its defaults, and with them its entries.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  // A tap whose meter words 0, 2 and 3 hold the input peak, the shaper's peak and the makeup.
  void tap(float in, float drive, float makeup_db) {
    // A new tap each time, so no word of an earlier one remains. The smoothed meters live in
    // levels and carry on across the change, which the fall tests rely on. The two peaks are
    // linear, the makeup is in dB.
    meters.tap = dsp::tap::FxTap::make(1, 64);
    meters.tap->store(0, in);
    meters.tap->store(2, drive);
    meters.tap->store(3, makeup_db);
  }
  // Laid out on a scratch recorder, so the frame recorded by the rig stays untouched. It follows
  // the current rect: ask again after changing it.
  fx::color::SatLayout layout() const {
    ui::Recorder scratch;
    return fx::color::sat_layout(fx::dynamics::frame(scratch, rect, 1));
  }
  std::function<void(const ui::Ui&)> body() {
    return [this](const ui::Ui& u) { fx::color::saturator_panel(fx, u, rect, model, meters, levels); };
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) { rig.frame(at, down, body()); }
  // Three frames at one place: pointer over, button down, button up.
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // Widths are compared exactly; without a colour every polyline of that width counts.
  std::vector<Shape> polylines(float width, std::optional<ui::Color> color = std::nullopt) const {
    std::vector<Shape> out;
    for (const Shape& s : of(rig.rec, Shape::Kind::Polyline))
      if (s.width == width && (!color || s.color == *color)) out.push_back(s);
    return out;
  }
  // Throws if the curve has not been drawn yet, so call frame() first. The reference is to the
  // live entry: copy it to keep it past a rebuild. In these tests 10 and 11 belong to the transfer
  // view, 12 and 13 to the sine, and 14 is the harmonic list.
  const fx::color::Points& cached(uint8_t n) const { return fx::color::CACHE.at(fx::color::slot("plugin", n)).points; }
  // Built anew from the current values through the same settings function, so it can be compared
  // with what the panel drew.
  fx::color::SatResponse response() const { return fx::color::SatResponse(fx::color::sat_settings(fx, model)); }
};

TEST(FxSaturatorPanel, TheLayoutOfAnEightHundredTwentyPointPanel) {
  Panel pn;
  const fx::color::SatLayout l = pn.layout();
  auto eq = [](ui::Rect r, ui::Rect want) {
    EXPECT_NEAR(r.min.x, want.min.x, 1e-3);
    EXPECT_NEAR(r.min.y, want.min.y, 1e-3);
    EXPECT_NEAR(r.max.x, want.max.x, 1e-3);
    EXPECT_NEAR(r.max.y, want.max.y, 1e-3);
  };
  eq(l.modes, {{12, 12}, {572, 38}});
  eq(l.classic, {{578, 12}, {654, 38}});
  eq(l.auto_gain, {{660, 12}, {740, 38}});
  eq(l.oversample, {{746, 12}, {802, 38}});
  // The transfer view is a square of 328 points. To its right, 8 points apart, come the 50 point
  // meter and a column split into two boxes of 160, again 8 apart.
  eq(l.transfer, {{12, 46}, {340, 374}});
  eq(l.drive, {{348, 46}, {398, 374}});
  eq(l.sine, {{406, 46}, {808, 206}});
  eq(l.harmonics, {{406, 214}, {808, 374}});
  EXPECT_NEAR(l.drive_knob.x, 64.6f, 1e-3);
  EXPECT_NEAR(l.drive_knob.y, 410.0f, 1e-3);
  EXPECT_NEAR(l.drive_size, 57.2f, 1e-3);
  // Five knobs 99.4 points apart; the drive knob stands apart from them, larger and to the left.
  const float xs[] = {309.8f, 409.2f, 508.6f, 608.0f, 707.4f};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(l.knob_x[i], xs[i], 1e-3) << i;

  // The panel draws its displays as wells there, and the knob strip's captions.
  pn.frame();
  // The wells are compared exactly: the panel draws them from the same layout function, so no
  // rounding comes between.
  for (ui::Rect r : {l.transfer, l.drive, l.sine, l.harmonics}) {
    bool well = false;
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::RectFilled))
      well |= s.points[0] == r.min && s.points[1] == r.max && s.color == ui::Color::hex(0x0D0E10);
    EXPECT_TRUE(well) << r.min.x << "," << r.min.y;
  }
  for (std::string_view t : {"DRIVE", "TILT", "LOW CUT", "HIGH CUT", "MIX", "OUTPUT", "PUNISH +18", "AUTO GAIN", "2x",
                             "4x", "HARMONICS", "A SINE THROUGH IT", "TUBE"})
    EXPECT_NE(text(pn.rig.rec, t), nullptr) << t;
}

// Modes 0 to 3 show by name in the drop-down and select nothing in the bar; modes 4 to 8 select
// bar segment mode - 4 and leave the drop-down at its "Classic" entry. The caption names the mode
// in both cases.
TEST(FxSaturatorPanel, TheModeShowsInTheBarOrTheDropDown) {
  const ui::Color fill = kit::selected_look(kAccent).fill;
  struct Case {
    double mode;
    int bar;  // selected segment, -1 for none
    std::string_view shown, caption;
  };
  // The last two cases lie outside the range: 9.7 is held to mode 8 and -3 to mode 0.
  for (const Case& c : {Case{0, -1, "Soft", "SOFT"}, Case{1, -1, "Warm", "WARM"}, Case{2, -1, "Hard clip", "HARD CLIP"},
                        Case{3, -1, "Fuzz", "FUZZ"}, Case{4, 0, "Classic\xE2\x80\xA6", "TUBE"},
                        Case{5, 1, "Classic\xE2\x80\xA6", "CONSOLE"}, Case{6, 2, "Classic\xE2\x80\xA6", "TAPE"},
                        Case{7, 3, "Classic\xE2\x80\xA6", "PENTODE"}, Case{8, 4, "Classic\xE2\x80\xA6", "TRANSISTOR"},
                        Case{9.7, 4, "Classic\xE2\x80\xA6", "TRANSISTOR"}, Case{-3, -1, "Soft", "SOFT"}}) {
    Panel pn;
    pn.set("mode", c.mode);
    pn.frame();
    const fx::color::SatLayout l = pn.layout();
    int bar = -1;
    // The segment comes from the fill's left edge: the bar is 560 wide, so each segment is 112,
    // and a fill starting at x = 240 gives 228 / 112, segment 2.
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::RectFilled))
      if (s.color == fill && inside(s.points[0], l.modes)) bar = int((s.points[0].x - l.modes.min.x) / (l.modes.width() / 5));
    EXPECT_EQ(bar, c.bar) << c.mode;
    std::string shown;
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::Text))
      if (inside(s.points[0], l.classic)) shown = s.text;
    EXPECT_EQ(shown, c.shown) << c.mode;
    EXPECT_NE(text(pn.rig.rec, c.caption), nullptr) << c.mode;
  }
}

// Picks from the drop-down, the bar and the oversampling choice must each arrive as begin, value,
// end, in this order, with nothing else in the log.
TEST(FxSaturatorPanel, PicksSendModeAndOversampling) {
  // Row positions exist only while the popup is open, hence the check before asking for one. The
  // list has five rows: the "Classic" entry first, then the four modes.
  auto row = [](size_t i) {
    EXPECT_GT(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
    return testing_host::popup_row(i, 5);
  };
  struct Case {
    size_t entry;
    std::vector<Event> want;
  };
  // Row 0 is no mode and sends nothing; row i sends mode i - 1, so row 4 sends 3 and row 1 sends
  // 0.
  for (const Case& c : {Case{0, {}}, Case{4, {{Event::Begin, "mode"}, {Event::Value, "mode", 3}, {Event::End, "mode"}}},
                        Case{1, {{Event::Begin, "mode"}, {Event::Value, "mode", 0}, {Event::End, "mode"}}}}) {
    Panel pn;
    const ui::Vec2 box = pn.layout().classic.centre();
    pn.click(box);
    // One more frame after the click, so that the open popup has been drawn before its row is
    // asked for.
    pn.frame(box);
    const ui::Vec2 at = row(c.entry);
    pn.click(at);
    pn.frame(at);
    EXPECT_EQ(pn.host.log, c.want) << c.entry;
  }
  // The bar's "Tape" and the oversampling's "4x"; the selected segment sends nothing.
  Panel pn;
  const fx::color::SatLayout l = pn.layout();
  // Half of the bar's width falls in segment 2 of five, which is mode 4 + 2 = 6.
  pn.click({l.modes.min.x + l.modes.width() * 0.5f, l.modes.centre().y});
  // A tenth of the width falls in segment 0, which is mode 4.
  pn.click({l.modes.min.x + l.modes.width() * 0.1f, l.modes.centre().y});
  // Three quarters of the width falls in the second of the two choices, value 1.
  pn.click({l.oversample.min.x + l.oversample.width() * 0.75f, l.oversample.centre().y});
  const std::vector<Event> want = {{Event::Begin, "mode"},       {Event::Value, "mode", 6},       {Event::End, "mode"},
                                   {Event::Begin, "mode"},       {Event::Value, "mode", 4},       {Event::End, "mode"},
                                   {Event::Begin, "oversample"}, {Event::Value, "oversample", 1}, {Event::End, "oversample"}};
  EXPECT_EQ(pn.host.log, want);
  // Auto gain and punish switch through the shared switch.
  pn.host.log.clear();
  pn.click(l.auto_gain.centre());
  pn.click(l.punish.centre());
  // Auto gain is on by default and punish off, so one click each turns the first off and the
  // second on.
  EXPECT_EQ(pn.host.model("auto_gain"), 0.0);
  EXPECT_EQ(pn.host.model("punish"), 1.0);
}

// Draws the meter alone, without host or tap, and checks its label, the colour of the label and
// the height of each filled zone at the zone borders and beyond both ends of the scale.
TEST(FxSaturatorPanel, TheDriveMeterNamesItsZone) {
  ui::Headless h({400, 400});
  ui::Recorder rec(&h.fonts());
  const ui::Rect r{{348, 46}, {398, 374}};
  // The bar's middle and its two ends, 24 points below the top of the box and 34 above its bottom.
  const float xm = 373, y0 = 70, y1 = 340;
  // 48 dB over 270 points, from -24 dB at the bottom to 24 at the top: 0 dB lies at 205. Levels
  // outside are held to the ends.
  auto y = [&](float d) { return y1 - (y1 - y0) * std::clamp((d + 24) / 48, 0.0f, 1.0f); };
  struct Case {
    float d;
    std::string_view label;
    ui::Color color;
    size_t filled;
  };
  const ui::Color zones[] = {ui::Color::hex(0x57B894), ui::Color::hex(0xE3A545), ui::Color::hex(0xD46A6A),
                             ui::Color::hex(0xE04540)};
  // A border belongs to the upper zone for the label but fills nothing of it: at -12 the label
  // says WARM while only the first zone is filled, at 0 two zones are. At or below -24 there is a
  // dash and no fill; at 30 all four zones are full.
  for (const Case& c : {Case{-24, "\xE2\x80\x94", kGrey, 0}, Case{-30, "\xE2\x80\x94", kGrey, 0},
                        Case{-12.5f, "CLEAN", zones[0], 1}, Case{-12, "WARM", zones[1], 1}, Case{0, "DRIVEN", zones[2], 2},
                        Case{12, "CRUSHED", zones[3], 3}, Case{30, "CRUSHED", zones[3], 4}}) {
    rec.clear();
    fx::color::sat_drive(rec, r, c.d, false, 0);
    const Shape* label = text(rec, c.label);
    ASSERT_NE(label, nullptr) << c.d;
    EXPECT_EQ(label->color, c.color) << c.d;
    // Only rectangles in a zone's full colour count as filled, collected from the bottom zone up.
    std::vector<Shape> full;
    for (const Shape& s : of(rec, Shape::Kind::RectFilled))
      for (ui::Color z : zones)
        if (s.color == z) full.push_back(s);
    ASSERT_EQ(full.size(), c.filled) << c.d;
    for (size_t i = 0; i < full.size(); ++i) {
      // Each zone spans 12 dB and is filled up to the level or to its own top, whichever comes
      // first: at -12.5 the first runs from -24 to -12.5.
      const float from = -24 + 12 * float(i), to = std::min(c.d, from + 12);
      EXPECT_EQ(full[i].color, zones[i]);
      EXPECT_FLOAT_EQ(full[i].points[0].x, xm - 6);
      EXPECT_FLOAT_EQ(full[i].points[1].x, xm + 6);
      EXPECT_FLOAT_EQ(full[i].points[0].y, y(to)) << c.d << " zone " << i;
      EXPECT_FLOAT_EQ(full[i].points[1].y, y(from));
    }
    EXPECT_NE(text(rec, "AUTO OFF"), nullptr);
  }
  rec.clear();
  fx::color::sat_drive(rec, r, 0, true, -3.25f);
  EXPECT_NE(text(rec, "-3.2"), nullptr);  // ties to even
  EXPECT_EQ(text(rec, "-3.2")->size, 8.5f);
}

// The host says auto gain is on in all three cases; only the model's entry differs. Without the
// entry both the readout and the response treat it as off, and without a tap the readout is zero.
TEST(FxSaturatorPanel, AutoGainCountsOnlyWithItsEntryInTheMap) {
  struct Case {
    bool entry, tap;
    std::string_view readout;
  };
  for (const Case& c : {Case{true, false, "+0.0"}, Case{true, true, "+4.5"}, Case{false, true, "AUTO OFF"}}) {
    Panel pn;
    pn.set("auto_gain", 1);
    pn.set("drive_db", 12);
    // The constructor put the entry in, so the case without it has to take it out again.
    if (!c.entry) pn.model.params.erase("auto_gain");
    if (c.tap) pn.tap(0.2f, 1.0f, 4.5f);
    pn.frame();
    EXPECT_NE(text(pn.rig.rec, c.readout), nullptr) << c.readout;
    const fx::color::SatResponse f = pn.response();
    const float g = std::pow(10.0f, 12.0f / 20.0f);
    // Mode 4 is the default here. With auto gain off the makeup is one over the root of the drive,
    // which takes back half of its decibels: 12 dB gives a gain of 3.98 and a makeup of 0.50,
    // about -6 dB.
    EXPECT_FLOAT_EQ(f.makeup, c.entry ? sat::comp(4, true, g) : 1.0f / std::sqrt(g)) << c.readout;
  }
}

TEST(FxSaturatorPanel, TheResponseIsTheDevicesCurveAndPunishAddsEighteenDecibels) {
  Panel pn;
  pn.set("mode", 3);
  pn.set("drive_db", 6);
  pn.set("mix", 0.7);
  pn.set("output_db", -3);
  pn.set("punish", 1);
  const fx::color::SatResponse f = pn.response();
  // 6 dB of drive plus punish's 18 make 24 dB, a gain of about 15.8. The makeup is worked out from
  // this full gain, not from the knob's 6 dB.
  const float g = std::pow(10.0f, 24.0f / 20.0f), c = sat::comp(3, true, g), o = std::pow(10.0f, -3.0f / 20.0f);
  // The dry part bypasses drive, shaper and makeup; the output gain applies to the sum of both.
  for (float x : {-1.0f, -0.3f, 0.0f, 0.05f, 0.8f})
    EXPECT_NEAR(f(x), o * (0.3f * x + 0.7f * c * sat::shape(3, g * x)), 1e-6) << x;
  // The drawn curve equals the one of 24 dB without punish.
  pn.frame();
  // A copy on purpose: the next frame rebuilds this entry.
  const fx::color::Points punished = pn.cached(11);
  pn.set("punish", 0);
  pn.set("drive_db", 24);
  pn.frame();
  // Exact equality holds because both ways reach the same 24 dB before any curve is worked out.
  EXPECT_EQ(pn.cached(11), punished);
  ASSERT_EQ(pn.polylines(2.2f, kAccent).size(), 1u);
  EXPECT_EQ(pn.polylines(2.2f, kAccent)[0].points, punished);
}

TEST(FxSaturatorPanel, TheLiveTraceAndTheSinesLevelFollowTheInputPeak) {
  struct Case {
    float peak;
    bool trace;
    std::string_view note;
    float amplitude;
  };
  // A peak has to be above 0.003 to count as live: at exactly that value the trace is hidden and
  // the sine falls back to an amplitude of 0.5, which is -6 dB. 0.25 is -12.04 dB, shown as -12.0.
  for (const Case& c : {Case{0.003f, false, "at -6 dB", 0.5f}, Case{0.0f, false, "at -6 dB", 0.5f},
                        Case{0.25f, true, "at the live peak, -12.0 dB", 0.25f}}) {
    Panel pn;
    pn.tap(c.peak, 1, 0);
    pn.frame();
    EXPECT_NE(text(pn.rig.rec, c.note), nullptr) << c.peak;
    // The trace is two strokes over each other: a faint one 7 wide and a solid one 3 wide.
    const auto wide = pn.polylines(7, ui::at_opacity(ui::Color::hex(0xFFFFFF), 35));
    ASSERT_EQ(wide.size(), c.trace ? 1u : 0u) << c.peak;
    const fx::color::SatLayout l = pn.layout();
    const fx::color::SatResponse f = pn.response();
    if (c.trace) {
      ASSERT_EQ(wide[0].points.size(), 41u);
      ASSERT_EQ(pn.polylines(3, ui::Color::hex(0xFFFFFF)).size(), 1u);
      // The trace's ends sit at plus and minus the peak on the transfer view.
      const float hx = l.transfer.width() / 2 - 12;
      EXPECT_NEAR(wide[0].points.front().x, l.transfer.centre().x - c.peak * hx, 1e-3);
      EXPECT_NEAR(wide[0].points.back().x, l.transfer.centre().x + c.peak * hx, 1e-3);
    }
    // The output sine is f(A s) / A over two periods of s.
    const fx::color::Points& out = pn.cached(13);
    const ui::Rect s = l.sine;
    // One step for every two points of width: 402 points give 201 steps and 202 points in the
    // curve.
    const size_t n = size_t(std::floor(s.width() / 2));
    ASSERT_EQ(out.size(), n + 1);
    for (size_t i : {n / 8, n / 3, n - 1}) {
      const float sv = float(std::sin(4 * std::numbers::pi * double(i) / double(n)));
      // Dividing by the amplitude shows quiet and loud inputs at the same height; the result is
      // held to 1.6 so that it stays in the box.
      const float v = std::clamp(f(c.amplitude * sv) / c.amplitude, -1.6f, 1.6f);
      // The axis lies 8 points below the box's middle, at y = 134, and 1.6 spans 64 points, so a
      // value of 1 is drawn 40 points up, at 94.
      EXPECT_NEAR(out[i].y, s.centre().y + 8 - (s.height() / 2 - 16) * v / 1.6f, 1e-3) << c.peak << " at " << i;
    }
  }
}

// A direct transform of f(A sin) over 512 samples, written out independently.
std::vector<double> direct_dft(const fx::color::SatResponse& f, float a) {
  // Eleven places with the first unused, so that the index is the harmonic's number, as in the
  // panel's own list.
  std::vector<double> mags(11, 0.0);
  for (int k = 1; k <= 10; ++k) {
    std::complex<double> sum = 0;
    // One whole period of the sine in 512 samples, so each harmonic falls exactly on its own
    // frequency and none leaks into another.
    for (int j = 0; j < 512; ++j) {
      const double y = f(a * float(std::sin(2 * std::numbers::pi * j / 512)));
      sum += y * std::polar(1.0, 2 * std::numbers::pi * k * j / 512);
    }
    // The factor turns the sum into an amplitude: a response that changes nothing gives the input
    // amplitude at k = 1. The sign of the exponent does not matter for a magnitude.
    mags[size_t(k)] = 2.0 / 512 * std::abs(sum);
  }
  return mags;
}

TEST(FxSaturatorPanel, HarmonicsMatchADirectTransformAndACleanMixHasOnlyTheFundamental) {
  struct Case {
    double mode, drive, mix;
    float peak;
  };
  // A symmetric and an asymmetric setup are mixed with dry signal shares and peaks; the peak of 0
  // uses the fallback amplitude, and the last case with a mix of 0 is a pure sine.
  for (const Case& c : {Case{3, 18, 1, 0.4f}, Case{4, 6, 1, 0}, Case{0, 30, 0.5, 0.9f}, Case{7, 12, 0, 0.3f}}) {
    Panel pn;
    pn.set("mode", c.mode);
    pn.set("drive_db", c.drive);
    pn.set("mix", c.mix);
    pn.tap(c.peak, 1, 0);
    pn.frame();
    const fx::color::Points& list = pn.cached(14);
    ASSERT_EQ(list.size(), 11u);
    const std::vector<double> want = direct_dft(pn.response(), fx::color::sat_amplitude(c.peak));
    // The list keeps each magnitude in x at the harmonic's index; place 0 stays zero.
    EXPECT_EQ(list[0].x, 0.0f);
    for (size_t k = 1; k <= 10; ++k) EXPECT_NEAR(list[k].x, want[k], 1e-6) << c.mode << " k " << k;

    // Bars: the fundamental reaches the 0 dB line; a clean mix leaves every other bar flat.
    const ui::Rect hr = pn.layout().harmonics;
    const float ya = hr.min.y + 26, yz = hr.max.y - 18;
    std::vector<Shape> bars;
    // The bars are told from other rectangles by their rounding and by standing on the base line;
    // a bar of no height is still recorded and counted.
    for (const Shape& s : of(pn.rig.rec, Shape::Kind::RectFilled))
      if (s.radius == 2 && inside(s.points[0], hr) && s.points[1].y == yz) bars.push_back(s);
    ASSERT_EQ(bars.size(), 10u);
    // Bars are drawn relative to the fundamental, so the first is always full height, whatever the
    // input peak.
    EXPECT_FLOAT_EQ(bars[0].points[0].y, ya);
    EXPECT_EQ(bars[0].color, kDim);
    EXPECT_EQ(bars[1].color, ui::Color::hex(0x4FB3C8));
    EXPECT_EQ(bars[2].color, kAccent);
    for (std::string_view t : {"0", "-20", "-40", "-60", "f", "2", "10"}) EXPECT_NE(text(pn.rig.rec, t), nullptr) << t;
    // The top label must not come out as a negative zero.
    EXPECT_EQ(text(pn.rig.rec, "-0"), nullptr);
    if (c.mix == 0) {
      EXPECT_NE(text(pn.rig.rec, "THD 0.0 %"), nullptr);
      for (size_t k = 1; k < 10; ++k) EXPECT_FLOAT_EQ(bars[k].points[0].y, yz) << k;
    } else {
      // The root of the summed squares of harmonics 2 to 10, each taken relative to the
      // fundamental.
      double sum = 0;
      for (size_t k = 2; k <= 10; ++k) sum += (want[k] / want[1]) * (want[k] / want[1]);
      EXPECT_NE(text(pn.rig.rec, fmt::format("THD {:.1f} %", 100 * std::sqrt(sum))), nullptr) << c.mode;
    }
  }
}

TEST(FxSaturatorPanel, CurvesAreRebuiltOnlyWhenTheirInputsMove) {
  Panel pn;
  pn.tap(0.5f, 1, 0);
  pn.frame();
  // Mark every cached curve: a frame that keeps the mark reused the entry, one that loses it rebuilt.
  const fx::color::Points mark = {{1, 2}, {3, 4}};
  // Replaces only the points and leaves the rest of each entry alone, so the panel still takes the
  // entry as current while its inputs stay put.
  auto poison = [&] {
    for (uint8_t n = 10; n <= 14; ++n) fx::color::CACHE.at(fx::color::slot("plugin", n)).points = mark;
  };
  auto kept = [&](uint8_t n) { return pn.cached(n) == mark; };
  poison();
  // Tilt and low cut take no part in the drawn curves, so moving them must not cost a rebuild.
  for (double tilt : {-3.0, 2.0, 6.0}) {
    pn.set("tilt_db", tilt);
    pn.set("low_cut_hz", 200);
    pn.frame();
  }
  for (uint8_t n = 10; n <= 14; ++n) EXPECT_TRUE(kept(n)) << int(n);
  // A peak in the same half decibel (0.49 is -6.2 dB, as 0.5 is -6.0) keeps the sine and harmonics.
  pn.tap(0.49f, 1, 0);
  // The meter falls by only 8 percent of the difference per frame, so the level drawn here is
  // 0.4992 rather than 0.49.
  pn.frame();
  for (uint8_t n = 12; n <= 14; ++n) EXPECT_TRUE(kept(n)) << int(n);
  // 0.6 is -4.4 dB: the sine and harmonics rebuild, the transfer view stays.
  pn.tap(0.6f, 1, 0);
  // A rise is taken at once, so this single frame is enough to move the level to 0.6.
  pn.frame();
  for (uint8_t n = 12; n <= 14; ++n) EXPECT_FALSE(kept(n)) << int(n);
  EXPECT_TRUE(kept(10));
  EXPECT_TRUE(kept(11));
  // The drive moves everything.
  poison();
  pn.set("drive_db", 9);
  pn.frame();
  for (uint8_t n = 10; n <= 14; ++n) EXPECT_FALSE(kept(n)) << int(n);
  // So does the panel's size.
  poison();
  // The curves are stored as places on the screen, so another size makes them stale even with the
  // same sound.
  pn.rect = {{0, 0}, {900, 520}};
  pn.frame();
  for (uint8_t n = 10; n <= 14; ++n) EXPECT_FALSE(kept(n)) << int(n);
}

TEST(FxSaturatorPanel, MetersRiseAtOnceAndFallByAShareEachFrame) {
  Panel pn;
  // The tap gives the shaper's peak as a linear value, while the meter's level is in dB: 6 dB is
  // stored as about 2.0.
  pn.tap(0.8f, std::pow(10.0f, 6.0f / 20), 0);
  pn.frame();
  EXPECT_FLOAT_EQ(pn.levels.level, 0.8f);
  EXPECT_NEAR(pn.levels.drive, 6.0f, 1e-4);
  pn.tap(0.2f, std::pow(10.0f, -18.0f / 20), 0);
  pn.frame();
  // Falls by 8 percent of the distance: 0.8 - 0.048 = 0.752.
  EXPECT_FLOAT_EQ(pn.levels.level, 0.8f + 0.08f * (0.2f - 0.8f));
  // The drive falls by 6 percent, in dB: 6 - 0.06 * 24 = 4.56.
  EXPECT_NEAR(pn.levels.drive, 6.0f + 0.06f * (-18.0f - 6.0f), 1e-4);
  // Words that are no numbers read as silence; without a tap the meters fall toward rest.
  pn.tap(std::nanf(""), std::numeric_limits<float>::infinity(), std::nanf(""));
  pn.frame();
  // One non-finite value let into the smoothing would stay there, as each frame builds on the
  // last.
  EXPECT_TRUE(std::isfinite(pn.levels.level));
  EXPECT_TRUE(std::isfinite(pn.levels.drive));
  pn.meters.tap.reset();
  // Long enough to reach rest: 0.92 to the power of 240 is about 2e-9.
  for (int i = 0; i < 240; ++i) pn.frame();
  EXPECT_LE(pn.levels.level, 0.003f);
  EXPECT_LT(pn.levels.drive, -24.0f);
  EXPECT_NE(text(pn.rig.rec, "at -6 dB"), nullptr);
  EXPECT_NE(text(pn.rig.rec, "\xE2\x80\x94"), nullptr);
  // With the level at rest the live trace is gone as well.
  EXPECT_TRUE(pn.polylines(7).empty());
}

TEST(FxSaturatorPanel, ANarrowPanelHidesTheTitleNotesAndTheSecondFlagGreysTheCurves) {
  Panel pn;
  pn.frame();
  EXPECT_NE(text(pn.rig.rec, "in \xE2\x86\x92 out"), nullptr);
  EXPECT_NE(text(pn.rig.rec, "at -6 dB"), nullptr);
  pn.rect = {{0, 0}, {250, 300}};
  // The longest of the mode captions: it stays when the panel is narrow, while the notes beside
  // the titles give way.
  pn.set("mode", 8);
  pn.frame();
  EXPECT_NE(text(pn.rig.rec, "TRANSISTOR"), nullptr);
  EXPECT_EQ(text(pn.rig.rec, "in \xE2\x86\x92 out"), nullptr);
  EXPECT_EQ(text(pn.rig.rec, "at -6 dB"), nullptr);

  // Creating this panel empties the shared cache, so pn's curves cannot be asked for from here on.
  Panel grey;
  grey.model.bypass = 1;
  grey.frame();
  ASSERT_EQ(grey.polylines(2.2f).size(), 1u);
  EXPECT_EQ(grey.polylines(2.2f)[0].color, kGrey);
}

// Goes through the dispatcher with a slot that keeps the panel's own state between frames, instead
// of calling the drawer directly.
TEST(FxSaturatorPanel, TheDispatcherRoutesTheDeviceToThePanel) {
  Panel pn;
  EXPECT_TRUE(fx::has_panel("saturator"));
  pn.tap(0.5f, 2.0f, 0);
  fx::PanelSlot slot;
  slot.meters.tap = pn.meters.tap;
  bool drawn = false;
  pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    drawn = fx::fx_panel(pn.host, u, kRect, "plugin", pn.model, slot, 0.0, true, nullptr);
  });
  EXPECT_TRUE(drawn);
  EXPECT_NE(text(pn.rig.rec, "A SINE THROUGH IT"), nullptr);
  // The dispatcher puts the saturator's state into the slot on the first draw; this stops the test
  // before the access below would throw.
  ASSERT_TRUE(std::holds_alternative<fx::color::SaturatorPanel>(slot.state));
  // A reference into the slot, not a copy: the second frame updates the same state and the last
  // check reads it through here.
  const fx::color::SatLevels& levels = std::get<fx::color::SaturatorPanel>(slot.state).levels;
  EXPECT_FLOAT_EQ(levels.level, 0.5f);
  // With the live flag clear the tap is not read: the levels fall.
  pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    fx::fx_panel(pn.host, u, kRect, "plugin", pn.model, slot, 0.0, false, nullptr);
  });
  // The tap still holds 0.5, yet the level falls by 8 percent toward zero, to 0.46.
  EXPECT_FLOAT_EQ(levels.level, 0.5f * 0.92f);
}

TEST(FxSaturatorPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 560, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("mode", 6);
  pn.set("drive_db", 18);
  pn.set("mix", 0.85);
  pn.tap(0.6f, std::pow(10.0f, 9.0f / 20), -7.3f);
  // Drawn by hand between begin and end of a frame, since the draw data that ends the frame goes
  // straight to the offscreen renderer.
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::color::saturator_panel(pn.fx, u, pn.rect, pn.model, pn.meters, pn.levels);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    // Four bytes a pixel in rows of 900, the width given to the offscreen surface: (20, 120)
    // starts at byte 432080.
    const uint8_t* c = &px.rgba[(size_t(y) * 900 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(20, 120), ui::Color::hex(0x0D0E10));  // inside the transfer view's well
  EXPECT_EQ(at(860, 500), ui::Color::hex(0x070A12));  // outside the panel
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  // The folder has to exist before the picture is written; calling this when it already does is no
  // error.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_saturator_panel.png").string(), px));
}

}  // namespace
