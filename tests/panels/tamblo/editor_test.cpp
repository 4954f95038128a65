// The drum panel's pad editor in the wide layout of a 1100 × 740 panel (the editor over
// (449.6, 44)..(1092, 732)), with kits written and loaded kits built here: the layout of the
// header, hit view and velocity strip; what the hit view shows of a hit for the pad's settings
// (pairs, span, ruler, captions, envelope); the start marker and its drag; the header's text and
// buttons; the strip's cells, hit mode and clicks; and the fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using ui::Shape;

// The editor's geometry in this panel.
constexpr float kL = 449.6f, kR = 1092.0f, kBoxT = 76.0f, kBoxB = 254.88f;
constexpr float kInL = 459.6f, kInR = 1082.0f, kInT = 92.0f, kInB = 238.88f;
constexpr float kInW = kInR - kInL, kInH = kInB - kInT;
const ui::Color kAccent = palette::kTambloAccent;

struct Lay {
  unsigned lo, hi;
  size_t rrs = 1;
};
struct PadJ {
  uint8_t note;
  std::string name;
  std::vector<Lay> layers;
  std::string group = "snare";
  std::optional<int> choke;
};

// A kit.json of one mic whose round robins name the files "{name}-{layer}-{hit}.wav".
Json kit_of(const std::vector<PadJ>& pads) {
  Json j{{"id", "ed"}, {"name", "Editor Kit"}, {"category", "acoustic"}, {"mics", {"main"}}, {"pads", Json::array()}};
  for (const PadJ& p : pads) {
    Json layers = Json::array();
    for (size_t l = 0; l < p.layers.size(); ++l) {
      Json rr = Json::array();
      for (size_t r = 0; r < p.layers[l].rrs; ++r)
        rr.push_back({{"files", {{"main", fmt::format("samples/{}-{}-{}.wav", p.name, l + 1, r + 1)}}}});
      layers.push_back({{"vel", {p.layers[l].lo, p.layers[l].hi}}, {"rr", rr}});
    }
    Json pad{{"note", p.note}, {"name", p.name}, {"group", p.group}, {"layers", layers}};
    if (p.choke) pad["choke"] = *p.choke;
    j["pads"].push_back(pad);
  }
  return j;
}

// A loaded round robin of `n` overview pairs whose pair k is (−(n − k) / n, (k + 1) / n): the
// lowest point of a stretch names its first pair and the highest its last. Its peak is 1.
tk::Rr ramp(double secs, size_t n) {
  tk::Rr r;
  r.secs = secs;
  for (size_t k = 0; k < n; ++k) r.env.emplace_back(-float(n - k) / float(n), float(k + 1) / float(n));
  r.peak = 1.0f;
  return r;
}

// A loaded kit of pads (note, layers of round robins), its note map filled.
struct LPad {
  uint8_t note;
  std::vector<std::vector<tk::Rr>> layers;
};
std::shared_ptr<const tk::Kit> loaded(const std::vector<LPad>& pads) {
  auto k = std::make_shared<tk::Kit>();
  for (const LPad& lp : pads) {
    tk::Pad pad;
    pad.note = lp.note;
    for (const auto& rrs : lp.layers) {
      tk::Layer l;
      l.rrs = rrs;
      pad.layers.push_back(std::move(l));
    }
    k->note_map[lp.note] = uint16_t(k->pads.size());
    k->pads.push_back(std::move(pad));
  }
  k->mic_ids.assign(1, 1);
  return k;
}

// The snare of two layers (1..63 one hit, 64..127 three) and a kick of one layer of one hit.
std::vector<PadJ> snare_and_kick() {
  return {{38, "Snare", {{1, 63, 1}, {64, 127, 3}}}, {36, "Kick", {{1, 127, 1}}, "kick"}};
}

struct EdBench : Bench {
  fs::path dir;
  explicit EdBench(const std::vector<PadJ>& pads = snare_and_kick(), Json extra = Json::object(), uint8_t note = 38) {
    dir = lib.add("ed", kit_of(pads));
    play(dir, extra);
    ui->sel_pad = note;
    frame();
    frame();
  }
  // Serves `kit` as the loaded kit of the present load key and draws a frame.
  void ready(std::shared_ptr<const tk::Kit> kit) {
    statuses()[key()] = tk::Status{tk::Status::Ready{std::move(kit)}};
    frame();
  }
  void state(Json extra) {
    play(dir, std::move(extra));
    frame();
  }
  ui::Rect at(const std::string& name) const {
    EXPECT_TRUE(exposed.count(name)) << name;
    return exposed.count(name) ? exposed.at(name) : ui::Rect{};
  }
  // The unshaped waveform's outlines (top, bottom) and the envelope line.
  std::vector<Shape> wave_lines(ui::Color c) const { return rig.polylines(1.0f, c); }
  std::vector<Shape> envelope() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.polylines(1.6f, kAccent))
      if (s.points.front().y >= kBoxT && s.points.front().y <= kBoxB) out.push_back(s);  // not the EQ graph's curve
    return out;
  }
  // The ruler's labels with the x of their left edge.
  std::vector<std::pair<std::string, float>> ruler() const {
    std::vector<std::pair<std::string, float>> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Text && s.family == ui::Family::Num && s.size == 8.5f && s.color == palette::kTextFaint &&
          s.points[0].y > kBoxB - 20 && s.points[0].y < kBoxB)
        out.emplace_back(s.text, s.points[0].x);
    return out;
  }
  // The lines of one colour and width.
  std::vector<Shape> lines(ui::Color c, float width) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Line && s.color == c && s.width == width) out.push_back(s);
    return out;
  }
  // The outlines drawn exactly around `r`, by colour.
  std::vector<ui::Color> outlines(ui::Rect r) const {
    std::vector<ui::Color> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Rect && s.points[0] == r.min && s.points[1] == r.max) out.push_back(s.color);
    return out;
  }
  std::optional<ui::Color> fill(ui::Rect r) const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::RectFilled && s.points[0] == r.min && s.points[1] == r.max) return s.color;
    return std::nullopt;
  }
  // A horizontal drag as a user makes it: hover, press, twelve moves to dx, release, one frame
  // more. Answers the command count after each frame.
  std::vector<size_t> drag_x(ui::Vec2 from, float dx) {
    rest();
    std::vector<size_t> counts;
    auto at = [&](float x, bool down) {
      frame(ui::Vec2{x, from.y}, down);
      counts.push_back(host.commands_of("tamblo_pad_set").size());
    };
    at(from.x, false);
    at(from.x, true);
    for (int i = 1; i <= 12; ++i) at(from.x + dx * float(i) / 12, true);
    at(from.x + dx, false);
    at(from.x + dx, false);
    return counts;
  }
};

TEST(TambloEditor, TheRegionsSitWhereTheyShould) {
  EdBench b;
  b.ready(loaded({{38, {{ramp(0.5, 500)}, {ramp(0.5, 500), ramp(0.5, 500), ramp(0.5, 500)}}},
                  {36, {{ramp(0.5, 500)}}}}));
  // The hit box: 0.26 of the editor's 688 high is 178.88.
  bool box = false;
  for (const Shape& s : b.fills(palette::kTambloWell))
    if (std::fabs(s.points[0].x - kL) < 0.01f && std::fabs(s.points[0].y - kBoxT) < 0.01f) {
      box = true;
      EXPECT_NEAR(s.points[1].x, kR, 0.01);
      EXPECT_NEAR(s.points[1].y, kBoxB, 0.01);
      EXPECT_EQ(s.radius, 4.0f);
    }
  EXPECT_TRUE(box);
  // The inner area: the centre line runs across it, the waveform fills it.
  const std::vector<Shape> centre = b.lines(palette::kLine, 1.0f);
  ASSERT_FALSE(centre.empty());
  EXPECT_NEAR(centre[0].points[0].x, kInL, 0.01);
  EXPECT_NEAR(centre[0].points[1].x, kInR, 0.01);
  EXPECT_NEAR(centre[0].points[0].y, (kInT + kInB) / 2, 0.01);
  const std::vector<Shape> env = b.envelope();
  ASSERT_EQ(env.size(), 1u);
  ASSERT_EQ(env[0].points.size(), 241u);
  EXPECT_NEAR(env[0].points.front().x, kInL, 0.01);
  EXPECT_NEAR(env[0].points.back().x, kInR, 0.01);
  EXPECT_NEAR(env[0].points.front().y, kInT, 0.01) << "full level on the inner top edge";
  // The strip: 8 below the box, 72 high; its grid from 26 below its top, 28 high.
  bool strip = false;
  for (const Shape& s : b.fills(palette::kTambloCard))
    if (std::fabs(s.points[0].y - 262.88f) < 0.01f) {
      strip = true;
      EXPECT_NEAR(s.points[0].x, kL, 0.01);
      EXPECT_NEAR(s.points[1].y, 334.88f, 0.01);
    }
  EXPECT_TRUE(strip);
  EXPECT_TRUE(b.drew("VELOCITY LAYERS  \u00b7  2 \u00d7 3 HITS"));
  // Layers 1..63 and 64..127 meet at x(63.5) = 768.31, each column inset by 1.
  same(b.at("tb_cell:38:0:0"), kL + 9, 288.88f, 768.31f - 1, 316.88f);
  for (int h = 0; h < 3; ++h)
    same(b.at(fmt::format("tb_cell:38:1:{}", h)), 768.31f + 1, 288.88f + 10 * float(h), kR - 9,
              296.88f + 10 * float(h));
  EXPECT_FALSE(b.exposed.count("tb_cell:38:1:3"));
  // The velocity axis under the grid.
  std::vector<std::string> axis;
  for (const Shape& s : b.rig.rec.shapes())
    if (s.kind == Shape::Kind::Text && s.family == ui::Family::Num && s.size == 8.0f && s.points[0].y > 316.88f &&
        s.points[0].y < 334.88f) {
      axis.push_back(s.text);
      if (s.text == "1") EXPECT_NEAR(s.points[0].x, kL + 8, 0.01);
    }
  EXPECT_EQ(axis, (std::vector<std::string>{"1", "32", "64", "96", "127"}));

  // A layer of 1..127 spans the whole grid.
  b.ui->sel_pad = 36;
  b.frame();
  same(b.at("tb_cell:36:0:0"), 458.6f, 288.88f, 1083.0f, 316.88f);
}

// Pair indexes from the unshaped waveform of a round robin of n pairs.
struct Shown {
  long first = -1, last = -1;
};
Shown shown_pairs(const EdBench& b, size_t n) {
  const std::vector<Shape> w = b.wave_lines(tb::at_k(kAccent, 40));
  if (w.size() != 2) return {};
  const float cy = (kInT + kInB) / 2, hh = 0.94f * kInH / 2;
  Shown s;
  s.first = long(n) - std::lround((w[1].points.front().y - cy) / hh * float(n));
  s.last = std::lround((cy - w[0].points.back().y) / hh * float(n)) - 1;
  return s;
}

TEST(TambloEditor, TheHitViewShowsTheSpanTheSettingsSound) {
  struct Case {
    const char* name;
    double secs;
    size_t pairs;
    Json set;
    long first, last;
    std::vector<std::string> ticks;
    double step, span;
    std::string sounds;
    double end_gain;
  };
  const double fall = std::exp(-6.9078 * 1.15);
  const Case cases[] = {
      {"decay 100 ms", 0.5, 500, {{"decay_ms", 100}}, 0, 114, {"25 ms", "50 ms", "75 ms", "100 ms"}, 0.025, 0.115,
       "115 ms", fall},
      {"decay off", 0.5, 500, {{"decay_ms", 10000}}, 0, 499, {"100 ms", "200 ms", "300 ms", "400 ms"}, 0.1, 0.5,
       "500 ms", 1.0},
      {"decay 10 ms, long hit", 10.0, 500, {{"decay_ms", 10}}, 0, 24, {"100 ms", "200 ms", "300 ms", "400 ms"}, 0.1,
       0.5, "11.5 ms", 0.0},
      {"decay 10 ms, two pairs at least", 10.0, 20, {{"decay_ms", 10}}, 0, 1, {"250 ms", "500 ms", "750 ms"}, 0.25,
       1.0, "11.5 ms", 0.0},
      {"reversed", 0.5, 500, {{"decay_ms", 100}, {"reverse", 1}}, 385, 499, {"25 ms", "50 ms", "75 ms", "100 ms"},
       0.025, 0.115, "115 ms", fall},
      {"a 0.3 s span", 0.3, 300, Json::object(), 0, 299, {"50 ms", "100 ms", "150 ms", "200 ms", "250 ms"}, 0.05, 0.3,
       "300 ms", 1.0},
      {"a 30 s span", 30.0, 1000, Json::object(), 0, 999, {"5 s", "10 s", "15 s", "20 s", "25 s"}, 5.0, 30.0,
       "30.00 s", 1.0},
      {"an octave up", 0.5, 500, {{"decay_ms", 100}, {"tune_st", 12}}, 0, 229, {"50 ms", "100 ms", "150 ms", "200 ms"},
       0.05, 0.23, "115 ms", fall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdBench b({{38, "Snare", {{1, 127, 1}}}}, Json{{"pads", {{"38", c.set}}}});
    b.ready(loaded({{38, {{ramp(c.secs, c.pairs)}}}}));
    const Shown s = shown_pairs(b, c.pairs);
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.last, c.last);
    std::vector<std::string> labels;
    const std::vector<std::pair<std::string, float>> ruler = b.ruler();
    for (const auto& [t, x] : ruler) labels.push_back(t);
    EXPECT_EQ(labels, c.ticks);
    // Ticks and labels at t / D of the inner width.
    std::vector<Shape> ticks;
    for (const Shape& t : b.lines(palette::kTextFaint, 1.0f))
      if (t.points[0].y > kBoxB - 7 && t.points[1].y < kBoxB) ticks.push_back(t);
    ASSERT_EQ(ticks.size(), c.ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(ticks[i].points[0].x, kInL + kInW * float(double(i + 1) * c.step / c.span), 0.01);
      EXPECT_NEAR(ticks[i].points[0].y, kBoxB - 6, 0.01);
      EXPECT_NEAR(ticks[i].points[1].y, kBoxB - 2, 0.01);
      EXPECT_NEAR(ruler[i].second, ticks[i].points[0].x + 3, 0.01);
    }
    EXPECT_TRUE(b.drew("Snare-1-1.wav  \u00b7  sounds " + c.sounds));
    EXPECT_TRUE(b.drew("LAYER 1 OF 1  \u00b7  HIT 1 OF 1"));
    const std::vector<Shape> env = b.envelope();
    ASSERT_EQ(env.size(), 1u);
    const double g = 1.0 - (env[0].points.back().y - kInT) / (kInH * 0.47);
    EXPECT_NEAR(g, c.end_gain, 2e-5);
  }
}

TEST(TambloEditor, ReverseShowsTheTailWithTheSameEnvelopeAndMarker) {
  auto draw = [](Json set) {
    EdBench b({{38, "Snare", {{1, 127, 1}}}}, Json{{"pads", {{"38", set}}}});
    b.ready(loaded({{38, {{ramp(0.5, 500)}}}}));
    return std::pair{b.envelope().at(0).points, b.lines(kAccent, 1.5f).at(0).points};
  };
  const auto fwd = draw({{"decay_ms", 100}, {"start_ms", 30}, {"attack_ms", 5}});
  const auto rev = draw({{"decay_ms", 100}, {"start_ms", 30}, {"attack_ms", 5}, {"reverse", 1}});
  EXPECT_EQ(fwd.first, rev.first);
  EXPECT_EQ(fwd.second, rev.second);
  // The marker at 30 ms of the 0.15 s shown (the start, 5 ms of attack and 115 ms of decay).
  EXPECT_NEAR(fwd.second[0].x, kInL + kInW * 0.030f / 0.150f, 0.01);
  EXPECT_NEAR(fwd.second[0].y, kBoxT + 4, 0.01);
  EXPECT_NEAR(fwd.second[1].y, kBoxB - 4, 0.01);
  // Silence before the start, then the attack's ramp.
  EXPECT_NEAR(fwd.first[0].y, kInT + kInH * 0.47f, 0.01);
}

TEST(TambloEditor, TheWaveformColoursAreTheAccentAtTwoOpacities) {
  EdBench b({{38, "Snare", {{1, 127, 1}}}});
  b.ready(loaded({{38, {{ramp(0.5, 500)}}}}));
  EXPECT_EQ(b.wave_lines(ui::Color{38, 28, 11, 40}).size(), 2u);
  EXPECT_EQ(b.wave_lines(ui::Color{194, 145, 54, 204}).size(), 2u);
}

TEST(TambloEditor, TheStartMarkerFollowsTheSettingAndItsDragIsOneGesture) {
  // Beyond the shown span (a 0.2 s hit with the decay off): at the right edge.
  {
    EdBench b({{38, "Snare", {{1, 127, 1}}}}, Json{{"pads", {{"38", {{"start_ms", 300}}}}}});
    b.ready(loaded({{38, {{ramp(0.2, 200)}}}}));
    EXPECT_NEAR(b.lines(kAccent, 1.5f).at(0).points[0].x, kInR, 0.01);
    same(b.at("tb_start:38"), kInR - 7, kBoxT, kInR + 7, kBoxB);
    // The horizontal resize cursor over the marker's handle only.
    for (const auto& [at, want] : {std::pair{ui::Vec2{kInR - 5, 200}, ui::Cursor::ResizeH},
                                   std::pair{ui::Vec2{800, 200}, ui::Cursor::Default}}) {
      ui::Cursor cursor = ui::Cursor::Default;
      b.frame(at, false, [&](const ui::Ui& u) {
        tb::panel(b.host, u, b.rect, "plugin", b.model, b.peaks, *b.ui);
        cursor = ui::wanted_cursor();
      });
      EXPECT_EQ(cursor, want);
    }
  }
  struct Case {
    const char* name;
    Json set;
    double secs;
    float dx;
    double last;
  };
  // The toolkit's pointer moves in whole points: a press at x 460 moved 622 points is 622 / 622.4
  // of the shown span (115 ms).
  const Case cases[] = {{"the width from 0", {{"decay_ms", 100}}, 0.5, 622, 115.0 * 622 / double(kInW)},
                        {"never below 0", {{"decay_ms", 100}, {"start_ms", 100}}, 0.5, -622, 0.0},
                        {"never above 500", Json::object(), 2.0, 622, 500.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdBench b({{38, "Snare", {{1, 127, 1}}}}, Json{{"pads", {{"38", c.set}}}});
    b.ready(loaded({{38, {{ramp(c.secs, 500)}}}}));
    const ui::Rect handle = b.at("tb_start:38");
    const float marker = b.lines(kAccent, 1.5f).at(0).points[0].x;
    const std::vector<size_t> counts = b.drag_x({std::round(handle.centre().x), 160}, c.dx);
    // The host here applies nothing: the marker stays where the setting is.
    EXPECT_NEAR(b.lines(kAccent, 1.5f).at(0).points[0].x, marker, 0.01);
    const std::vector<Host::Command> sets = b.host.commands_of("tamblo_pad_set");
    ASSERT_GE(sets.size(), 2u);
    const std::string gesture = sets[0].args["gesture"].get<std::string>();
    EXPECT_TRUE(std::regex_match(gesture, std::regex("ui-[0-9]+"))) << gesture;
    for (const auto& s : sets) {
      EXPECT_EQ(s.args["gesture"], gesture);
      EXPECT_EQ(s.args["track"], "plugin");
      EXPECT_EQ(s.args["pad"], 38);
      ASSERT_TRUE(s.args["set"]["start_ms"].is_number_float()) << s.args.dump();
      const double v = s.args["set"]["start_ms"];
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 500.0);
    }
    EXPECT_NEAR(sets.back().args["set"]["start_ms"].get<double>(), c.last, 1e-3);
    // At most one send every two frames (0.033 s) while dragging; the last at the release.
    size_t last_frame = 0;
    for (size_t f = 1; f + 2 < counts.size(); ++f)
      if (counts[f] > counts[f - 1]) {
        EXPECT_LE(counts[f] - counts[f - 1], 1u);
        if (last_frame) EXPECT_GE(f - last_frame, 2u);
        last_frame = f;
      }
  }
}

TEST(TambloEditor, TheHeaderNamesThePadAndLaysOutItsButtonsFromTheRight) {
  EdBench b;
  ASSERT_TRUE(b.drew("Snare"));
  const Shape* note = b.rig.text_shape("D2 \u00b7 38");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->family, ui::Family::Num);
  EXPECT_EQ(note->color, palette::kTextFaint);
  auto width = [&](std::string_view t) { return widgets::text_width(b.rig.rec, t, 11.0f) + 18; };
  auto check = [&](std::vector<std::pair<const char*, const char*>> buttons) {
    float x = kR;
    for (const auto& [id, caption] : buttons) {
      SCOPED_TRACE(id);
      const ui::Rect r = b.at(std::string("tb_btn:") + id);
      EXPECT_NEAR(r.max.x, x, 0.01);
      EXPECT_NEAR(r.width(), width(caption), 0.01);
      EXPECT_NEAR(r.min.y, 46, 0.01);
      EXPECT_NEAR(r.height(), 22, 0.01);
      EXPECT_TRUE(b.drew(caption));
      x = r.min.x - 6;
    }
  };
  // No user samples: no "Kit sample", the others close up.
  EXPECT_FALSE(b.exposed.count("tb_btn:revert"));
  check({{"play", "Play"}, {"replace", "Replace sample\u2026"}, {"addrr", "Add round robin\u2026"}, {"reset", "Reset pad"}});
  b.state(Json{{"samples", {{{"note", 38}, {"file", "/tmp/own-snare.wav"}}}}});
  check({{"play", "Play"},
         {"replace", "Replace sample\u2026"},
         {"addrr", "Add round robin\u2026"},
         {"revert", "Kit sample"},
         {"reset", "Reset pad"}});
}

TEST(TambloEditor, TheGroupShowsTheEffectiveChoke) {
  struct Case {
    std::optional<int> kit;
    Json own;
    const char* text;
  };
  const Case cases[] = {{0, nullptr, "SNARE  \u00b7  CHOKE 100"},
                        {std::nullopt, nullptr, "SNARE"},
                        {3, nullptr, "SNARE  \u00b7  CHOKE 3"},
                        {3, 0, "SNARE"},
                        {std::nullopt, 5, "SNARE  \u00b7  CHOKE 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Json extra = Json::object();
    if (!c.own.is_null()) extra["pads"] = {{"38", {{"choke", c.own}}}};
    EdBench b({{38, "Snare", {{1, 127, 1}}, "snare", c.kit}}, extra);
    const Shape* s = b.rig.text_shape(c.text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->color, kAccent);
    EXPECT_GT(s->points[0].x, b.rig.text_shape("D2 \u00b7 38")->points[0].x);
  }
}

TEST(TambloEditor, TheHeaderButtonsDoWhatTheySay) {
  EdBench b({{38, "Snare", {{1, 127, 1}}}});
  const std::vector<std::string> audio{"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
  auto dialog = [&](std::string key, std::string title) {
    std::vector<std::string> d{key, title, "Audio"};
    d.insert(d.end(), audio.begin(), audio.end());
    return d;
  };
  b.ui->pick_note = 0;
  b.click_id("tb_btn:replace");
  EXPECT_EQ(b.ui->pick_note, 38);
  ASSERT_EQ(b.host.dialogs.size(), 1u);
  EXPECT_EQ(b.host.dialogs[0], dialog("tb_pick_replace", "A sample for Snare"));
  b.ui->pick_note = 0;
  b.click_id("tb_btn:addrr");
  EXPECT_EQ(b.ui->pick_note, 38);
  ASSERT_EQ(b.host.dialogs.size(), 2u);
  EXPECT_EQ(b.host.dialogs[1], dialog("tb_pick_rr", "Another hit for Snare"));

  b.state(Json{{"samples", {{{"note", 38}, {"file", "/tmp/own-snare.wav"}}}}});
  b.ui->sel_hit = std::pair<size_t, size_t>{0, 0};
  b.click_id("tb_btn:revert");
  EXPECT_FALSE(b.ui->sel_hit);
  ASSERT_EQ(b.host.commands_of("tamblo_sample_assign").size(), 1u);
  EXPECT_EQ(b.host.commands_of("tamblo_sample_assign")[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"remove", true}}));

  b.click_id("tb_btn:reset");
  ASSERT_EQ(b.host.commands_of("tamblo_pad_set").size(), 1u);
  EXPECT_EQ(b.host.commands_of("tamblo_pad_set")[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"reset", true}}));

  b.click_id("tb_btn:play");
  const auto plays = b.host.commands_of("tamblo_audition");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 110}}));
  EXPECT_NEAR(b.ui->hit_times[38], b.host.time, 0.05) << "the pad flashes from now";
}

TEST(TambloEditor, SingleHitLayersHaveNoHitModeAndTheirCellsStillPlay) {
  EdBench b({{38, "Snare", {{1, 63, 1}, {64, 127, 1}}}});
  EXPECT_FALSE(b.exposed.count("tb_hitmode:0"));
  EXPECT_FALSE(b.drew("CLICK A HIT TO HEAR IT"));
  EXPECT_FALSE(b.drew("CLICK A HIT TO PICK IT"));
  EXPECT_TRUE(b.drew("VELOCITY LAYERS  \u00b7  2 \u00d7 1 HITS"));
  // The velocity texts of rows 28 high in wide columns; the shown cell (the last layer) dark.
  ASSERT_TRUE(b.rig.text_shape("1\u201363"));
  EXPECT_EQ(b.rig.text_shape("1\u201363")->color, palette::kTextDim);
  EXPECT_EQ(b.rig.text_shape("64\u2013127")->color, palette::kOnAccent);
  b.click_id("tb_cell:38:0:0");
  EXPECT_EQ(b.ui->sel_hit, (std::pair<size_t, size_t>{0, 0}));
  EXPECT_TRUE(b.host.commands_of("tamblo_pad_set").empty());
  const auto plays = b.host.commands_of("tamblo_audition");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 63}, {"hit", 1}}));
}

TEST(TambloEditor, OneHitModeOutlinesThePlayedRowsAndDimsTheOthers) {
  EdBench b({{38, "Snare", {{1, 63, 2}, {64, 127, 3}}}}, Json{{"pads", {{"38", {{"hit", 3}}}}}});
  EXPECT_TRUE(b.drew("CLICK A HIT TO PICK IT"));
  // Layer 0 of two hits plays its second; layer 1 its third; the shown cell is (1, 0).
  EXPECT_EQ(b.outlines(b.at("tb_cell:38:0:1")), std::vector<ui::Color>{kAccent});
  EXPECT_TRUE(b.outlines(b.at("tb_cell:38:0:0")).empty());
  EXPECT_EQ(b.outlines(b.at("tb_cell:38:1:2")), std::vector<ui::Color>{kAccent});
  EXPECT_EQ(b.outlines(b.at("tb_cell:38:1:0")), std::vector<ui::Color>{palette::kTambloShown});
  // Louder layers warmer; cells that do not play at 0.35 of it; the shown cell at 0.75.
  const ui::Color base = palette::kTambloButton;
  EXPECT_EQ(b.fill(b.at("tb_cell:38:0:1")), ui::mix(base, kAccent, (0.18f + 0.5f * 1 / 2) * 0.5f));
  EXPECT_EQ(b.fill(b.at("tb_cell:38:0:0")), ui::mix(base, kAccent, (0.18f + 0.5f * 1 / 2) * 0.5f * 0.35f));
  EXPECT_EQ(b.fill(b.at("tb_cell:38:1:1")), ui::mix(base, kAccent, (0.18f + 0.5f * 2 / 2) * 0.5f * 0.35f));
  EXPECT_EQ(b.fill(b.at("tb_cell:38:1:0")), ui::mix(base, kAccent, 0.75f));
  // A hovered cell.
  b.frame(b.at("tb_cell:38:0:0").centre());
  EXPECT_EQ(b.fill(b.at("tb_cell:38:0:0")),
            ui::mix(palette::kTambloButtonHover, kAccent, (0.18f + 0.5f * 1 / 2) * 0.6f));
  EXPECT_TRUE(b.rig.text_shape("1\u201363")) << "rows of 13 points in a wide column";
  EXPECT_FALSE(b.rig.text_shape("64\u2013127")) << "rows of 8 points";
}

TEST(TambloEditor, ACellClickSelectsAndPlaysTheHit) {
  for (int hit : {0, 3}) {
    SCOPED_TRACE(hit);
    EdBench b({{38, "Snare", {{1, 63, 1}, {64, 127, 3}}}}, Json{{"pads", {{"38", {{"hit", hit}}}}}});
    b.ready(loaded({{38, {{ramp(0.5, 500)}, {ramp(0.5, 500), ramp(0.5, 500), ramp(0.5, 500)}}}}));
    b.click_id("tb_cell:38:1:1");
    EXPECT_EQ(b.ui->sel_hit, (std::pair<size_t, size_t>{1, 1}));
    std::vector<std::string> names;
    for (const auto& c : b.host.command_log) names.push_back(c.name);
    if (hit == 0) {
      EXPECT_EQ(names, std::vector<std::string>{"tamblo_audition"});
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"tamblo_pad_set", "tamblo_audition"}));
      EXPECT_EQ(b.host.command_log[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"set", {{"hit", 2.0}}}}));
    }
    EXPECT_EQ(b.host.command_log.back().args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 127}, {"hit", 2}}));
    EXPECT_NEAR(b.ui->hit_times[38], b.host.time, 0.05);
    b.frame();
    EXPECT_TRUE(b.drew("LAYER 2 OF 2  \u00b7  HIT 2 OF 3")) << "the hit view shows the picked hit";
  }
}

TEST(TambloEditor, TheHitModeSwitchSetsTheHit) {
  {
    EdBench b({{38, "Snare", {{1, 63, 1}, {64, 127, 3}}}});
    EXPECT_TRUE(b.drew("CLICK A HIT TO HEAR IT"));
    same({b.at("tb_hitmode:0").min, b.at("tb_hitmode:1").max}, kR - 178, 265.88f, kR - 8, 283.88f);
    b.ui->sel_hit = std::pair<size_t, size_t>{1, 1};
    b.click_id("tb_hitmode:1");
    ASSERT_EQ(b.host.command_log.size(), 2u);
    EXPECT_EQ(b.host.command_log[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"set", {{"hit", 2.0}}}}));
    EXPECT_EQ(b.host.command_log[1].name, "tamblo_audition");
    EXPECT_EQ(b.host.command_log[1].args, (Json{{"track", "plugin"}, {"pad", 38}, {"velocity", 110}}));
  }
  {
    EdBench b({{38, "Snare", {{1, 63, 1}, {64, 127, 3}}}}, Json{{"pads", {{"38", {{"hit", 2}}}}}});
    b.click_id("tb_hitmode:0");
    ASSERT_EQ(b.host.command_log.size(), 1u);
    EXPECT_EQ(b.host.command_log[0].args, (Json{{"track", "plugin"}, {"pad", 38}, {"set", {{"hit", 0.0}}}}));
  }
}

TEST(TambloEditor, APadWithoutLayersAndAMissingPad) {
  EdBench b({{38, "Snare", {}}, {36, "Kick", {{1, 127, 1}}}});
  ASSERT_TRUE(b.drew("Snare"));
  EXPECT_TRUE(b.drew("Loading samples\u2026"));
  EXPECT_TRUE(b.drew("VELOCITY LAYERS  \u00b7  0 \u00d7 0 HITS"));
  EXPECT_FALSE(b.exposed.count("tb_hitmode:0"));
  EXPECT_FALSE(b.exposed.count("tb_cell:38:0:0"));
  EXPECT_FALSE(b.exposed.count("tb_start:38"));
  EXPECT_TRUE(b.drew("127"));
  EXPECT_TRUE(b.drew("96"));

  // No pad on the note: nothing at all.
  const std::vector<tk::PadDef>& pads = b.ui->derived.manifest->pads;
  b.frame(std::nullopt, false, [&](const ui::Ui& u) {
    tb::tb_editor(b.host, u, *b.ui, {{kL, 44}, {kR, 732}}, "plugin", pads, 50, nullptr);
  });
  EXPECT_TRUE(b.rig.rec.shapes().empty());
  EXPECT_TRUE(b.exposed.empty());
}

// A note without a loaded pad is 0xFFFF in the loaded kit's note map; an index past its pads
// is no pad either. Both show the fallback, and without a load request it reads "No sample".
TEST(TambloEditor, ANoteWithoutALoadedPadShowsTheFallback) {
  EdBench b;
  auto kick_only = [] { return loaded({{36, {{ramp(0.5, 500)}}}}); };
  b.ready(kick_only());
  EXPECT_TRUE(b.drew("Loading samples\u2026"));
  EXPECT_FALSE(b.exposed.count("tb_start:38"));
  EXPECT_TRUE(b.envelope().empty());
  auto past = std::make_shared<tk::Kit>(*kick_only());
  past->note_map[38] = 7;
  b.ready(past);
  EXPECT_TRUE(b.drew("Loading samples\u2026"));
  EXPECT_TRUE(b.envelope().empty());
  // Outside the loaded pad's layers (the definition has two, the loaded pad one).
  b.ready(loaded({{38, {{ramp(0.5, 500)}}}}));
  EXPECT_TRUE(b.drew("Loading samples\u2026")) << "the shown cell is layer 2";
  b.ui->sel_hit = std::pair<size_t, size_t>{0, 0};
  b.frame();
  EXPECT_FALSE(b.drew("Loading samples\u2026"));
  EXPECT_EQ(b.envelope().size(), 1u);
  // Without a load request.
  tb::TambloUi& s = *b.ui;
  s.derived.key = 0;
  b.frame(std::nullopt, false, [&](const ui::Ui& u) {
    tb::tb_editor(b.host, u, s, {{kL, 44}, {kR, 732}}, "plugin", s.derived.manifest->pads, 36, nullptr);
  });
  EXPECT_TRUE(b.drew("No sample"));
}

TEST(TambloEditor, ASelectionOutsideThePadFallsBackToTheLastLayer) {
  EdBench b({{38, "Snare", {{1, 63, 1}, {64, 127, 3}}}});
  b.ui->sel_hit = std::pair<size_t, size_t>{0, 4};
  b.ready(loaded({{38, {{ramp(0.5, 500)}, {ramp(0.5, 500), ramp(0.5, 500), ramp(0.5, 500)}}}}));
  EXPECT_TRUE(b.drew("LAYER 2 OF 2  \u00b7  HIT 1 OF 3"));
  EXPECT_TRUE(b.drew("Snare-2-1.wav  \u00b7  sounds 500 ms"));
  EXPECT_EQ(b.ui->sel_hit, (std::pair<size_t, size_t>{0, 4})) << "kept until a new pick";
}

}  // namespace
