// The voice shifter's panel against a recording painter, a fake host over the device's rows and
// a fake tap with synthetic pitch traces: the two views in the view area, the pitch view's range
// before and after a voice, the grid's names, the broken traces and the live marker, the formant
// model's harmonics, the side box's words and value texts, what the knob row shows and sends,
// the latency text, the grey look, what a steady frame allocates; and one offscreen frame kept
// as a PNG.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/panel_list.h"
#include "panels/fx/vocal_rhythm/voice_panel.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/null_painter.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace vr = fx::vocal_rhythm;
using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Color;
using ui::Shape;

const Color kGold = Color::hex(0xE3A545);
const Color kViolet = Color::hex(0x9A7BD8);
const Color kGrey = Color::hex(0x8A94A3);

std::vector<dsp::ParamSpec> rows() {
  const dsp::BuiltinInfo* info = dsp::builtin_info("voice");
  return {info->params.begin(), info->params.end()};
}

struct Panel {
  FakeHost host{rows()};
  model::Plugin model{.instance_id = "plugin", .device_id = "voice"};
  std::shared_ptr<model::Project> project = std::make_shared<model::Project>();
  fx::FxUi state;
  std::shared_ptr<dsp::tap::FxTap> tap;
  vr::VoicePanel panel;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  double now = 0.0;
  bool live = true;
  Panel() {
    rig.record = true;
    for (const auto& [name, v] : host.values) model.params[name] = v;
  }
  void set(const std::string& name, double v) {
    host.values[name] = v;
    model.params[name] = v;
  }
  void make_tap(uint32_t cap = 1024) {
    tap = dsp::tap::FxTap::make(4, cap);
    tap->set_rates(48000, 120);
  }
  void push(float sung, float out) {
    tap->rings[0]->push(sung);
    tap->rings[1]->push(out);
  }
  void words(float sung, float out, float voiced) {
    tap->store(dsp::tune::meter::kSung, sung);
    tap->store(dsp::tune::meter::kOutPitch, out);
    tap->store(dsp::tune::meter::kSounding, voiced);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [this](const ui::Ui& u) {
      fx::Fx<FakeHost> f{now, host, project, state, 0.0, live};
      vr::voice_panel(f, u, rect, model, tap.get(), panel);
    });
    now += 1.0 / 60.0;
  }
  void frames(int k) {
    for (int i = 0; i < k; ++i) frame();
  }
  void click(ui::Vec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }
  // The pitch view: the upper 58 % of the view area less 4 points.
  vr::PitchPlot plot() const {
    const ui::Rect view{{12, 12}, {550, 378}};
    const float split = view.min.y + 0.58f * view.height();
    return vr::pitch_plot({view.min, {view.max.x, split - 4}}, panel.range);
  }
  const Shape* text(std::string_view t) const { return rig.text_shape(t); }
  std::vector<Shape> lines(Color c, float width) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Line))
      if (s.color == c && s.width == width) out.push_back(s);
    return out;
  }
  size_t traces() const { return rig.polylines(1.4f, kGrey).size() + rig.polylines(2.2f, kGold).size(); }
  // The live marker's dots: filled circles 10 points in from the view's right edge.
  std::vector<Shape> marker() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::CircleFilled))
      if (s.points[0].x == 540) out.push_back(s);
    return out;
  }
  // The 121-point envelope curves of one colour and width.
  size_t envelopes(Color c, float width) const {
    size_t n = 0;
    for (const Shape& s : rig.polylines(width, c)) n += s.points.size() == 121;
    return n;
  }
};

TEST(FxVoicePanel, TheViewHoldsThePitchViewAboveTheFormantView) {
  Panel pn;
  pn.frame();
  // Two display wells in the view area: 58 % of its height less 4 points, and the rest below.
  std::vector<Shape> wells;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.color == palette::kBackground && s.radius == 4) wells.push_back(s);
  ASSERT_EQ(wells.size(), 2u);
  const float split = 12 + 0.58f * 366;
  EXPECT_EQ(wells[0].points[0], (ui::Vec2{12, 12}));
  EXPECT_EQ(wells[0].points[1], (ui::Vec2{550, split - 4}));
  EXPECT_EQ(wells[1].points[0], (ui::Vec2{12, split + 4}));
  EXPECT_EQ(wells[1].points[1], (ui::Vec2{550, 378}));
  EXPECT_NE(pn.text("PITCH \u00b7 SUNG \u2192 OUT"), nullptr);
  EXPECT_NE(pn.text("VOICE ENVELOPE \u00b7 FORMANTS"), nullptr);
  EXPECT_NE(pn.text("SHIFTED"), nullptr);
  EXPECT_NE(pn.text("HARMONICS"), nullptr);
  // Narrow: 360 values of history and the side box 0.72 of 250 points.
  Panel nw;
  nw.rect = {{0, 0}, {600, 400}};
  nw.make_tap();
  for (int i = 0; i < 1000; ++i) nw.push(60, 60);
  nw.frame();
  const auto sung = nw.rig.polylines(1.4f, kGrey);
  ASSERT_EQ(sung.size(), 1u);
  EXPECT_EQ(sung[0].points.size(), 360u);
  EXPECT_FLOAT_EQ(sung[0].points.back().x, 600 - 8 - 180 - 8);
}

TEST(FxVoicePanel, WithoutAVoiceTheGridCentresOnHalfThePitchShift) {
  struct Case {
    double pitch;
    float centre, span;
  };
  for (const Case& c : {Case{0, 57, 14}, Case{4, 59, 14}, Case{10, 62, 18}, Case{-12, 51, 20}}) {
    SCOPED_TRACE(c.pitch);
    Panel pn;
    pn.set("pitch", c.pitch);
    pn.make_tap();
    for (int i = 0; i < 200; ++i) pn.push(0, 1);  // 1 is no pitch
    pn.frame();
    EXPECT_FLOAT_EQ(pn.panel.range.centre, c.centre);
    EXPECT_FLOAT_EQ(pn.panel.range.span, c.span);
    EXPECT_EQ(pn.traces(), 0u);
    EXPECT_TRUE(pn.marker().empty());
    // Moving the knob later does not move a range once set.
    pn.set("pitch", c.pitch + 2);
    pn.frame();
    EXPECT_FLOAT_EQ(pn.panel.range.centre, c.centre);
  }
  // The grid: a line per note, the Cs named in the dim text colour, D and E in the faint one
  // while the span is under 20 semitones.
  Panel pn;
  pn.frame();  // 50 .. 64
  const vr::PitchPlot m = pn.plot();
  const Shape* c4 = pn.text("C4");
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(c4->color, palette::kTextDim);
  EXPECT_EQ(c4->family, ui::Family::Num);
  EXPECT_EQ(c4->size, 8);
  ASSERT_NE(pn.text("D4"), nullptr);
  EXPECT_EQ(pn.text("D4")->color, palette::kTextFaint);
  EXPECT_NE(pn.text("E3"), nullptr);
  EXPECT_EQ(pn.text("F3"), nullptr);
  size_t grid = 0, c_lines = 0;
  for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
    if (s.points[0].x == m.plot.min.x && s.points[1].x == m.plot.max.x) {
      ++grid;
      c_lines += s.color == palette::kLine;
      EXPECT_EQ(s.points[0].y - std::floor(s.points[0].y), 0.5f);
    }
  EXPECT_EQ(grid, 15u);  // 50 .. 64
  EXPECT_EQ(c_lines, 1u);
  // A span of 20 or more names only the Cs.
  Panel wide_span;
  wide_span.set("pitch", -12);
  wide_span.frame();
  EXPECT_EQ(wide_span.text("D3"), nullptr);
  EXPECT_NE(wide_span.text("C4"), nullptr);
}

TEST(FxVoicePanel, TheRangeFollowsTheVoice) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 600; ++i) pn.push(60 + float(i % 2) * 4, 62);
  pn.frame();  // set at once: 60 .. 64 with 3 semitones each side, at least 14
  EXPECT_FLOAT_EQ(pn.panel.range.centre, 62);
  EXPECT_FLOAT_EQ(pn.panel.range.span, 14);
  for (int i = 0; i < 600; ++i) pn.push(50 + float(i % 2) * 20, 60);
  pn.frame();  // toward 50 .. 70 by 2.5 / 60
  const float k = 2.5f / 60.0f;
  EXPECT_NEAR(pn.panel.range.centre, 62 + (60 - 62) * k, 1e-4);
  EXPECT_NEAR(pn.panel.range.span, 14 + (26 - 14) * k, 1e-4);
  pn.frames(400);
  EXPECT_NEAR(pn.panel.range.span, 26, 1e-3);
  // A voice that stops leaves the range where it was.
  for (int i = 0; i < 1024; ++i) pn.push(0, 0);
  pn.frames(30);
  EXPECT_NEAR(pn.panel.range.span, 26, 1e-3);
  EXPECT_NEAR(pn.panel.range.centre, 60, 1e-3);
  // Frame steps above 0.1 s count as 0.1.
  vr::PitchRange r{60, 14};
  const std::vector<float> far(10, 80);
  vr::range_step(r, far, far, 0, 5);
  EXPECT_NEAR(r.centre, 60 + 20 * 0.25f, 1e-4);
}

TEST(FxVoicePanel, TracesBreakAtJumpsAndLeaveFarValuesOut) {
  {  // An octave jump in the sung pitch: two lines, no vertical stroke.
    Panel pn;
    pn.make_tap();
    for (int i = 0; i < 300; ++i) pn.push(i < 150 ? 55 : 67, 0);
    pn.frame();
    const auto sung = pn.rig.polylines(1.4f, kGrey);
    ASSERT_EQ(sung.size(), 2u);
    EXPECT_EQ(sung[0].points.size(), 150u);
    EXPECT_EQ(sung[1].points.size(), 150u);
    EXPECT_TRUE(pn.rig.polylines(2.2f, kGold).empty());
  }
  {  // A glide of 1.5 semitones a value stays one line; a single voiced value draws none.
    Panel pn;
    pn.make_tap();
    for (int i = 0; i < 8; ++i) pn.push(58 + 1.5f * float(i % 2), 0);
    pn.push(0, 0);
    pn.push(60, 0);
    pn.push(0, 0);
    pn.frame();
    const auto sung = pn.rig.polylines(1.4f, kGrey);
    ASSERT_EQ(sung.size(), 1u);
    EXPECT_EQ(sung[0].points.size(), 8u);
  }
  {  // With the range at 53 .. 67, a ramp up to 69.5 is drawn while below 69 (2 outside).
    Panel pn;
    pn.panel.range = {60, 14};
    pn.make_tap();
    for (int i = 0; i < 20; ++i) pn.push(60 + 0.5f * float(i), 60);
    pn.frame();  // the first frame has no time step: the range stays
    EXPECT_FLOAT_EQ(pn.panel.range.centre, 60);
    const vr::PitchPlot m = pn.plot();
    const auto sung = pn.rig.polylines(1.4f, kGrey);
    ASSERT_EQ(sung.size(), 1u);
    ASSERT_EQ(sung[0].points.size(), 18u);
    EXPECT_FLOAT_EQ(sung[0].points.back().y, m.y(68.5f));
    EXPECT_LT(sung[0].points.back().y, m.plot.min.y);  // beyond the plot, for the clip to cut
    // The 20 values are the newest of 600: indices 580 .. 599, the last two left out.
    const float dx = m.plot.width() / 599;
    EXPECT_NEAR(sung[0].points[0].x, m.plot.min.x + dx * 580, 1e-3);
    EXPECT_NEAR(sung[0].points.back().x, m.plot.min.x + dx * 597, 1e-3);
    // The out trace in the accent, 2.2 points wide.
    ASSERT_EQ(pn.rig.polylines(2.2f, kGold).size(), 1u);
  }
}

TEST(FxVoicePanel, TheLiveMarkerShowsOnlyWhileVoicedAndLive) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 100; ++i) pn.push(57, 62);
  pn.words(57, 62, 1);
  pn.frame();
  const vr::PitchPlot m = pn.plot();
  const auto dots = pn.marker();
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].points[0], (ui::Vec2{540, m.y(57)}));
  EXPECT_EQ(dots[0].radius, 3.5f);
  EXPECT_EQ(dots[0].color, kGrey);
  EXPECT_EQ(dots[1].points[0], (ui::Vec2{540, m.y(62)}));
  EXPECT_EQ(dots[1].radius, 4.5f);
  EXPECT_EQ(dots[1].color, kGold);
  const auto stem = pn.lines(ui::at_opacity(kGold, 0xB2), 2);
  ASSERT_EQ(stem.size(), 1u);
  EXPECT_EQ(stem[0].points[0], dots[0].points[0]);
  EXPECT_EQ(stem[0].points[1], dots[1].points[0]);
  // Not voiced, no sung pitch, or not live: no marker.
  for (int k = 0; k < 3; ++k) {
    Panel q;
    q.make_tap();
    q.words(k == 1 ? 0 : 57, 62, k == 0 ? 0 : 1);
    q.live = k != 2;
    q.frame();
    EXPECT_TRUE(q.marker().empty()) << k;
  }
}

TEST(FxVoicePanel, TheFormantViewDrawsTheModelsHarmonics) {
  struct Case {
    double pitch, formant;
    float sung, out, voiced;
    size_t sung_lines, shifted_lines;
  };
  // 165 Hz unvoiced: 48 harmonics below 8 kHz; an octave up 24; a voice at A4 (440 Hz) 18, and
  // shifted by the meter words' difference (an octave down: 36), not by the knob.
  for (const Case& c : {Case{0, 0, 0, 0, 0, 48, 48}, Case{12, 0, 0, 0, 0, 48, 24}, Case{-12, 3, 0, 0, 0, 48, 79},
                        Case{5, 0, 69, 57, 1, 18, 36}}) {
    SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.sung);
    Panel pn;
    pn.set("pitch", c.pitch);
    pn.set("formant", c.formant);
    pn.make_tap();
    pn.words(c.sung, c.out, c.voiced);
    pn.frame();
    EXPECT_EQ(pn.lines(ui::at_opacity(kGrey, 0x59), 1).size(), c.sung_lines);
    EXPECT_EQ(pn.lines(ui::at_opacity(kGold, 0x8C), 1.5f).size(), c.shifted_lines);
    // The two 121-point envelopes, the shifted one filled beneath.
    const auto sung_env = pn.rig.polylines(1.2f, ui::at_opacity(kGrey, 0xCC));
    const auto shifted_env = pn.rig.polylines(2.0f, kViolet);
    ASSERT_EQ(sung_env.size(), 1u);
    ASSERT_EQ(shifted_env.size(), 1u);
    EXPECT_EQ(sung_env[0].points.size(), 121u);
    EXPECT_EQ(shifted_env[0].points.size(), 121u);
    ASSERT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh).size(), 1u);
    EXPECT_EQ(pn.rig.shapes_of(Shape::Kind::Mesh)[0].colors[0], ui::at_opacity(kViolet, 0x2D));
    // A formant shift moves the shifted envelope's peaks up by its ratio.
    if (c.formant == 0) EXPECT_EQ(sung_env[0].points[60].y, shifted_env[0].points[60].y);
    else EXPECT_NE(sung_env[0].points[60].y, shifted_env[0].points[60].y);
  }
  // The model: three formant bumps over a tilt of -6 dB an octave above 500 Hz, held at
  // +19.9 dB below 50 Hz.
  EXPECT_NEAR(vr::voice_env_db(700), 14 + 10 * std::exp(-std::pow(std::log2(700.0 / 1200) / 0.3, 2)) -
                                         6 * std::log2(1.4) + 8 * std::exp(-std::pow(std::log2(700.0 / 2700) / 0.3, 2)),
              1e-9);
  EXPECT_NEAR(vr::voice_env_db(20), -6 * std::log2(0.1) + 14 * std::exp(-std::pow(std::log2(20.0 / 700) / 0.35, 2)),
              1e-6);
}

TEST(FxVoicePanel, TheSideBoxSaysWhereTheKnobsMoveTheVoice) {
  struct Case {
    double pitch, formant, robot, robot_note;
    const char *pitch_text, *pitch_word, *formant_text, *formant_word;
  };
  for (const Case& c :
       {Case{0.05, 0, 0, 9, "+0.1 st", "AS SUNG", "0 st", "NATURAL"},
        Case{0.06, -0.06, 0, 9, "+0.1 st", "HIGHER", "-0.1 st", "BIGGER \u00b7 DARKER"},
        Case{-0.05, 0.0500001, 0, 9, "-0.1 st", "AS SUNG", "+0.1 st", "SMALLER \u00b7 BRIGHTER"},
        Case{-7.25, 0.004, 0, 9, "-7.2 st", "LOWER", "0 st", "NATURAL"},
        Case{0.004, 12, 1, 9, "ROBOT A", "AS SUNG", "+12.0 st", "SMALLER \u00b7 BRIGHTER"},
        Case{3, 0, 1, 1.6, "ROBOT D", "HIGHER", "0 st", "NATURAL"}}) {
    SCOPED_TRACE(c.pitch_text);
    Panel pn;
    pn.set("pitch", c.pitch);
    pn.set("formant", c.formant);
    pn.set("robot", c.robot);
    pn.set("robot_note", c.robot_note);
    pn.frame();
    EXPECT_NE(pn.text(c.pitch_text), nullptr);
    EXPECT_NE(pn.text(c.formant_text), nullptr);
    const Shape* pw = pn.text(c.pitch_word);
    const Shape* fw = pn.text(c.formant_word);
    ASSERT_NE(pw, nullptr);
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(pw->color, palette::kTextDim);
    EXPECT_LT(pw->points[0].y, 12 + 183);  // above the middle line
    EXPECT_GT(fw->points[0].y, 12 + 183);
  }
  // The captions and the middle line.
  Panel pn;
  pn.frame();
  EXPECT_NE(pn.text("PITCH"), nullptr);
  EXPECT_NE(pn.text("FORMANT"), nullptr);
  const auto mid = pn.lines(palette::kSeparator, 1);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_EQ(mid[0].points[0], (ui::Vec2{568, 195}));
  EXPECT_EQ(mid[0].points[1], (ui::Vec2{798, 195}));
  // The knobs' value texts as the device's rows move: the formant knob in violet.
  EXPECT_EQ(vr::semis_text(0.0049), "0 st");
  EXPECT_EQ(vr::semis_text(-0.005), "-0.0 st");
  EXPECT_EQ(vr::semis_text(2.25), "+2.2 st");
}

TEST(FxVoicePanel, TheKnobRowShowsTheKeyOrTheRobotNote) {
  struct Case {
    double quantize, robot, follow, key, scale;
    const char* key_text;  // or null for none
    bool dropdown;
  };
  for (const Case& c : {Case{1, 0, 1, 0, 0, "KEY C MAJOR", false}, Case{1, 0, 0, 9, 1, "KEY A MINOR", false},
                        Case{1, 0, 0, 10.6, 11, "KEY B HARMONIC MINOR", false}, Case{0, 1, 1, 0, 0, nullptr, true},
                        Case{1, 1, 1, 0, 0, nullptr, true}, Case{0, 0, 1, 0, 0, nullptr, false}}) {
    SCOPED_TRACE(::testing::Message() << c.quantize << c.robot << c.follow);
    Panel pn;
    pn.project->key = "C";
    pn.project->scale = "major";
    pn.set("quantize", c.quantize);
    pn.set("robot", c.robot);
    pn.set("follow_project", c.follow);
    pn.set("key", c.key);
    pn.set("scale", c.scale);
    pn.frame();
    size_t keys = 0;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Text)) keys += s.text.rfind("KEY ", 0) == 0;
    EXPECT_EQ(keys, c.key_text ? 1u : 0u);
    if (c.key_text) EXPECT_NE(pn.text(c.key_text), nullptr);
    // The drop-down's box shows the robot note's name.
    EXPECT_EQ(pn.text("A") != nullptr, c.dropdown);
    // The mode's segments sit right after what is shown: 10 + 2 (84 + 6) in, plus the
    // drop-down's 64 + 6 or the key text's width + 10.
    const Shape* live = pn.text("LIVE");
    ASSERT_NE(live, nullptr);
    if (!c.key_text && !c.dropdown) EXPECT_NEAR(live->points[0].x, 12 + 190 + 27.5f, 12);
  }
  // Quantize followed by the project: its own words, upper-cased.
  Panel pn;
  pn.project->key = "F#";
  pn.project->scale = "dorian";
  pn.set("quantize", 1);
  pn.frame();
  EXPECT_NE(pn.text("KEY F# DORIAN"), nullptr);
}

TEST(FxVoicePanel, TheLatencyTextFollowsTheModeAndVoiceRange) {
  struct Case {
    double mode, voice, rate;
    const char* text;
  };
  for (const Case& c : {Case{0, 1, 48000, "NO LATENCY"}, Case{1, 1, 48000, "LOOK-AHEAD 16 MS"},
                        Case{1, 0, 44100, "LOOK-AHEAD 20 MS"}, Case{1, 2, 96000, "LOOK-AHEAD 10 MS"},
                        Case{1, 3, 48000, "LOOK-AHEAD 20 MS"}}) {
    SCOPED_TRACE(c.text);
    Panel pn;
    pn.set("mode", c.mode);
    pn.set("voice", c.voice);
    pn.project->sample_rate = c.rate;
    pn.frame();
    const Shape* t = pn.text(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->color, palette::kTextFaint);
    EXPECT_FLOAT_EQ(t->points[0].x, 22);
  }
  EXPECT_EQ(vr::latency_text(600, 48000), "LOOK-AHEAD 12 MS");  // 12.5 to even
  EXPECT_EQ(vr::latency_text(648, 48000), "LOOK-AHEAD 14 MS");  // 13.5 to even
}

// The open drop-down's row i of n, found from its window.
ui::Vec2 popup_row(size_t i, size_t n) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_GT(g.OpenPopupStack.Size, 0);
  ImGuiWindow* w = g.OpenPopupStack[0].Window;
  const float spacing = g.Style.ItemSpacing.y;
  const float pitch = (w->ContentSize.y + spacing) / float(n);
  return ui::Vec2{w->Pos.x + 20, w->Pos.y + w->WindowPadding.y + pitch * float(i) + (pitch - spacing) / 2};
}

TEST(FxVoicePanel, TheRowsControlsSendOneShotEdits) {
  const float cy = 386 + 8 + 20;
  {  // MIX: the pair ("mode", 1) without a gesture.
    Panel pn;
    pn.click({202 + 110 * 0.75f, cy});
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "mode"}, {Event::Value, "mode", 1}, {Event::End, "mode"}}));
  }
  {  // QUANTIZE and ROBOT are switches.
    Panel pn;
    pn.click({22 + 42, cy});
    pn.set("quantize", pn.host.values["quantize"]);
    pn.click({22 + 90 + 42, cy});
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "quantize"},
                                               {Event::Value, "quantize", 1},
                                               {Event::End, "quantize"},
                                               {Event::Begin, "robot"},
                                               {Event::Value, "robot", 1},
                                               {Event::End, "robot"}}));
  }
  {  // The robot note: {"robot_note": i} from the drop-down's list.
    Panel pn;
    pn.set("robot", 1);
    const ui::Vec2 box{202 + 32, cy};
    pn.click(box);
    pn.frame(box);
    const ui::Vec2 at = popup_row(4, 12);
    pn.click(at);
    pn.frame(at);
    EXPECT_EQ(pn.host.log, (std::vector<Event>{{Event::Begin, "robot_note"},
                                               {Event::Value, "robot_note", 4},
                                               {Event::End, "robot_note"}}));
  }
  {  // DRIVE: a drag up is one gesture.
    Panel pn;
    const float frac = (202 + 110 + 8 - 12) / 796.0f;
    const float x = 12 + 796 * frac + 0.5f * 796 * (1 - frac) / 3;
    Rig::drag({x, cy + 2}, -60, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
    ASSERT_GE(pn.host.log.size(), 3u);
    EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "drive_db"}));
    EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "drive_db"}));
    EXPECT_GT(pn.host.values["drive_db"], 0);
  }
}

TEST(FxVoicePanel, TheGreyLookAndTheListedPanel) {
  Panel pn;
  pn.model.bypass = 1;
  pn.make_tap();
  for (int i = 0; i < 100; ++i) pn.push(60, 62);
  pn.frame();
  EXPECT_TRUE(pn.rig.polylines(2.2f, kGold).empty());
  EXPECT_EQ(pn.rig.polylines(2.2f, palette::kTextFaint).size(), 1u);
  EXPECT_EQ(pn.envelopes(kViolet, 2), 0u);
  EXPECT_EQ(pn.envelopes(palette::kTextFaint, 2), 1u);
  // The voice shifter is a line of the panel list.
  EXPECT_TRUE(fx::has_panel("voice"));
}

// The histories, their range and the traces reuse the scratch and the panel's work list, and
// the formant model's curves its fixed buffers: once grown, a frame of them allocates nothing
// (the grids' labels are text, laid out anew each frame like every panel's).
TEST(FxVoicePanel, ASteadyFrameOfTheViewsAllocatesNothing) {
  Panel pn;
  pn.make_tap();
  for (int i = 0; i < 1024; ++i) {
    const float v = 57 + 0.4f * float(std::sin(i * 0.3)) + (i / 90 % 2 ? 12.0f : 0.0f);
    pn.push(i % 50 < 4 ? 0 : v, i % 50 < 4 ? 0 : v + 3);
  }
  pn.words(57, 60, 1);
  testing_host::NullPainter p(&pn.rig.h.fonts());
  const vr::VoiceNow now = vr::voice_now(pn.tap.get(), true);
  uint64_t counts[3] = {};
  for (uint64_t& count : counts) {
    pn.rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      testing_support::AllocCounter c;
      vr::ScratchLease s(u, vr::scratch_id(u, "voice_scr", "plugin"));
      vr::read_histories(pn.tap.get(), 600, *s);
      vr::range_step(pn.panel.range, s->first, s->second, 0, 1.0f / 60);
      const vr::PitchPlot m = pn.plot();
      vr::pitch_traces(p, m, now, s->first, s->second, pn.panel.work);
      vr::formant_curves(p, vr::formant_area({{12, 232}, {550, 378}}), now, pn.panel.formants);
      count = c.allocations();
    });
    for (int i = 0; i < 2; ++i) pn.push(64, 67);
  }
  EXPECT_EQ(counts[1], 0u);
  EXPECT_EQ(counts[2], 0u);
}

TEST(FxVoicePanel, AFrameRendersOffscreen) {
  Panel pn;
  std::string error;
  auto off = ui::Offscreen::create(pn.rig.h.context(), 900, 520, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  pn.set("pitch", 5);
  pn.set("formant", -3);
  pn.set("quantize", 1);
  pn.set("mode", 1);
  pn.make_tap();
  // A voice with vibrato that jumps up an octave for a while, shifted up a fourth.
  for (int i = 0; i < 600; ++i) {
    const bool gap = i % 150 < 12;
    const float sung = 55 + 0.35f * float(std::sin(i * 0.35)) + (i >= 300 && i < 420 ? 12.0f : 0.0f);
    pn.push(gap ? 0 : sung, gap ? 0 : sung + 5);
  }
  pn.words(55.2f, 60.2f, 1);
  ui::Ui u = pn.rig.h.begin_frame({});
  fx::Fx<FakeHost> f{0.0, pn.host, pn.project, pn.state, 0.0, true};
  vr::voice_panel(f, u, pn.rect, pn.model, pn.tap.get(), pn.panel);
  ui::Pixels px = off->render(pn.rig.h.end_frame(), 0x070A12);
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_voice_panel.png").string(), px));
}

}  // namespace
