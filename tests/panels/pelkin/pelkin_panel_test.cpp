// The slicer panel against a recording painter and a fake host over the slicer's rows: the wide
// and narrow layouts, the header's summary and open button, drops, re-cuts and the cut answers,
// the pad grid, auditioning and reversing, the hit flashes and the play position, the device
// mark, and the overview made once per source off the editor thread.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/pelkin/source.h"
#include "engine/dsp/pelkin/state.h"
#include "engine/dsp/registry.h"
#include "panels/pelkin/panel.h"
#include "panels/ui/color_ops.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

namespace pk = panels::pelkin;
namespace meter = dsp::pelkin::engine::meter;
using nlohmann::json;
using testing_host::Rig;
using ui::Shape;

struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("pelkin");
    return {info->params.begin(), info->params.end()};
  }
};

// `n` cuts of 0.25 s each from "Take"; cut 0 sung at `pitch0` when given.
dsp::pelkin::State cuts(size_t n, std::optional<float> pitch0 = std::nullopt, std::string source = "/take.wav") {
  dsp::pelkin::State s;
  s.source = source;
  s.from = "Take";
  s.how = "notes";
  for (size_t i = 0; i < n; ++i) s.slices.push_back({.s = 0.25 * double(i), .e = 0.25 * double(i + 1)});
  if (n > 0) s.slices[0].pitch = pitch0;
  return s;
}

// The overview every source gets at once: 1200 columns of ±0.5 over n × 0.25 s.
std::shared_ptr<pk::OverviewJob> instant_overview(std::string path) {
  pk::Overview o{path, std::vector<std::pair<float, float>>(pk::kOverviewColumns, {-0.5f, 0.5f}), 12.0};
  return pk::OverviewJob::finished(std::move(path), std::move(o));
}

// One headless editor for every case of this file (making one costs a font atlas); a case
// leaves no widget held or list open behind it.
Rig& shared_rig() {
  static Rig rig{{1100, 720}};
  rig.record = true;
  return rig;
}

struct Panel {
  Host host;
  model::Plugin model{.instance_id = "plugin", .device_id = "pelkin"};
  pk::PelkinUi st;
  Rig& rig = shared_rig();
  ui::Rect rect{{0, 0}, {1000, 660}};
  Panel() {
    st.start_overview = &instant_overview;
    frame({{-50, -50}});  // a frame with the pointer away, so no hover of an earlier case lasts
    rig.rec.clear();
  }
  void state(const dsp::pelkin::State& s) { model.state = dsp::pelkin::State::encode(s); }
  void set(const std::string& name, double v) { host.values[name] = v; }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool secondary = false) {
    rig.frame(at, down, [this](const ui::Ui& u) { pk::panel(host, u, rect, "plugin", model, st); }, secondary);
  }
  void click(ui::Vec2 at, bool secondary = false) {
    frame(at);
    frame(at, !secondary, secondary);
    frame(at);
  }
  // Opens the cut-mode drop-down and picks its entry.
  void pick_how(size_t entry) {
    const ui::Vec2 box = pk::control_row(pk::layout(rect))[3].centre();
    click(box);
    frame(box);
    const ui::Vec2 at = testing_host::popup_row(entry, 4);
    click(at);
    frame(at);
  }
  bool drew(std::string_view t) const { return rig.text_shape(t) != nullptr; }
};

TEST(PelkinPanel, NarrowAndWidePanelsTakeTheirOwnCaptionsMarginsKnobsAndBottomRow) {
  struct Case {
    float width;
    bool wide;
    float margin, knob;
    std::vector<std::string> captions;
  };
  const Case cases[] = {{779, false, 10, 30, {"1-shot", "No stutter", "TUNE", "Notes"}},
                        {780, true, 16, 40, {"One-shot", "Stutter off", "IN TUNE", "Cut by notes"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Panel pn;
    pn.rect = {{0, 0}, {c.width, 660}};
    pn.state(cuts(4));
    pn.frame();
    const pk::Layout l = pk::layout(pn.rect);
    EXPECT_EQ(l.wide, c.wide);
    EXPECT_EQ(l.P, c.margin);
    EXPECT_EQ(l.K, c.knob);
    for (const std::string& t : c.captions) EXPECT_TRUE(pn.drew(t)) << t;
    // The title sits 30 points into the margin; the knobs are K across.
    ASSERT_TRUE(pn.drew("PELKIN"));
    EXPECT_FLOAT_EQ(pn.rig.text_shape("PELKIN")->points[0].x, c.margin + 30);
    EXPECT_EQ(pn.drew("TRANSPOSE"), c.wide);
    EXPECT_EQ(pn.drew("WOBBLE") && pn.drew("1/8"), c.wide);
  }
}

TEST(PelkinPanel, TheHeaderSaysWhatTheCutsAreAndWhatTheButtonDoes) {
  struct Case {
    size_t n;
    int keymap;
    std::optional<float> pitch0;
    std::string summary;
    std::string button;
  };
  const Case cases[] = {
      {0, 0, std::nullopt, "Open or drop a recording to cut it into a playable instrument", "Open audio file\u2026"},
      {16, 0, std::nullopt, "16 cuts of Take. Pads C2\u2013D#3 pick a cut, keys from C4 play cut 1", "Pelkin another file\u2026"},
      {16, 0, 69.0f, "16 cuts of Take. Pads C2\u2013D#3 pick a cut, keys from C4 play cut 1 (sung A4)", "Pelkin another file\u2026"},
      {5, 1, 69.0f, "5 cuts of Take, one per key from C2", "Pelkin another file\u2026"},
      {5, 2, 61.4f, "Cut 1 of Take (sung C#4) across the whole keyboard", "Pelkin another file\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    Panel pn;
    pn.set("keymap", c.keymap);
    pn.state(c.n == 0 ? dsp::pelkin::State{} : cuts(c.n, c.pitch0));
    EXPECT_EQ(pk::summary(dsp::pelkin::State::parse(pn.model.state), c.keymap, 0, 60.0), c.summary);
    pn.frame();
    EXPECT_TRUE(pn.drew(c.button));
    EXPECT_TRUE(pn.drew(c.n == 0 ? "Drop a vocal (or any audio file) here, or open one above" : "1"));
  }
  // The open button asks for a file; while a cut runs it reads "Cutting…" and asks nothing.
  Panel pn;
  const pk::Layout l = pk::layout(pn.rect);
  const ui::Vec2 button{l.R - 100, l.Y};
  pn.click(button);
  ASSERT_EQ(pn.host.dialogs.size(), 1u);
  EXPECT_EQ(pn.host.dialogs[0],
            (std::vector<std::string>{"pelkin_pick", "A vocal (or any audio) to cut into a Pelkin", "Audio", "wav", "aif",
                                      "aiff", "flac", "mp3", "ogg", "m4a"}));
  pn.host.replies["pelkin_pick"] = commands::Outcome::ok("/songs/lead.flac");
  pn.frame();
  EXPECT_EQ(pn.st.cutting, "lead.flac");
  ASSERT_EQ(pn.host.requests.size(), 1u);
  EXPECT_EQ(pn.host.requests[0].args, (json{{"source", "/songs/lead.flac"}, {"how", "notes"}}));
  EXPECT_TRUE(pn.drew("Cutting\u2026"));
  EXPECT_TRUE(pn.drew("Cutting lead.flac\u2026"));
  pn.click(button);
  EXPECT_EQ(pn.host.dialogs.size(), 1u);
  // A cancelled dialog is dropped silently.
  pn.host.replies["pelkin_pick"] = commands::Outcome::fail("cancelled");
  pn.frame();
  EXPECT_TRUE(pn.host.statuses.empty());
  EXPECT_EQ(pn.host.requests.size(), 1u);
}

TEST(PelkinPanel, ADropCutsItsFirstAudioFileWhereThePointerAllows) {
  struct Case {
    std::vector<std::string> paths;
    std::optional<ui::Vec2> pointer;  // none: outside the window
    bool cutting_before;
    bool taken;
    std::optional<std::string> source;  // the cut requested
    bool error;
  };
  const Case cases[] = {
      {{"x.txt", "Y.WAV"}, std::nullopt, false, true, "Y.WAV", false},
      {{"/a/b.Aiff", "/a/c.wav"}, ui::Vec2{500, 300}, false, true, "/a/b.Aiff", false},
      {{"a.txt"}, std::nullopt, false, true, std::nullopt, true},
      {{"song.wav"}, ui::Vec2{1050, 690}, false, false, std::nullopt, false},  // over another part of the window
      {{"song.m4a"}, std::nullopt, true, true, "song.m4a", false},            // taken while a cut runs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.back());
    Panel pn;
    if (c.cutting_before) pn.st.cutting = "re-cut";
    pn.host.drop = c.paths;
    pn.frame(c.pointer);
    EXPECT_EQ(pn.host.drop.has_value(), !c.taken);
    if (c.source) {
      ASSERT_EQ(pn.host.requests.size(), 1u);
      EXPECT_EQ(pn.host.requests[0].key, "pelkin_cut");
      EXPECT_EQ(pn.host.requests[0].name, "pelkin");
      EXPECT_EQ(pn.host.requests[0].args, (json{{"source", *c.source}, {"how", "notes"}}));
      EXPECT_EQ(pn.st.cutting, pk::cut_name(*c.source));
    } else {
      EXPECT_TRUE(pn.host.requests.empty());
    }
    if (c.error) {
      ASSERT_EQ(pn.host.statuses.size(), 1u);
      EXPECT_EQ(pn.host.statuses[0], std::make_pair(std::string(pk::kNotAudio), true));
    } else {
      EXPECT_TRUE(pn.host.statuses.empty());
    }
  }
  // The state's cut mode goes with the file.
  Panel pn;
  dsp::pelkin::State s = cuts(3);
  s.how = "transients";
  pn.state(s);
  pn.host.drop = std::vector<std::string>{"v.ogg"};
  pn.frame();
  ASSERT_EQ(pn.host.requests.size(), 1u);
  EXPECT_EQ(pn.host.requests[0].args["how"], "transients");
}

TEST(PelkinPanel, ReCuttingAsksForTheModeAndEnoughCutsAndTheAnswerEndsTheCut) {
  struct Case {
    size_t n, entry;
    json args;
  };
  const Case cases[] = {
      {40, 0, {{"how", "notes"}, {"grid", 0.5}, {"slices", 40}}},
      {8, 1, {{"how", "transients"}, {"grid", 0.5}, {"slices", 16}}},
      {8, 2, {{"how", "grid"}, {"grid", 0.5}, {"slices", 16}}},
      {8, 3, {{"how", "grid"}, {"grid", 0.25}, {"slices", 16}}},
      {8, 0, {{"how", "notes"}, {"grid", 0.5}, {"slices", 16}}},  // the entry already selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Panel pn;
    pn.state(cuts(c.n));
    pn.pick_how(c.entry);
    ASSERT_EQ(pn.host.requests.size(), 1u);
    EXPECT_EQ(pn.host.requests[0].key, "pelkin_cut");
    EXPECT_EQ(pn.host.requests[0].name, "pelkin");
    EXPECT_EQ(pn.host.requests[0].args, c.args);
    EXPECT_EQ(pn.st.cutting, "re-cut");
    // While it runs another choice asks nothing.
    pn.pick_how(2);
    EXPECT_EQ(pn.host.requests.size(), 1u);
  }
  {  // Without cuts the drop-down does nothing.
    Panel pn;
    pn.pick_how(2);
    EXPECT_TRUE(pn.host.requests.empty());
    EXPECT_FALSE(pn.st.cutting);
  }
  struct Answer {
    commands::Outcome answer;
    std::vector<std::pair<std::string, bool>> statuses;
  };
  const Answer answers[] = {
      {commands::Outcome::ok(json{{"cuts", 5}, {"from", "Take"}}), {{"Cut Take into 5 pieces", false}}},
      {commands::Outcome::ok(json::parse(R"({"cuts": 5, "from": "Take"})")), {{"Cut Take into 5 pieces", false}}},
      {commands::Outcome::ok(json{{"cuts", 5.5}, {"from", "Take"}}), {}},
      {commands::Outcome::ok(json{{"cuts", -5}, {"from", "Take"}}), {}},
      {commands::Outcome::ok(json{{"cuts", 5}}), {}},
      {commands::Outcome::fail("no audio track in file"), {{"no audio track in file", true}}},
  };
  for (const Answer& a : answers) {
    Panel pn;
    pn.st.cutting = "re-cut";
    pn.host.replies["pelkin_cut"] = a.answer;
    pn.frame();
    EXPECT_FALSE(pn.st.cutting);
    EXPECT_EQ(pn.host.statuses, a.statuses);
  }
}

TEST(PelkinPanel, PadsFillTheirAreaInColumnsByTheCutCount) {
  const pk::Layout l = pk::layout({{0, 0}, {1000, 660}});
  EXPECT_EQ(l.PT, 348);
  EXPECT_EQ(l.PB, 468);
  struct Case {
    size_t n, columns, rows;
    float pw, ph;
  };
  const Case cases[] = {{1, 8, 1, 117.5f, 120}, {8, 8, 1, 117.5f, 120}, {12, 12, 1, 77, 120},
                        {20, 12, 2, 77, 58}, {48, 24, 2, 36.5f, 58}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const pk::PadGrid g = pk::pad_grid(c.n, l.R - l.x0, l.H);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_FLOAT_EQ(g.pw, c.pw);
    EXPECT_FLOAT_EQ(g.ph, c.ph);
    // The pads drawn: filled rounded rectangles in the pad area, the last one where the grid says.
    Panel pn;
    pn.state(cuts(c.n));
    pn.frame();
    std::vector<ui::Rect> pads;
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::RectFilled))
      if (s.radius == 4 && s.points[0].y >= l.PT && s.points[1].y <= l.PB) pads.push_back({s.points[0], s.points[1]});
    ASSERT_EQ(pads.size(), c.n);
    EXPECT_EQ(pads.back(), pk::pad_rect(g, {l.x0, l.PT}, c.n - 1));
    EXPECT_FLOAT_EQ(pads.back().max.y, 468.0f);
  }
}

TEST(PelkinPanel, AuditioningPicksTheCutAndPlaysItsNote) {
  struct Case {
    int keymap;
    std::optional<float> pitch;
    double root;
    bool selects;
    json audition;
  };
  const Case cases[] = {
      {0, std::nullopt, 60, true, {{"target", "plugin"}, {"slice", 3}}},
      {1, std::nullopt, 60, false, {{"target", "plugin"}, {"slice", 3}}},
      {2, 63.5f, 60, true, {{"target", "plugin"}, {"note", 64}}},
      {2, std::nullopt, 57.9, true, {{"target", "plugin"}, {"note", 57}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audition.dump());
    Panel pn;
    pn.set("keymap", c.keymap);
    pn.set("root", c.root);
    dsp::pelkin::State s = cuts(6);
    s.slices[3].pitch = c.pitch;
    pn.state(s);
    pk::pick_cut(pn.host, "plugin", pn.model, 3, c.keymap);
    if (c.selects) {
      const std::vector<testing_host::Event> want = {
          {testing_host::Event::Begin, "slice"}, {testing_host::Event::Value, "slice", 3.0}, {testing_host::Event::End, "slice"}};
      EXPECT_EQ(pn.host.log, want);
    } else {
      EXPECT_TRUE(pn.host.log.empty());
    }
    ASSERT_EQ(pn.host.command_log.size(), 1u);
    EXPECT_EQ(pn.host.command_log[0].name, "pelkin_audition");
    EXPECT_EQ(pn.host.command_log[0].args, c.audition);
  }
  // Through the panel: a click on pad 2 auditions it; a right-click on a reversed pad turns it back.
  Panel pn;
  dsp::pelkin::State s = cuts(4);
  s.slices[2].rev = true;
  pn.state(s);
  pn.frame();
  const pk::Layout l = pk::layout(pn.rect);
  const ui::Vec2 pad = pk::pad_rect(pk::pad_grid(4, l.R - l.x0, l.H), {l.x0, l.PT}, 2).centre();
  pn.click(pad);
  ASSERT_EQ(pn.host.command_log.size(), 1u);
  EXPECT_EQ(pn.host.command_log[0].args, (json{{"target", "plugin"}, {"slice", 2}}));
  pn.click(pad, true);
  ASSERT_EQ(pn.host.command_log.size(), 2u);
  EXPECT_EQ(pn.host.command_log[1].name, "pelkin_slice");
  EXPECT_EQ(pn.host.command_log[1].args, (json{{"target", "plugin"}, {"slice", 2}, {"reverse", false}}));
  EXPECT_TRUE(pn.drew("REV"));
  // A click on a cut's band in the strip auditions it too.
  const float IW = l.R - 10 - (l.x0 + 10);
  pn.click({l.x0 + 10 + IW * float(0.25 * 1.5 / 12.0), (l.T + l.SB) / 2});
  ASSERT_EQ(pn.host.command_log.size(), 3u);
  EXPECT_EQ(pn.host.command_log[2].args, (json{{"target", "plugin"}, {"slice", 1}}));
}

TEST(PelkinPanel, HitsFlashThePadsAndDecayAndThePlayLineFollowsTheTap) {
  Panel pn;
  pn.state(cuts(48));
  pn.host.shown_tap = dsp::tap::FxTap::make(0, 0);
  pn.host.frame_dt = 0.04;
  pn.host.shown_tap->store(meter::kHitFirst + 2, 0.2f);
  pn.host.shown_tap->store(meter::kHitFirst + 39, 1.0f);
  pn.frame();
  ASSERT_EQ(pn.st.flash.size(), 48u);
  EXPECT_FLOAT_EQ(pn.st.flash[2], 0.6f);
  EXPECT_FLOAT_EQ(pn.st.flash[39], 1.0f);
  EXPECT_EQ(pn.host.shown_tap->load(meter::kHitFirst + 2), 0.0f);  // each hit is taken once
  for (int i = 0; i < 5; ++i) pn.frame();                           // 0.2 s at 2.5 per second
  EXPECT_NEAR(pn.st.flash[2], 0.1f, 1e-5);
  pn.frame();  // 0.24 s
  EXPECT_NEAR(pn.st.flash[2], 0.0f, 1e-6);
  pn.frame();
  EXPECT_EQ(pn.st.flash[2], 0.0f);
  // Cuts from 40 on have no hit word (the tap's words end at 47): nothing lights them.
  for (size_t i = 40; i < 48; ++i) EXPECT_EQ(pn.st.flash[i], 0.0f) << i;
  EXPECT_EQ(pk::pad_fill(0.0f, false), palette::kPelkinFill);
  EXPECT_EQ(pk::pad_fill(1.0f, false), (ui::Color{219, 106, 55, 255}));
  EXPECT_EQ(pk::pad_fill(1.0f, true), palette::kPelkinFill);

  // The play position: the tap's word over the overview's 12 s; without a tap, the left edge.
  const pk::Layout l = pk::layout(pn.rect);
  const float IL = l.x0 + 10, IW = l.R - 10 - IL;
  auto play_line = [&]() -> std::optional<float> {
    for (const Shape& s : pn.rig.shapes_of(Shape::Kind::Line))
      if (s.width == 1.5f && s.color == palette::kPelkinBright) return s.points[0].x;
    return std::nullopt;
  };
  pn.host.shown_tap->store(meter::kPosition, 3.0f);
  pn.frame();
  ASSERT_TRUE(play_line());
  EXPECT_FLOAT_EQ(*play_line(), IL + IW * 0.25f);
  pn.host.shown_tap->store(meter::kPosition, -1.0f);
  pn.frame();
  EXPECT_FALSE(play_line());
  pn.host.shown_tap.reset();
  pn.frame();
  ASSERT_TRUE(play_line());
  EXPECT_FLOAT_EQ(*play_line(), IL);
  pn.model.bypass = 1;
  pn.frame();
  EXPECT_FALSE(play_line());
}

TEST(PelkinPanel, TheMarkIsAFourRunSineAndThreeDimBars) {
  ui::Recorder rec;
  const ui::Color c = palette::kPelkinAccent;
  pk::mark(rec, c, {100, 50});
  std::vector<size_t> runs;
  std::vector<float> bars;
  for (const Shape& s : rec.shapes()) {
    if (s.kind == Shape::Kind::Polyline) {
      EXPECT_EQ(s.width, 1.6f);
      EXPECT_EQ(s.color, c);
      runs.push_back(s.points.size());
    } else if (s.kind == Shape::Kind::Line) {
      EXPECT_EQ(s.width, 1.0f);
      EXPECT_EQ(s.color, ui::at_opacity(c, 114));
      EXPECT_FLOAT_EQ(s.points[0].y, 42);
      EXPECT_FLOAT_EQ(s.points[1].y, 58);
      bars.push_back(s.points[0].x);
    }
  }
  EXPECT_EQ(runs, (std::vector<size_t>{7, 7, 7, 4}));
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_FLOAT_EQ(bars[0], 95.1f);
  EXPECT_FLOAT_EQ(bars[1], 101.8f);
  EXPECT_FLOAT_EQ(bars[2], 108.5f);
  const Shape& first = rec.shapes()[0];
  EXPECT_FLOAT_EQ(first.points[0].x, 89);
  EXPECT_FLOAT_EQ(first.points[0].y, 50 + 1.2f);  // the first run sits 1.2 below the middle
}

TEST(PelkinPanel, TheOverviewIsAskedForOncePerSourceAndTheStripWaitsForIt) {
  static int asked = 0;
  static std::optional<pk::Overview> answer;
  asked = 0;
  answer.reset();
  Panel pn;
  pn.st.start_overview = [](std::string path) {
    ++asked;
    return pk::OverviewJob::finished(std::move(path), answer);
  };
  pn.state(cuts(4, std::nullopt, "/gone.wav"));
  for (int i = 0; i < 10; ++i) pn.frame();
  EXPECT_EQ(asked, 1);  // an unreadable source is asked for once
  EXPECT_TRUE(pn.drew("Loading the recording\u2026"));
  EXPECT_EQ(pn.st.unreadable, "/gone.wav");
  answer = pk::Overview{"/next.wav", {{-0.2f, 0.3f}}, 1.0};
  pn.state(cuts(4, std::nullopt, "/next.wav"));
  for (int i = 0; i < 3; ++i) pn.frame();
  EXPECT_EQ(asked, 2);  // a new source is asked for again
  ASSERT_TRUE(pn.st.overview);
  EXPECT_FALSE(pn.drew("Loading the recording\u2026"));
  // Without a source the overview goes; another instance starts from nothing.
  pn.state(dsp::pelkin::State{});
  pn.frame();
  EXPECT_FALSE(pn.st.overview);
  pn.st.cutting = "x.wav";
  pn.st.flash = {1.0f};
  pn.model.instance_id = "other";
  pn.frame();
  EXPECT_EQ(pn.st.shown_id, "other");
  EXPECT_FALSE(pn.st.cutting);

  // The editor's job works off the editor thread and answers none for a file that is not there.
  std::shared_ptr<pk::OverviewJob> job = pk::OverviewJob::start("/nowhere/at/all.wav");
  for (int i = 0; i < 500 && !job->done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(job->done());
  EXPECT_FALSE(job->take());
}

TEST(PelkinPanel, TheCutsHoverTextNamesItsLengthPitchDirectionAndTune) {
  dsp::pelkin::Slice s{.s = 1.0, .e = 1.2506};
  EXPECT_EQ(pk::band_hover(s, 0), "Cut 1 \u00b7 251 ms \u00b7 click to hear");
  s.pitch = 69.2f;
  s.rev = true;
  s.tune = -2;
  EXPECT_EQ(pk::band_hover(s, 4), "Cut 5 \u00b7 251 ms \u00b7 sung A4 \u00b7 reversed \u00b7 -2 st \u00b7 click to hear");
  s.tune = 0.5f;
  s.rev = false;
  EXPECT_EQ(pk::band_hover(s, 4), "Cut 5 \u00b7 251 ms \u00b7 sung A4 \u00b7 +0.5 st \u00b7 click to hear");
}

}  // namespace
