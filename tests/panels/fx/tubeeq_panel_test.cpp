// The tube EQ panel against a recording painter, a fake host over the device's rows and fake
// taps: the level scale and its grid, the curve against the device's own response to sines, the
// legend and tube text, the four handles' places, labels and drags, the graph too short for
// handles, when the cached curves are rebuilt, the spectrum, the strip's controls, the
// dispatcher's route, and one offscreen frame kept as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/color/tubeeq_panel.h"
#include "panels/fx/panel_list.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_host::Event;
using ui::Shape;

// The fixed coordinates expected below hold for this size only; tests that need another one change
// Panel::rect.
const ui::Rect kRect{{0, 0}, {820, 480}};
const ui::Color kLow = ui::Color::hex(0xE3A545);
const ui::Color kGrey = ui::Color::hex(0x6E757F);
// The UTF-8 bytes of the true minus sign, U+2212, which the handle labels use. The grid's labels
// are written with a plain hyphen, so the two are not interchangeable in text lookups.
const std::string kMinus = "\xE2\x88\x92";

// The device's real parameter rows behind a fake host. `rows` is static because its result is an
// argument of the base constructor, before any Host exists. The clock stands still, so nothing
// that reads it can change from one frame to the next.
struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("tubeeq");
    return {info->params.begin(), info->params.end()};
  }
  double now() const { return 1.0; }
};

// Everything one tube EQ panel needs to draw frames and take pointer input. `fx` is built from
// `host` and `state`, so they must stay declared above it: members are initialised in declaration
// order.
struct Panel {
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "tubeeq"};
  fx::FxUi state;
  fx::FxMeters meters;
  fx::Fx<Host> fx{0.0, host, std::make_shared<const model::Project>(), state, 0.0, true};
  testing_host::Rig rig{{900, 560}};
  ui::Rect rect = kRect;

  Panel() {
    rig.record = true;
    // The curve cache is global and every Panel here has the instance id "plugin", so curves from
    // an earlier Panel would otherwise still be there under the same slots.
    fx::color::CACHE.clear();
    model.params = dsp::defaults_of(Host::rows());
  }
  // Writes the host's value directly, with no gesture and no entry made here in the log;
  // `model.params` keeps the defaults.
  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { fx::color::tubeeq_panel(fx, u, rect, model, meters); }, false, shift);
  }
  // Hover, press and release each take a frame of their own, because the interface learns of a
  // press or release from the change between two frames.
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    testing_host::Rig::drag(from, dy, shift, [&](std::optional<ui::Vec2> at, bool down, bool s) { frame(at, down, s); });
  }
  // The frame's layout as the panel makes it.
  ui::Rect graph() const {
    ui::Recorder scratch;
    const ui::Rect c = fx::dynamics::frame(scratch, rect, 2).graph;
    return {{c.min.x, c.min.y + 21}, c.max};
  }
  fx::color::TubeStrip strip() const {
    ui::Recorder scratch;
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(scratch, rect, 2);
    return fx::color::tube_strip(f.strip, f.knob, f.pitch);
  }
  // The handles' dots, in drawing order.
  std::vector<ui::Vec2> dots() const {
    std::vector<ui::Vec2> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::CircleFilled))
      if (s.color == ui::Color::hex(0x0D0E10) && (s.radius == 5.5f || s.radius == 6.5f)) out.push_back(s.points[0]);
    return out;
  }
  // Slots 0 to 3 hold the panel's cached curves: 0 is the total, and 3 starts on the 0 dB line.
  // `at` throws for a missing slot, so a frame must be drawn first.
  const fx::color::Points& cached(uint8_t n) const { return fx::color::CACHE.at(fx::color::slot("plugin", n)).points; }
};

// The largest default gain is 3 dB, which gives a scale of 6 dB either way at 18.083 points per dB
// around y = 153.5.
TEST(FxTubeEqPanel, TheDefaultsOnAnEightHundredTwentyPointPanel) {
  Panel pn;
  pn.frame();
  const fx::color::TubeScale sc = fx::color::tube_scale(pn.graph(), 3);
  EXPECT_EQ(sc.d, 6.0f);
  EXPECT_NEAR(sc.p, 18.083f, 1e-3);
  EXPECT_FLOAT_EQ(sc.yc, 153.5f);
  // The level grid: four lines across the graph with their labels 6.5 above them.
  const ui::Rect g = pn.graph();
  struct Grid {
    float y;
    std::string_view label;
  };
  // Each line is rounded to a whole point and then moved by half a point. For -3 dB: 153.5 + 3 ×
  // 18.083 = 207.75, rounded to 208, drawn at 208.5. The comparison is exact, so a change in the
  // rounding fails here.
  for (const Grid& want : {Grid{45.5f, "+6"}, Grid{99.5f, "+3"}, Grid{208.5f, "-3"}, Grid{262.5f, "-6"}}) {
    bool line = false;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
      line |= s.color == ui::Color::hex(0x1A1C20) && s.points[0] == ui::Vec2{g.min.x, want.y} &&
              s.points[1] == ui::Vec2{g.max.x, want.y};
    EXPECT_TRUE(line) << want.label;
    const Shape* label = pn.rig.text_shape(want.label);
    ASSERT_NE(label, nullptr) << want.label;
    EXPECT_EQ(label->color, kGrey);
    EXPECT_EQ(label->size, 8.5f);
  }
  ASSERT_NE(pn.rig.text_shape("LOW: BOOST + CUT = DEEP AND TIGHT"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("LOW: BOOST + CUT = DEEP AND TIGHT")->color, kLow);
  ASSERT_NE(pn.rig.text_shape("TUBE 25 %"), nullptr);
  EXPECT_EQ(pn.rig.text_shape("TUBE 25 %")->color, ui::Color::hex(0xD46A6A));
  // The handles ride on the curve: the high cut of 20 kHz sits at 15 kHz.
  const std::vector<ui::Vec2> dots = pn.dots();
  // The frequency axis is logarithmic from 16 Hz to 24 kHz. For 15 kHz, ln(15000 / 16) / ln(1500)
  // = 0.936 of the 796 point width, plus the left edge at 12, gives about 756.8.
  const ui::Vec2 want[] = {{124.6f, 115.7f}, {285.8f, 176.2f}, {712.7f, 117.3f}, {756.8f, 138.5f}};
  ASSERT_EQ(dots.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(dots[i].x, want[i].x, 0.5) << i;
    EXPECT_NEAR(dots[i].y, want[i].y, 0.5) << i;
  }
  for (std::string label : {std::string("BOOST +3.0"), "CUT " + kMinus + "2.0", std::string("BOOST +2.0"),
                            std::string("CUT 0")})
    EXPECT_NE(pn.rig.text_shape(label), nullptr) << label;
}

// The scale depends on the largest single gain and not on the sum: four gains of 4.5 still fit 6
// dB. A gain of 10 gets 12 dB and 10.5 already gets 18. The labels stand at the full and the half
// scale.
TEST(FxTubeEqPanel, TheScaleFollowsTheLargestGain) {
  struct Case {
    double low_boost, low_cut, high_boost, high_cut;
    float d;
    std::vector<std::string_view> labels;
  };
  for (const Case& c : {Case{4.5, 4.5, 4.5, 4.5, 6, {"-6", "-3", "+3", "+6"}}, Case{0, 0, 0, 0, 6, {"-6", "-3", "+3", "+6"}},
                        Case{3, 10, 0, 0, 12, {"-12", "-6", "+6", "+12"}},
                        Case{3, 2, 0, 10.5, 18, {"-18", "-9", "+9", "+18"}}}) {
    Panel pn;
    pn.set("low_boost_db", c.low_boost);
    pn.set("low_atten_db", c.low_cut);
    pn.set("high_boost_db", c.high_boost);
    pn.set("high_atten_db", c.high_cut);
    pn.frame();
    for (std::string_view l : c.labels) EXPECT_NE(pn.rig.text_shape(l), nullptr) << c.d << " " << l;
    const fx::color::TubeScale sc =
        fx::color::tube_scale(pn.graph(), std::max({c.low_boost, c.low_cut, c.high_boost, c.high_cut}));
    EXPECT_EQ(sc.d, c.d);
    EXPECT_FLOAT_EQ(pn.cached(3).front().y, sc.yc);  // the 0 dB line
  }
  // A curve beyond D + 2 runs flat along the clip level (a boost far beyond the row's range).
  Panel pn;
  pn.set("low_boost_db", 40);
  pn.frame();
  const fx::color::TubeScale sc = fx::color::tube_scale(pn.graph(), 40);
  const fx::color::Points& total = pn.cached(0);
  // With the scale at 18 dB the clip level is 18 + 2 = 20 dB above the line. y grows downward, so
  // the check after this loop says that the curve's right end has come down from the clip level.
  for (size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(total[i].y, sc.yc - 20 * sc.p) << i;
  EXPECT_GT(total.back().y, sc.yc - 20 * sc.p);
}

TEST(FxTubeEqPanel, TheCurveIsTheDevicesResponse) {
  // The device with the tube stage off, a sine at each frequency: its gain in dB against the
  // level the total curve is drawn at there.
  Panel pn;
  const dsp::ParamMap map = testing_support::defaults_with(
      "tubeeq", testing_support::params({{"drive", 0}, {"low_freq", 3}, {"low_boost_db", 4}, {"low_atten_db", 3},
                                         {"high_freq", 2}, {"high_boost_db", 3}, {"high_atten_freq", 1},
                                         {"high_atten_db", 4}}));
  // One map feeds both the panel and the device, so the drawn curve and the measured gain belong
  // to the same settings.
  for (const auto& [k, v] : map) pn.set(k, v);
  pn.frame();
  const fx::color::TubeScale sc = fx::color::tube_scale(pn.graph(), 4);
  const fx::color::Points& total = pn.cached(0);
  const size_t n = total.size() - 1;
  for (size_t i : {n / 5, n / 3, n / 2, 3 * n / 4, 9 * n / 10}) {
    // The curve's points are evenly spaced in log frequency, from 16 Hz at index 0 to 16 × 1500 =
    // 24 kHz at the last. The middle one is 16 × √1500, about 620 Hz.
    const double f = 16.0 * std::pow(1500.0, double(i) / double(n));
    // A new device for each frequency keeps the filter state of one sine out of the next
    // measurement.
    auto dev = dsp::builtin_info("tubeeq")->create();
    dev->prepare(512, 48000);
    dev->set_params(map);
    const size_t frames = 24000;
    const testing_support::Stereo out =
        testing_support::run(*dev, testing_support::both(testing_support::sine(f, 48000, frames, 0.25)), 512);
    // A sine of amplitude 0.25 has an RMS of 0.25 / √2, about 0.177; the output's RMS over that,
    // in dB, is the gain. The drawn gain is read back as the height above the 0 dB line divided by
    // the points per dB.
    const double gain = testing_support::to_db(testing_support::rms(out.l, frames / 2) / (0.25 / std::sqrt(2.0)));
    EXPECT_NEAR((sc.yc - total[i].y) / sc.p, gain, 0.1) << f << " Hz";
  }
}

TEST(FxTubeEqPanel, TheHeadNamesTheLowSectionAndTheTube) {
  struct Case {
    double boost, cut, drive;
    std::string_view legend, tube;
  };
  // The cases sit on the limits: a boost or cut of 0.5 dB does not count as one, so 0.5 with 0.5
  // leaves the legend out, and a drive of 0.01 still reads as off. A drive of 0.125 is 12.5 % and
  // shows as 12 %.
  for (const Case& c : {Case{3, 2, 0.25, "LOW: BOOST + CUT = DEEP AND TIGHT", "TUBE 25 %"},
                        Case{3, 0.5, 0.01, "LOW: SHELF BOOST", "TUBE OFF"}, Case{0.5, 3, 1, "LOW: SHELF CUT", "TUBE 100 %"},
                        Case{0.5, 0.5, 0.125, "", "TUBE 12 %"}}) {
    Panel pn;
    pn.set("low_boost_db", c.boost);
    pn.set("low_atten_db", c.cut);
    pn.set("drive", c.drive);
    pn.frame();
    // All three legends are looked up in each case: the expected one must be there and the others
    // must not. The empty legend matches none of them, so then all three must be missing.
    for (std::string_view other : {"LOW: BOOST + CUT = DEEP AND TIGHT", "LOW: SHELF BOOST", "LOW: SHELF CUT"})
      EXPECT_EQ(pn.rig.text_shape(other) != nullptr, other == c.legend) << other;
    const Shape* tube = pn.rig.text_shape(c.tube);
    ASSERT_NE(tube, nullptr) << c.tube;
    EXPECT_EQ(tube->color, c.drive <= 0.01 ? kGrey : ui::Color::hex(0xD46A6A));
  }
}

// A drag has to move a gain by as much as keeps the handle with its curve. Cuts have a negative
// factor, since raising a cut lowers the curve, and the low cut moves it by only 0.6 dB per unit.
TEST(FxTubeEqPanel, HandlesMoveTheirGainsAsTheyAreDragged) {
  struct Case {
    size_t handle;
    std::string_view name;
    double per_unit;  // points of upward travel per unit, over p: s × k
    double units;     // the change of the value
    bool fine;
    double want;
  };
  for (const Case& c : {Case{1, "low_atten_db", -0.6, -1, false, 1}, Case{0, "low_boost_db", 1, 2, false, 5},
                        Case{2, "high_boost_db", 1, -1, false, 1}, Case{3, "high_atten_db", -1, 3, false, 3},
                        Case{0, "low_boost_db", 1, 0.5, true, 3.5}}) {
    Panel pn;
    pn.frame();
    const float p = fx::color::tube_scale(pn.graph(), 3).p;
    const ui::Vec2 at = pn.dots()[c.handle];
    // Upward travel is negative y. Taking the low cut from 2 to 1 is -0.6 × -1 × 18.083, about
    // 10.8 points up. With shift the same change needs four times the travel, so half a dB of
    // boost takes about 36 points.
    pn.drag(at, -float(c.per_unit * c.units * p * (c.fine ? 4 : 1)), c.fine);
    ASSERT_GE(pn.host.log.size(), 3u) << c.name;
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, std::string(c.name)}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, std::string(c.name)}));
    // Only values may lie between the first Begin and the last End, so the whole drag is one
    // gesture and touches the parameter once per step at most as a value.
    for (size_t i = 1; i + 1 < pn.host.log.size(); ++i) EXPECT_EQ(pn.host.log[i].kind, Event::Value) << c.name;
    EXPECT_NEAR(pn.host.model(c.name), c.want, 1e-9) << c.name;
  }
}

// A value that rounds to zero loses both its sign and its decimal, whichever side it comes from.
// 2.25 is an exact tie in binary and goes to the even digit, 2.2.
TEST(FxTubeEqPanel, HandleLabelsRoundAndStayInsideTheGraph) {
  EXPECT_EQ(fx::color::tube_handle_label("BOOST", 1, 0.04), "BOOST 0");
  EXPECT_EQ(fx::color::tube_handle_label("CUT", -1, -0.049), "CUT 0");
  EXPECT_EQ(fx::color::tube_handle_label("CUT", -1, 0.05), "CUT " + kMinus + "0.1");
  EXPECT_EQ(fx::color::tube_handle_label("BOOST", 1, 2.25), "BOOST +2.2");
  // The low boost handle at 15 Hz sits at the left edge: its label keeps 34 points from it.
  Panel pn;
  pn.set("low_freq", 0);
  pn.set("low_boost_db", 0.04);
  pn.frame();
  const Shape* label = pn.rig.text_shape("BOOST 0");
  ASSERT_NE(label, nullptr);
  // The recorded position is the text's left edge, so half of the width, measured with the label's
  // own font, size and spacing, is added to get the centre that is kept 34 points from the edge.
  const float w = fx::dynamics::text_w(pn.rig.rec, "BOOST 0", ui::Family::Ui, 9.5f, 0.9f).width;
  EXPECT_NEAR(label->points[0].x + w / 2, pn.graph().min.x + 34, 1.5);
}

TEST(FxTubeEqPanel, AGraphWithoutRoomForTheScaleHasNoHandles) {
  // 250 points tall: the graph is 19 points high, so there are no points per dB to drag by.
  Panel pn;
  pn.rect = {{0, 0}, {820, 250}};
  const ui::Rect g = pn.graph();
  // Guards the premise: if a layout change gave this height a positive scale, the checks below
  // would no longer be about the case without handles.
  ASSERT_LE(fx::color::tube_scale(g, 3).p, 0.0f);
  pn.frame();
  EXPECT_TRUE(pn.dots().empty());
  // These are the x positions of three handles at the full size. Pressing and dragging there must
  // not reach the host, although the rest of the panel is still drawn.
  for (float x : {124.6f, 285.8f, 712.7f}) pn.drag({x, g.centre().y}, -20);
  EXPECT_TRUE(pn.host.log.empty());
  EXPECT_NE(pn.rig.text_shape("RESPONSE"), nullptr);
}

TEST(FxTubeEqPanel, CurvesAreRebuiltOnlyWhenTheirInputsMove) {
  Panel pn;
  pn.frame();
  const fx::color::Points mark = {{1, 2}, {3, 4}};
  // Overwrites the cached points but leaves the rest of each entry alone. A frame that finds its
  // inputs unchanged keeps the marker, and a rebuild replaces it, which makes a rebuild visible
  // without counting calls.
  auto poison = [&] {
    for (uint8_t n = 0; n <= 3; ++n) fx::color::CACHE.at(fx::color::slot("plugin", n)).points = mark;
  };
  auto kept = [&] {
    bool all = true;
    for (uint8_t n = 0; n <= 3; ++n) all &= pn.cached(n) == mark;
    return all;
  };
  poison();
  // Dragging the tube and the output knobs: no rebuild on any frame.
  const fx::color::TubeStrip t = pn.strip();
  pn.drag(t.tube, -80);
  pn.drag(t.output, 60);
  // Proves that both drags really moved their parameters; otherwise the markers would survive
  // simply because nothing had happened.
  EXPECT_NE(pn.host.model("drive"), 0.25);
  EXPECT_NE(pn.host.model("output_db"), 0.0);
  EXPECT_TRUE(kept());
  // Each of the hashed inputs rebuilds all four.
  struct Move {
    std::string_view name;
    double value;
  };
  for (const Move& m : {Move{"low_freq", 0}, Move{"low_boost_db", 5}, Move{"low_atten_db", 1}, Move{"high_freq", 1},
                        Move{"high_boost_db", 4}, Move{"high_bw", 0.2}, Move{"high_atten_freq", 0},
                        Move{"high_atten_db", 3}}) {
    // The changes pile up from one move to the next, so the marker is put back each time and each
    // rebuild can be due only to the parameter set just after it.
    poison();
    pn.set(m.name, m.value);
    pn.frame();
    for (uint8_t n = 0; n <= 3; ++n) EXPECT_NE(pn.cached(n), mark) << m.name << " " << int(n);
  }
  poison();
  // The response depends on the sample rate as well, so a project that differs in its rate must
  // rebuild the curves with no parameter touched. The larger rectangle below does the same through
  // the geometry.
  pn.fx.project = std::make_shared<const model::Project>(model::Project{.sample_rate = 96000});
  pn.frame();
  EXPECT_NE(pn.cached(0), mark);
  poison();
  pn.rect = {{0, 0}, {900, 520}};
  pn.frame();
  EXPECT_NE(pn.cached(0), mark);
}

TEST(FxTubeEqPanel, TheOutputSpectrumNeedsATapWithTwoRings) {
  struct Case {
    size_t rings;
    bool tap, live, drawn;
  };
  for (const Case& c : {Case{2, true, true, true}, Case{1, true, true, false}, Case{2, false, true, false},
                        Case{2, true, false, false}}) {
    Panel pn;
    pn.fx.live = c.live;
    if (c.tap) {
      pn.meters.tap = dsp::tap::FxTap::make(c.rings, 8192);
      const std::vector<float> x = testing_support::sine(1000, 48000, 4096, 0.5);
      // Six frames with 800 new samples each, 4800 in all, give the spectrum fresh input between
      // draws. That is more than the 4096 sample sine, so the index wraps round. Every ring gets
      // the same signal.
      for (size_t f = 0; f < 6; ++f) {
        for (size_t i = 0; i < 800; ++i)
          for (auto& r : pn.meters.tap->rings) r->push(x[(f * 800 + i) % x.size()]);
        pn.frame();
      }
    } else {
      pn.frame();
    }
    // Three bands between curves, and the spectrum's fill.
    EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), c.drawn ? 4u : 3u) << c.rings << c.tap << c.live;
  }
}

TEST(FxTubeEqPanel, TheStripsSelectorsAndKnobsSendTheirParameters) {
  Panel pn;
  pn.frame();
  for (std::string_view t : {"LOW FREQUENCY", "20 Hz", "30", "60", "100", "HIGH BOOST", "3k", "16k", "HIGH CUT", "5k",
                             "20k", "BOOST", "CUT", "WIDTH", "TUBE", "OUTPUT", "25 %"})
    EXPECT_NE(pn.rig.text_shape(t), nullptr) << t;
  const fx::color::TubeStrip t = pn.strip();
  // The centre of segment i out of n equal ones: the last of seven lies 6.5 / 7, about 0.93, of
  // the way across.
  auto segment = [](ui::Rect r, size_t i, size_t n) {
    return ui::Vec2{r.min.x + r.width() * (float(i) + 0.5f) / float(n), r.centre().y};
  };
  pn.click(segment(t.low_freq, 0, 4));
  pn.click(segment(t.high_freq, 6, 7));
  pn.click(segment(t.high_atten_freq, 1, 3));
  const std::vector<Event> want = {
      {Event::Begin, "low_freq"},        {Event::Value, "low_freq", 0},        {Event::End, "low_freq"},
      {Event::Begin, "high_freq"},       {Event::Value, "high_freq", 6},       {Event::End, "high_freq"},
      {Event::Begin, "high_atten_freq"}, {Event::Value, "high_atten_freq", 1}, {Event::End, "high_atten_freq"}};
  EXPECT_EQ(pn.host.log, want);
  // Each knob drags its own parameter up to its row's top.
  struct Knob {
    ui::Vec2 at;
    std::string_view name;
  };
  for (const Knob& k : {Knob{t.low_boost, "low_boost_db"}, Knob{t.low_cut, "low_atten_db"},
                        Knob{t.high_boost, "high_boost_db"}, Knob{t.width, "high_bw"},
                        Knob{t.high_cut, "high_atten_db"}, Knob{t.tube, "drive"}, Knob{t.output, "output_db"}}) {
    pn.host.log.clear();
    // 400 points upward is meant to overshoot the range, so the value must stop exactly at the
    // row's maximum and not merely come near it.
    pn.drag(k.at, -400);
    EXPECT_EQ(pn.host.model(k.name), pn.host.row(k.name)->max) << k.name;
    ASSERT_FALSE(pn.host.log.empty()) << k.name;
    EXPECT_EQ(pn.host.log.front().name, k.name);
  }
  // The tube knob was dragged to its maximum in the loop, so its readout has gone from 25 % to 100
  // %.
  EXPECT_NE(pn.rig.text_shape("100 %"), nullptr);
}

TEST(FxTubeEqPanel, TheSecondFlagGreysTheCurvesAndTheDispatcherRoutesTheDevice) {
  Panel grey;
  grey.model.bypass = 1;
  grey.frame();
  size_t total = 0;
  // The total curve is picked out by its width of 2.2 points, so its colour can be checked
  // whatever it turns out to be.
  for (const Shape& s : grey.rig.shapes_of(Shape::Kind::Polyline))
    if (s.width == 2.2f) {
      ++total;
      EXPECT_EQ(s.color, kGrey);
    }
  EXPECT_EQ(total, 1u);

  Panel pn;
  EXPECT_TRUE(fx::has_panel("tubeeq"));
  // The slot starts empty; the dispatcher picks the panel from the model's device id and leaves
  // that panel's state in the slot's variant, which is how the route is checked.
  fx::PanelSlot slot;
  bool drawn = false;
  pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
    drawn = fx::fx_panel(pn.host, u, kRect, "plugin", pn.model, slot, 0.0, true, nullptr);
  });
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(std::holds_alternative<fx::color::TubeEqPanel>(slot.state));
  EXPECT_NE(pn.rig.text_shape("RESPONSE"), nullptr);
  EXPECT_EQ(pn.rig.polylines(2.2f, ui::Color::hex(0xECE6DA)).size(), 1u);
}

TEST(FxTubeEqPanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 560, error);
  // A machine without a usable OpenGL context skips the test instead of failing it.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.meters.tap = dsp::tap::FxTap::make(2, 8192);
  for (float v : testing_support::noise(8192, 7, 0.3))
    for (auto& r : pn.meters.tap->rings) r->push(v);
  pn.set("high_atten_db", 3);
  pn.set("high_atten_freq", 1);
  // The frame is opened and closed by hand because its draw data goes to the offscreen renderer;
  // Rig::frame is not used here.
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::color::tubeeq_panel(pn.fx, u, pn.rect, pn.model, pn.meters);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  auto at = [&](float x, float y) {
    // Four bytes per pixel in rows of 900, so the factor must equal the width given to
    // `Offscreen::create`.
    const uint8_t* c = &px.rgba[(size_t(y) * 900 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(860, 500), ui::Color::hex(0x070A12));  // outside the panel
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  // The picture is not compared with a reference. The test asks only that the background outside
  // the panel is untouched and that the PNG can be written for a person to look at.
  EXPECT_TRUE(ui::write_png((dir / "fx_tubeeq_panel.png").string(), px));
}

}  // namespace
