// The drum pad editor's settings card and pad EQ graph, drawn headless for the pad editor at
// (449.6, 44)..(1092, 732) of a 1100 × 740 panel: the card from y 342.88 (rows at 350.88, 474.59
// and 598.29, row height 119.71, knobs 40, unit 65.6) and its EQ graph at (459.6, 614.29)..
// (637.6, 722). The grid and its groups, the play mode, the switches, the choke and character
// choices, the compressor meter, the raw veil, the EQ curve from the engine's own sections and
// the handles' drags and double clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "panels/tamblo/settings.h"
#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using ui::Shape;
namespace r = dsp::tamblo::pad_row;

constexpr ui::Rect kCard{{449.6f, 342.88f}, {1092, 732}};
constexpr ui::Rect kGraph{{459.6f, 614.29f}, {637.6f, 722}};
constexpr ui::Color kFlat = palette::kTambloButtonHover;

bool near(ui::Vec2 a, ui::Vec2 b) { return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f; }

void same(ui::Rect r, float x0, float y0, float x1, float y1, float eps = 0.01f) {
  EXPECT_NEAR(r.min.x, x0, eps);
  EXPECT_NEAR(r.min.y, y0, eps);
  EXPECT_NEAR(r.max.x, x1, eps);
  EXPECT_NEAR(r.max.y, y1, eps);
}

// A kit of four pads (the kick's kit choke given by `kit_choke`) with the card of one pad drawn
// over `card`; the pad's values are the state's, set through `set`.
struct CardBench : Bench {
  fs::path dir;
  uint8_t note = 36;
  ui::Rect card = kCard;
  bool raw = false;
  Json pads = Json::object();

  explicit CardBench(Json kit_choke = nullptr) {
    Json kit = kit_json("demo", "Demo", four_pads());
    if (!kit_choke.is_null()) kit["pads"][0]["choke"] = kit_choke;
    dir = lib.add("demo", kit);
    set(Json::object());
  }
  // The user's settings of the pad (replacing the earlier ones).
  void set(const Json& values) {
    pads = Json{{std::to_string(note), values}};
    play(dir, Json{{"pads", pads}});
    draw();
  }
  void body(const ui::Ui& u) {
    tb::tb_derive(*ui, model, 48000, host.time);
    const tb::Derived& d = ui->derived;
    tb::tb_settings(host, u, *ui, card, "plugin", note, tb::pad_effective(d, note), tb::pad_base(d, note), raw);
  }
  void draw(std::optional<ui::Vec2> at = std::nullopt, bool down = false, bool shift = false) {
    frame(at, down, [&](const ui::Ui& u) { body(u); }, shift);
  }
  void rest_card() {
    for (int i = 0; i < 24; ++i) draw();
  }
  void click(ui::Vec2 at) {
    rest_card();
    draw(at, false);
    draw(at, true);
    draw(at, false);
  }
  void click_id(const std::string& name) {
    draw();
    ASSERT_TRUE(exposed.count(name)) << name;
    click(exposed.at(name).centre());
  }
  void double_click(ui::Vec2 at) {
    rest_card();
    for (int i = 0; i < 2; ++i) {
      draw(at, false);
      draw(at, true);
    }
    draw(at, false);
  }
  // A drag by (dx, dy) in four steps, as a user makes it.
  void drag(ui::Vec2 from, float dx, float dy, bool shift = false) {
    rest_card();
    draw(from, false, shift);
    draw(from, true, shift);
    for (int i = 1; i <= 4; ++i) draw(ui::Vec2{from.x + dx * float(i) / 4, from.y + dy * float(i) / 4}, true, shift);
    draw(ui::Vec2{from.x + dx, from.y + dy}, false, shift);
    draw(ui::Vec2{from.x + dx, from.y + dy}, false, shift);
  }
  std::vector<Host::Command> sets() const { return host.commands_of("tamblo_pad_set"); }
  ui::Rect at(const std::string& name) const { return exposed.at(name); }
  // The EQ curve: the 1.6-point polyline.
  std::optional<Shape> curve() const {
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Polyline && s.width == 1.6f) return s;
    return std::nullopt;
  }
  // The fills of the four EQ handles (discs inside the graph).
  std::vector<Shape> handles() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::CircleFilled && (s.radius == 4.5f || s.radius == 5.5f) &&
          kGraph.inset(-1).contains(s.points[0]))
        out.push_back(s);
    return out;
  }
};

TEST(TambloSettingsCard, GridAndGroups) {
  const tb::SettingsLayout g = tb::settings_layout(kCard);
  EXPECT_NEAR(g.y1, 350.88f, 0.01f);
  EXPECT_NEAR(g.y2, 474.59f, 0.01f);
  EXPECT_NEAR(g.y3, 598.29f, 0.01f);
  EXPECT_NEAR(g.hr, 119.71f, 0.01f);
  EXPECT_EQ(g.k, 40.0f);
  EXPECT_NEAR(g.u, 65.6f, 0.01f);
  EXPECT_NEAR(g.plays_x, 803.6f, 0.01f);
  EXPECT_NEAR(g.wp, 136.2f, 0.01f);
  EXPECT_NEAR(g.we, 180.0f, 0.01f);
  same(g.eq, 459.6f, 614.29f, 637.6f, 722);

  CardBench b;
  // Row 1: PITCH 2u, AMP 3u, FILTER 3u and SEND u, 12 apart; slots of min(width / n, 80).
  struct Knob {
    size_t row;
    float x;
  };
  const float il = 457.6f, u = 65.6f;
  const Knob row1[] = {{r::tune_st, il + u * 0.5f},           {r::cents, il + u * 1.5f},
                       {r::level_db, il + 2 * u + 12 + u / 2}, {r::vel_sens, il + 4 * u + 12 + u / 2},
                       {r::highpass_hz, il + 5 * u + 24 + u / 2}, {r::resonance, il + 7 * u + 24 + u / 2},
                       {r::room, il + 8 * u + 36 + u / 2}};
  for (const Knob& k : row1) {
    const ui::Rect box = b.at(fmt::format("tb_knob:36:{}", k.row));
    EXPECT_NEAR(box.centre().x, k.x, 0.01f) << k.row;
    EXPECT_NEAR(box.width(), 40.0f, 0.01f);
    EXPECT_NEAR(box.centre().y, 350.88f + 14 + (119.71f - 84) * 0.4f + 22, 0.01f);
  }
  for (const char* caption : {"PITCH", "AMP", "FILTER", "SEND", "ENVELOPE", "PLAYS", "EQ", "COMPRESSOR", "TRANSIENT",
                              "SATURATION", "CHOKE GROUP", "CHARACTER", "GR", "LOW CUT", "HIGH CUT", "THRESH", "PUNCH"})
    EXPECT_TRUE(b.drew(caption)) << caption;

  // Row 2: the play mode from 803.6, 136.2 wide; three switches 41.4 wide from 947.8, 6 apart;
  // the choke drop-down.
  same({b.at("tb_mode:0").min, b.at("tb_mode:1").max}, 803.6f, 490.59f, 939.8f, 512.59f);
  for (size_t i = 0; i < 3; ++i) {
    const size_t row = std::array{r::reverse, r::mute, r::solo}[i];
    const ui::Rect t = b.at(fmt::format("tb_tog:36:{}", row));
    EXPECT_NEAR(t.min.x, 947.8f + 47.4f * float(i), 0.01f) << row;
    EXPECT_NEAR(t.width(), 41.4f, 0.01f);
    EXPECT_NEAR(t.min.y, 490.59f, 0.01f);
    EXPECT_NEAR(t.height(), 22.0f, 0.01f);
  }
  same(b.at("tb_choke"), 889.6f, 522.59f, 994.28f, 542.59f);

  // Row 3: the compressor's five knobs on units of 38.3 from 653.6, the meter after them; a knob
  // of 36 would leave its caption no room, so each is 6 points narrower than its unit.
  const float v = 38.3f;
  for (size_t i = 0; i < 5; ++i) {
    const ui::Rect box = b.at(fmt::format("tb_knob:36:{}", r::comp_threshold_db + i));
    EXPECT_NEAR(box.centre().x, 653.6f + v * (float(i) + 0.5f), 0.01f);
    EXPECT_NEAR(box.width(), v - 6, 0.01f);
  }
  const float knob_top = 598.29f + 14 + (119.71f - 84) * 0.4f;
  same(g.meter, 653.6f + 5 * v + 4, knob_top - 2, 653.6f + 5 * v + 12, knob_top + 44, 0.02f);
  const float tx = 653.6f + 5 * v + 30, sx = tx + 2 * v + 14;
  EXPECT_NEAR(b.at("tb_knob:36:35").centre().x, tx + v / 2, 0.01f);
  EXPECT_NEAR(b.at("tb_knob:36:13").centre().x, sx + v / 2, 0.01f);
  same(b.at("tb_sat"), sx + v + 4, knob_top + 20 - 10, 1082, knob_top + 20 + 10, 0.02f);
}

TEST(TambloSettingsCard, EnvelopeAndPlayMode) {
  CardBench b;
  // One-shot: four knobs of 80 (5u / 4 above 80) centred over the five units.
  EXPECT_FALSE(b.exposed.count("tb_knob:36:8"));
  const float il = 457.6f, w = 5 * 65.6f, start = il + (w - 4 * 80) / 2;
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(b.at(fmt::format("tb_knob:36:{}", r::start_ms + i)).centre().x, start + 80 * (float(i) + 0.5f), 0.01f);
  EXPECT_FALSE(b.drew("RELEASE") && b.rig.text_shape("RELEASE")->points[0].y < 598) << "the envelope has no release";

  b.click_id("tb_mode:1");
  auto s = b.sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args, (Json{{"track", "plugin"}, {"pad", 36}, {"set", {{"gated", 1.0}}}})) << "no gesture";
  b.host.command_log.clear();
  b.click_id("tb_mode:0");
  EXPECT_TRUE(b.sets().empty()) << "the selected segment sends nothing";

  b.set(Json{{"gated", 1}});
  ASSERT_TRUE(b.exposed.count("tb_knob:36:8"));
  for (size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(b.at(fmt::format("tb_knob:36:{}", r::start_ms + i)).centre().x, il + 65.6f * (float(i) + 0.5f), 0.01f);
  b.host.command_log.clear();
  b.click_id("tb_mode:0");
  s = b.sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args["set"], (Json{{"gated", 0.0}}));
}

TEST(TambloSettingsCard, Switches) {
  CardBench b;
  b.set(Json{{"mute", 1}});
  for (const auto& [row, want] : {std::pair{r::reverse, 1.0}, std::pair{r::mute, 0.0}, std::pair{r::solo, 1.0}}) {
    b.host.command_log.clear();
    b.click_id(fmt::format("tb_tog:36:{}", row));
    const auto s = b.sets();
    ASSERT_EQ(s.size(), 1u) << row;
    EXPECT_EQ(s[0].args["set"], (Json{{std::string(dsp::tamblo::pad_row_spec(row).name), want}}));
    EXPECT_FALSE(s[0].args.contains("gesture"));
  }
}

TEST(TambloSettingsCard, ChokeChoices) {
  EXPECT_EQ(tb::choke_item(-1), 0u);
  EXPECT_EQ(tb::choke_item(0), 1u);
  EXPECT_EQ(tb::choke_item(3), 4u);
  EXPECT_EQ(tb::choke_item(12), 13u);
  EXPECT_EQ(tb::choke_item(16), 17u);
  EXPECT_EQ(tb::choke_item(40), 17u);
  EXPECT_EQ(tb::choke_item(-7), 0u);
  EXPECT_EQ(tb::choke_item(std::nan("")), 0u);
  const auto items = tb::choke_items("Kit (2)");
  EXPECT_EQ(items[0], "Kit (2)");
  EXPECT_EQ(items[1], "None");
  EXPECT_EQ(items[4], "Group 3");
  EXPECT_EQ(items[13], "Group 12");
  EXPECT_EQ(items[17], "Group 16");
  EXPECT_EQ(tb::choke_kit_item(std::nullopt), "Kit (none)");
  EXPECT_EQ(tb::choke_kit_item(0), "Kit (100)");
  EXPECT_EQ(tb::choke_kit_item(5), "Kit (5)");

  struct Case {
    Json kit;
    Json choke;  // the user's setting, or none
    const char* shown;
  };
  for (const Case& c : {Case{nullptr, nullptr, "Kit (none)"}, Case{0, nullptr, "Kit (100)"}, Case{2, nullptr, "Kit (2)"},
                        Case{2, 0, "None"}, Case{2, 3, "Group 3"}, Case{2, 12, "Group 12"}}) {
    SCOPED_TRACE(c.shown);
    CardBench b(c.kit);
    if (!c.choke.is_null()) b.set(Json{{"choke", c.choke}});
    EXPECT_TRUE(b.drew(c.shown));
  }

  // Picking an item sends its setting: the kit item -1, group 12 12.
  CardBench b(2);
  b.click_id("tb_choke");
  b.draw();
  ASSERT_TRUE(b.exposed.count("menu:Group 16")) << "sixteen groups offered";
  b.click(b.at("menu:Group 12").centre());
  auto s = b.sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args, (Json{{"track", "plugin"}, {"pad", 36}, {"set", {{"choke", 12.0}}}}));
  b.set(Json{{"choke", 12}});
  b.host.command_log.clear();
  b.click_id("tb_choke");
  b.draw();
  b.click(b.at("menu:Kit (2)").centre());
  s = b.sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args["set"], (Json{{"choke", -1.0}}));
}

TEST(TambloSettingsCard, CharacterAndCompressor) {
  EXPECT_EQ(tb::kSatItems.size(), 4u);
  EXPECT_EQ(tb::sat_item(0), 0u);
  EXPECT_EQ(tb::sat_item(2), 2u);
  EXPECT_EQ(tb::sat_item(3), 3u);
  EXPECT_EQ(tb::sat_item(3.4), 3u);
  EXPECT_EQ(tb::sat_item(9), 3u);
  EXPECT_EQ(tb::sat_item(-1), 0u);
  CardBench b;
  EXPECT_TRUE(b.drew("Soft"));
  EXPECT_TRUE(b.drew("OFF AT RATIO 1"));
  const Shape* off = b.rig.text_shape("OFF AT RATIO 1");
  EXPECT_EQ(off->color, palette::kDisabledText);
  b.set(Json{{"sat_type", 3.4}, {"comp_ratio", 1.01}});
  EXPECT_TRUE(b.drew("Hard"));
  EXPECT_FALSE(b.drew("OFF AT RATIO 1"));
  b.set(Json{{"sat_type", 3}, {"comp_ratio", 1.001}});
  EXPECT_TRUE(b.drew("Hard"));
  EXPECT_TRUE(b.drew("OFF AT RATIO 1"));

  b.click_id("tb_sat");
  b.draw();
  EXPECT_TRUE(b.exposed.count("menu:Hard"));
  EXPECT_FALSE(b.exposed.count("menu:")) << "four items";
  b.click(b.at("menu:Tape").centre());
  const auto s = b.sets();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].args, (Json{{"track", "plugin"}, {"pad", 36}, {"set", {{"sat_type", 1.0}}}}));

  // The meter shows the pad's reduction over 12 dB.
  const tb::SettingsLayout g = tb::settings_layout(kCard);
  b.ui->pad_gr.assign(128, 0.0f);
  b.ui->pad_gr[36] = 6.0f;
  b.draw();
  bool half = false;
  for (const Shape& sh : b.fills(palette::kReduction))
    half |= std::fabs((sh.points[1].y - sh.points[0].y) - (g.meter.height() - 2) / 2) < 0.01f &&
            sh.points[0].x == g.meter.min.x + 1;
  EXPECT_TRUE(half) << "6 dB of 12 fills half the meter";
  b.ui->pad_gr.clear();
  b.draw();
  EXPECT_TRUE(b.fills(palette::kReduction).empty()) << "no reading without the list";
}

TEST(TambloSettingsCard, NarrowEditorKeepsItsLimits) {
  CardBench b;
  b.card = {{449.6f, 342.88f}, {700, 500}};
  b.draw();
  const tb::SettingsLayout g = tb::settings_layout(b.card);
  EXPECT_EQ(g.hr, 78.0f);
  EXPECT_EQ(g.k, 26.0f);
  EXPECT_EQ(g.v, 1.0f);
  const tb::SettingsLayout n = tb::settings_layout({{0, 0}, {200, 120}});
  EXPECT_EQ(n.hr, 78.0f);
  EXPECT_EQ(n.k, 26.0f);
  EXPECT_EQ(n.k2, 24.0f);
  EXPECT_EQ(n.v, 1.0f);
  EXPECT_EQ(n.we, 180.0f);
  // Units of 1 point: the knobs keep their 20-point floor.
  EXPECT_NEAR(b.at("tb_knob:36:0").width(), 20.0f, 0.01f);
  EXPECT_NEAR(b.at("tb_knob:36:30").width(), 20.0f, 0.01f);
}

TEST(TambloSettingsCard, RawVeilsRowThree) {
  CardBench b;
  b.set(Json{{"eq_low_db", 6}});
  auto upper = [&] {
    std::vector<Shape> out;
    for (const Shape& s : b.rig.rec.shapes())
      if (!s.points.empty() && s.points[0].y < 594 && (s.points.size() < 2 || s.points[1].y < 594)) out.push_back(s);
    return out;
  };
  auto accent_below = [&] {
    size_t n = 0;
    for (const Shape& s : b.rig.rec.shapes())
      n += !s.points.empty() && s.points[0].y > 598 && s.color == palette::kTambloAccent;
    return n;
  };
  const std::vector<Shape> mixed = upper();
  EXPECT_GT(accent_below(), 0u);
  EXPECT_TRUE(b.fills(palette::kTambloRawVeil).empty());
  b.raw = true;
  b.draw();
  const std::vector<Shape> raw = upper();
  ASSERT_EQ(raw.size(), mixed.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(raw[i].kind, mixed[i].kind) << i;
    EXPECT_EQ(raw[i].color, mixed[i].color) << i;
    EXPECT_EQ(raw[i].points, mixed[i].points) << i;
  }
  EXPECT_EQ(accent_below(), 0u) << "row 3 greyed";
  const std::vector<Shape> veil = b.fills(ui::Color{11, 13, 15, 183});
  ASSERT_EQ(veil.size(), 1u);
  EXPECT_NEAR(veil[0].points[0].x, 455.6f, 0.01f);
  EXPECT_NEAR(veil[0].points[0].y, 596.29f, 0.01f);
  EXPECT_NEAR(veil[0].points[1].x, 1086.0f, 0.01f);
  EXPECT_NEAR(veil[0].points[1].y, 728.0f, 0.01f);
  EXPECT_EQ(veil[0].radius, 3.0f);
  const Shape* badge = b.rig.text_shape(tb::kRawBadge);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->color, palette::kText);
  // The veil is drawn over the row: nothing of row 3 after it but the badge.
  const auto& shapes = b.rig.rec.shapes();
  const auto it = std::find_if(shapes.begin(), shapes.end(), [](const Shape& s) { return s.color == palette::kTambloRawVeil; });
  EXPECT_EQ(std::distance(it, shapes.end()), 4) << "veil, badge fill, badge border, badge text";
  const auto handles = b.handles();
  ASSERT_EQ(handles.size(), 4u);
  EXPECT_EQ(handles[0].color, palette::kTextFaint) << "the active handle in grey";
  EXPECT_EQ(handles[1].color, kFlat);

  // The controls under the veil still send.
  b.drag(b.at("tb_knob:36:31").centre(), 0, -40);
  const auto s = b.sets();
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(s.back().args["set"].contains("comp_ratio"));
  b.host.command_log.clear();
  b.drag(b.at("tb_eqh:36:2").centre(), 0, -20);
  EXPECT_FALSE(b.sets().empty());
}

TEST(TambloEqGraph, Geometry) {
  const tb::EqScale sc(kGraph);
  EXPECT_NEAR(sc.x(1000), 559.99f, 0.01f);
  EXPECT_NEAR(sc.x(100), 505.20f, 0.01f);
  EXPECT_NEAR(sc.x(16), 461.6f, 0.01f);
  EXPECT_NEAR(sc.x(24000), 635.6f, 0.01f);
  EXPECT_NEAR(sc.x(0), sc.x(1), 1e-4f) << "frequencies below 1 Hz sit at 1 Hz";
  EXPECT_NEAR(sc.f(559.99f), 1000.0, 0.5);
  EXPECT_NEAR(sc.y(18), 620.29f, 0.01f);
  EXPECT_NEAR(sc.y(0), 668.15f, 0.01f);
  EXPECT_NEAR(sc.y(-6), 684.10f, 0.01f);
  EXPECT_EQ(tb::eq_intervals(178), 89u);
  EXPECT_EQ(tb::eq_intervals(298), 149u);
  EXPECT_EQ(tb::eq_intervals(20), 16u);
  EXPECT_EQ(tb::eq_intervals(-5), 16u);

  CardBench b;
  const auto curve = b.curve();
  ASSERT_TRUE(curve);
  ASSERT_EQ(curve->points.size(), 90u);
  EXPECT_NEAR(curve->points.front().x, 461.6f, 0.01f);
  EXPECT_NEAR(curve->points.back().x, 635.6f, 0.01f);
  EXPECT_EQ(curve->color, palette::kTambloAccent);
  // The background, the 0 dB line, the two outlines.
  bool well = false, zero = false, inner = false, outer = false;
  for (const Shape& s : b.rig.rec.shapes()) {
    well |= s.kind == Shape::Kind::RectFilled && s.color == palette::kTambloWell && near(s.points[0], kGraph.min) &&
            s.radius == 4.0f;
    zero |= s.kind == Shape::Kind::Line && s.color == palette::kUnity && std::fabs(s.points[0].y - 668.145f) < 0.01f &&
            s.points[0].x == kGraph.min.x && s.points[1].x == kGraph.max.x;
    inner |= s.kind == Shape::Kind::Rect && s.color == palette::kOutline && near(s.points[0], kGraph.min) && s.radius == 4.0f;
    outer |= s.kind == Shape::Kind::Rect && s.color == palette::kEdge && near(s.points[0], kGraph.inset(-1).min) &&
             s.radius == 5.0f;
  }
  EXPECT_TRUE(well);
  EXPECT_TRUE(zero);
  EXPECT_TRUE(inner);
  EXPECT_TRUE(outer);
  EXPECT_TRUE(b.drew("1k")) << "the frequency grid";
}

TEST(TambloEqGraph, Curve) {
  dsp::tamblo::PadValues v;
  EXPECT_EQ(tb::eq_sections(v).n, 0u) << "all gains at 0 design no section";
  v[r::eq_low_db] = 0.004;
  EXPECT_EQ(tb::eq_sections(v).n, 0u);

  dsp::tamblo::PadValues bell;
  bell[r::eq_mid1_hz] = 400;
  bell[r::eq_mid1_db] = 6;
  bell[r::eq_mid1_q] = 1;
  const tb::EqSections bs = tb::eq_sections(bell);
  ASSERT_EQ(bs.n, 1u);
  auto power_db = [](const dsp::Biquad& q, double hz) {
    const double w = 2 * M_PI * hz / 48000;
    const double re = q.b0 + q.b1 * std::cos(w) + q.b2 * std::cos(2 * w), im = q.b1 * std::sin(w) + q.b2 * std::sin(2 * w);
    const double dre = 1 + q.a1 * std::cos(w) + q.a2 * std::cos(2 * w), dim = q.a1 * std::sin(w) + q.a2 * std::sin(2 * w);
    return 10 * std::log10((re * re + im * im) / (dre * dre + dim * dim));
  };
  EXPECT_NEAR(power_db(bs.s[0], 400), 6.0, 0.005);
  EXPECT_NEAR(tb::eq_response_db(bs, 400), 6.0, 0.005);

  dsp::tamblo::PadValues shelf;
  shelf[r::eq_low_hz] = 100;
  shelf[r::eq_low_db] = -12;
  const tb::EqSections ss = tb::eq_sections(shelf);
  ASSERT_EQ(ss.n, 1u);
  EXPECT_NEAR(power_db(ss.s[0], 20), -11.96, 0.005);
  EXPECT_NEAR(power_db(ss.s[0], 100), -6.00, 0.005);
  EXPECT_NEAR(tb::eq_response_db(ss, 20), -11.96, 0.005);

  // Flat: the curve on the 0 dB line, the handles on it in the flat fill.
  CardBench b;
  auto c = b.curve();
  ASSERT_TRUE(c);
  for (const ui::Vec2 p : c->points) EXPECT_NEAR(p.y, 668.145f, 0.01f);
  auto h = b.handles();
  ASSERT_EQ(h.size(), 4u);
  for (const Shape& s : h) {
    EXPECT_EQ(s.color, kFlat);
    EXPECT_NEAR(s.points[0].y, 668.145f, 0.01f);
    EXPECT_EQ(s.radius, 4.5f);
  }

  // Beyond +18 dB the curve stays at the top inset; the handle of an 18 dB band sits there too.
  b.set(Json{{"eq_low_hz", 200}, {"eq_low_db", 18}, {"eq_mid1_hz", 100}, {"eq_mid1_db", 18}});
  c = b.curve();
  ASSERT_TRUE(c);
  float top = 1e9f;
  for (const ui::Vec2 p : c->points) top = std::min(top, p.y);
  EXPECT_NEAR(top, 620.29f, 0.01f);
  EXPECT_NEAR(c->points.front().y, 620.29f, 0.01f) << "36 dB asked for at 16 Hz";
  h = b.handles();
  EXPECT_NEAR(h[0].points[0].y, 620.29f, 0.01f);
  EXPECT_EQ(h[0].color, palette::kTambloAccent);
  EXPECT_EQ(h[2].color, kFlat);
  // The fill under it: from 63/255 of the colour at the curve to 5/255 at the 0 dB line.
  bool fill = false;
  for (const Shape& s : b.rig.rec.shapes())
    if (s.kind == Shape::Kind::Mesh && s.colors.size() == 180) {
      fill = true;
      EXPECT_EQ(s.colors.front(), tb::at_k(palette::kTambloAccent, 63));
      EXPECT_EQ(s.colors.back(), tb::at_k(palette::kTambloAccent, 5));
    }
  EXPECT_TRUE(fill);

  b.raw = true;
  b.draw();
  EXPECT_EQ(b.curve()->color, palette::kTextFaint);
  for (const Shape& s : b.rig.rec.shapes())
    if (s.kind == Shape::Kind::Mesh && s.colors.size() == 180) {
      EXPECT_EQ(s.colors.front(), tb::at_k(palette::kTextFaint, 63));
    }
}

TEST(TambloEqGraph, HandlesDragAndReset) {
  EXPECT_NEAR(tb::eq_pack(3150.6, -3.24), 3151046.76, 1e-6);
  const auto [f, g] = tb::eq_unpack(3151046.76);
  EXPECT_EQ(f, 3151.0);
  EXPECT_NEAR(g, -3.24, 1e-6);
  EXPECT_NEAR(tb::eq_unpack(tb::eq_pack(40, -18)).second, -18.0, 1e-9);
  EXPECT_NEAR(tb::eq_unpack(tb::eq_pack(16000, 18)).second, 18.0, 1e-9);

  CardBench b;
  b.set(Json{{"eq_mid2_hz", 3150.6}, {"eq_mid2_db", -3.24}});
  const tb::EqScale sc(kGraph);
  const ui::Rect h = b.at("tb_eqh:36:2");
  EXPECT_NEAR(h.centre().x, sc.x(3151), 0.001f);
  EXPECT_NEAR(h.centre().y, sc.y(-3.24), 0.01f);
  EXPECT_NEAR(h.width(), 16.0f, 1e-4f);

  // The first value a drag sends carries 3151 Hz and the gain to a tenth. The pointer moves by
  // whole points, so the drag goes past the threshold and comes back to one point above the
  // press, under Shift: 18 / 47.855 / 4 dB up from -3.24.
  EXPECT_EQ(tb::eq_unpack(tb::eq_drag(sc, 2, tb::eq_pack(3150.6, -3.24), 0, -0.1f, false)).first, 3151.0);
  EXPECT_NEAR(tb::eq_unpack(tb::eq_drag(sc, 2, tb::eq_pack(3150.6, -3.24), 0, -0.1f, false)).second, -3.2024, 1e-4);
  b.rest_card();
  const ui::Vec2 at = h.centre();
  b.draw(at, false, true);
  b.draw(at, true, true);
  b.draw(ui::Vec2{at.x, at.y - 4}, true, true);
  b.draw(ui::Vec2{at.x, at.y - 8}, true, true);
  b.draw(ui::Vec2{at.x, at.y - 1}, true, true);
  b.draw(ui::Vec2{at.x, at.y - 1}, true, true);
  b.draw(ui::Vec2{at.x, at.y - 1}, false, true);
  b.draw(ui::Vec2{at.x, at.y - 1}, false, true);
  auto s = b.sets();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0].args["set"], (Json{{"eq_mid2_hz", 3151.0}, {"eq_mid2_db", -3.1}})) << "-3.146 to a tenth";
  EXPECT_EQ(s.back().args["set"], s[0].args["set"]);
  const std::string gesture = s[0].args["gesture"];
  EXPECT_EQ(gesture.rfind("ui-", 0), 0u);
  for (const auto& c : s) EXPECT_EQ(c.args["gesture"], gesture);
  // Sideways, the gain keeps its own value: -3.24 sent as -3.2.
  b.host.command_log.clear();
  b.set(Json{{"eq_mid2_hz", 3150.6}, {"eq_mid2_db", -3.24}});
  b.drag(at, 12, 0);
  s = b.sets();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].args["set"]["eq_mid2_db"], -3.2);
  EXPECT_EQ(s.back().args["set"]["eq_mid2_hz"], std::round(sc.f(sc.x(3151) + 12)));

  // A low shelf dragged far left stops at 30 Hz, far right at 500 Hz; the handle follows.
  for (const auto& [dx, want] : {std::pair{-400.0f, 30.0}, std::pair{400.0f, 500.0}}) {
    b.host.command_log.clear();
    b.set(Json::object());
    const ui::Vec2 from = b.at("tb_eqh:36:0").centre();
    b.rest_card();
    b.draw(from);
    b.draw(from, true);
    for (int i = 1; i <= 4; ++i) b.draw(ui::Vec2{from.x + dx * float(i) / 4, from.y}, true);
    const auto hs = b.handles();
    ASSERT_EQ(hs.size(), 4u);
    EXPECT_NEAR(hs[0].points[0].x, sc.x(want), 0.01f) << "the handle at the clamped value";
    EXPECT_EQ(hs[0].radius, 5.5f);
    b.draw(ui::Vec2{from.x + dx, from.y}, false);
    b.draw(ui::Vec2{from.x + dx, from.y}, false);
    s = b.sets();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back().args["set"], (Json{{"eq_low_hz", want}, {"eq_low_db", 0.0}}));
  }

  // Shift moves the handle four times slower than the pointer. (The low shelf shows its dragged
  // value for half a second, as the test host applies nothing: past that it is back at 100 Hz.)
  b.set(Json::object());
  b.rest_card();
  b.rest_card();
  const ui::Vec2 bell = b.at("tb_eqh:36:1").centre();
  b.host.command_log.clear();
  b.drag(bell, 40, -20, false);
  s = b.sets();
  ASSERT_FALSE(s.empty());
  const double f1 = s.back().args["set"]["eq_mid1_hz"], g1 = s.back().args["set"]["eq_mid1_db"];
  EXPECT_NEAR(sc.x(f1) - sc.x(400), 40.0f, 0.1f);
  EXPECT_NEAR(g1, std::round(20 / sc.half * 18 * 10) / 10, 1e-6);
  b.host.command_log.clear();
  b.rest_card();  // past the first drag's half second
  b.drag(bell, 40, -20, true);
  s = b.sets();
  ASSERT_FALSE(s.empty());
  const double f2 = s.back().args["set"]["eq_mid1_hz"], g2 = s.back().args["set"]["eq_mid1_db"];
  EXPECT_NEAR(sc.x(f2) - sc.x(400), 10.0f, 0.1f);
  EXPECT_NEAR(g2, std::round(5 / sc.half * 18 * 10) / 10, 1e-6);
  EXPECT_NEAR(tb::eq_drag(sc, 1, tb::eq_pack(400, 0), 40, -20, true),
              tb::eq_pack(std::round(sc.f(sc.x(400) + 10)), 5 / sc.half * 18), 1e-6);

  // A double click sends the two base values without a gesture, also when they are the user's.
  for (const Json& user : {Json::object(), Json{{"eq_mid1_hz", 1000}, {"eq_mid1_db", 4.5}}}) {
    b.set(user);
    b.host.command_log.clear();
    b.double_click(b.at("tb_eqh:36:1").centre());
    s = b.sets();
    ASSERT_EQ(s.size(), 1u) << user.dump();
    EXPECT_EQ(s[0].args, (Json{{"track", "plugin"}, {"pad", 36}, {"set", {{"eq_mid1_hz", 400.0}, {"eq_mid1_db", 0.0}}}}));
  }

  // Hover: the larger handle with its value and the hover text.
  b.set(Json{{"eq_high_hz", 8000}, {"eq_high_db", 2.5}});
  b.rest_card();
  b.draw(b.at("tb_eqh:36:3").centre());
  b.draw(b.at("tb_eqh:36:3").centre());
  EXPECT_TRUE(b.drew("8.00 kHz +2.5 dB"));
  const auto hs = b.handles();
  ASSERT_EQ(hs.size(), 4u);
  EXPECT_EQ(hs[3].radius, 5.5f);
  EXPECT_EQ(hs[2].radius, 4.5f);
  const Shape* tip = b.rig.text_shape("8.00 kHz +2.5 dB");
  EXPECT_EQ(tip->family, ui::Family::Num);
  EXPECT_EQ(tip->size, 9.0f);
  EXPECT_EQ(tip->color, palette::kText);
  size_t white = 0;
  for (const Shape& sh : b.rig.rec.shapes()) white += sh.kind == Shape::Kind::Circle && sh.color == palette::kWhite;
  EXPECT_EQ(white, 1u) << "the hovered handle's outline";
}

}  // namespace
