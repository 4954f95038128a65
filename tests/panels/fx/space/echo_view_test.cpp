// The delay's echo view: the beat grid and span, the repeat bars (width, stub, halves, blur,
// tone colours), the ducking overlay from the cached bars, the rebuild rule, the knob texts, and
// a headless frame rendered to a PNG.
#include "panels/fx/space/echo_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/dsp/registry.h"
#include "panels/kitx/meters.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/rig.h"

namespace {

using fx::space::EchoInput;
using Kind = ui::Shape::Kind;

const ui::Rect kDisplay{{12, 40}, {808, 291}};
// The view lies inside the display and is 740 points wide and 209 high, so its centre line is at y
// = 170.5 and each half is 104.5 high. The expected positions and widths below rest on these
// numbers.
const ui::Rect kView{{38, 66}, {778, 275}};

// The delay's parameter map: every row at its default, then the changes.
dsp::ParamMap delay_map(std::initializer_list<std::pair<const char*, double>> changes = {}) {
  dsp::ParamMap m;
  for (const dsp::ParamSpec& r : dsp::builtin_info("delay")->params) m[std::string(r.name)] = r.def;
  // The changes are written after the defaults, so they win. A misspelt name would add a new entry
  // and leave the real row at its default without any error.
  for (const auto& [k, v] : changes) m[k] = v;
  return m;
}

EchoInput input(const dsp::ParamMap& m, double bpm = 120) {
  EchoInput in;
  // The view takes its values by position, so they are laid out in the order of kEchoParams. A
  // name that the map lacks becomes 0 instead of failing.
  for (size_t i = 0; i < fx::space::kEchoParams.size(); ++i) {
    const auto it = m.find(fx::space::kEchoParams[i]);
    in.values[i] = it == m.end() ? 0.0 : it->second;
  }
  // Slot 14 carries the tempo, which comes from the host side and not from the device's rows. It
  // is written after the loop so that nothing overwrites it.
  in.values[14] = bpm;
  in.display = kDisplay;
  in.view = kView;
  return in;
}

// Finds grid lines by colour and by equal x at both ends. The result keeps the drawing order, so a
// caller that mixes colours has to sort it.
std::vector<float> vertical_lines(const fx::space::Built& b, ui::Color c) {
  std::vector<float> xs;
  for (const ui::Shape& s : b.shapes)
    if (s.kind == Kind::Line && s.color == c && s.points[0].x == s.points[1].x) xs.push_back(s.points[0].x);
  return xs;
}

TEST(EchoView, KnobTexts) {
  struct Case {
    std::string (*fmt)(double);
    double in;
    const char* out;
  };
  // The repeat counts agree with the number of echoes needed to fall by 60 dB: 0.35 to the 6th is
  // 0.0018 and to the 7th 0.0006, hence 7. At 0.95 that would be about 135, but the text stops at
  // 99. The feel and width cases sit just beside the neutral values, which get words instead of
  // numbers.
  const Case cases[] = {
      {fx::space::feedback_fmt, 0.5, "50 % \xC2\xB7 10 rep."}, {fx::space::feedback_fmt, 0.35, "35 % \xC2\xB7 7 rep."},
      {fx::space::feedback_fmt, 0.001, "0 % \xC2\xB7 1 rep."}, {fx::space::feedback_fmt, 0.95, "95 % \xC2\xB7 99 rep."},
      {fx::space::feel_fmt, 0.4, "straight"},                  {fx::space::feel_fmt, 33, "+33 %"},
      {fx::space::feel_fmt, -10, "-10 %"},                     {fx::space::echo_width_fmt, 1.004, "as is"},
      {fx::space::echo_width_fmt, 0.004, "mono"},              {fx::space::echo_width_fmt, 1.5, "150 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fmt(c.in), c.out) << c.in;
}

TEST(EchoView, SpanAndBeatGrid) {
  const EchoInput def = input(delay_map());
  const fx::space::EchoSpan s = fx::space::echo_span(def.values);
  EXPECT_EQ(s.repeats, 7);
  // At 120 BPM a bar of four beats lasts 2 s, so two bars make the span of 4 s.
  EXPECT_EQ(s.bars, 2);
  EXPECT_DOUBLE_EQ(s.span, 4.0);
  const fx::space::Built b = fx::space::echo_build(def, nullptr);
  // The bar lines and the beat lines have different colours and are collected one after the other,
  // so they are merged and sorted before the whole grid is compared.
  const std::vector<float> all = [&] {
    std::vector<float> v = vertical_lines(b, palette::kLine);
    for (float x : vertical_lines(b, palette::kGridMinor)) v.push_back(x);
    std::sort(v.begin(), v.end());
    return v;
  }();
  // Eight beats over 740 points are 92.5 points apart. Each line is moved to a pixel centre: the
  // second falls at 130.5, rounds to 131 and is drawn at 131.5. Halves are exact in a float, so
  // plain equality works.
  EXPECT_EQ(all, (std::vector<float>{38.5f, 131.5f, 223.5f, 316.5f, 408.5f, 501.5f, 593.5f, 686.5f, 778.5f}));
  // Two bars have three bar lines, at beats 0, 4 and 8.
  EXPECT_EQ(vertical_lines(b, palette::kLine), (std::vector<float>{38.5f, 408.5f, 778.5f}));
  ASSERT_FALSE(b.bars.empty());
  for (const auto& [r, l] : b.bars) EXPECT_FLOAT_EQ(r.width(), 14.0f);

  // Long and dense: 16 bars, the bar lines alone.
  const EchoInput longer = input(delay_map({{"time_ms", 2000}, {"feedback", 0.95}}));
  // Sixteen bars at 120 BPM are 32 s, while 99 repeats 2 s apart would take 198 s. The view
  // therefore ends before the echoes do.
  EXPECT_EQ(fx::space::echo_span(longer.values).bars, 16);
  const fx::space::Built lb = fx::space::echo_build(longer, nullptr);
  EXPECT_TRUE(vertical_lines(lb, palette::kGridMinor).empty());
  // One line opens each of the 16 bars and one more closes the last.
  EXPECT_EQ(vertical_lines(lb, palette::kLine).size(), 17u);
}

TEST(EchoView, BarsStubsHalvesAndTone) {
  const dsp::ParamMap m = delay_map();
  const EchoInput in = input(m);
  const fx::space::Built b = fx::space::echo_build(in, &m);
  // The bars grow up and down from this line. It is computed as a float from the same view, which
  // lets the ping-pong checks below compare with it exactly.
  const float c = (kView.min.y + kView.max.y) / 2;
  // The dry click first: 0.7 of the bar width, full height, its own colour.
  const auto dry = std::find_if(b.shapes.begin(), b.shapes.end(), [](const ui::Shape& s) { return s.kind == Kind::Mesh; });
  ASSERT_NE(dry, b.shapes.end());
  EXPECT_EQ(dry->colors[0], palette::kDryClick);
  // Points 0 and 1 are the two ends of the mesh's top edge, so their distance in x is the width,
  // here 9.8.
  EXPECT_FLOAT_EQ(dry->points[1].x - dry->points[0].x, 0.7f * 14);
  // The first repeat kept most of the band, the last far less: lighter and darker.
  const auto colour_of = [&](const ui::Rect& r) {
    // A bar's mesh is found by its left edge. The test for full alpha passes over the translucent
    // blur meshes, which could otherwise be taken for the bar.
    for (const ui::Shape& s : b.shapes)
      if (s.kind == Kind::Mesh && s.points[0].x == r.min.x && s.colors[0].a == 255) return s.colors[0];
    return ui::Color{};
  };
  const ui::Color first = colour_of(b.bars.front().first), last = colour_of(b.bars.back().first);
  // The sum of the three channels stands for brightness, so the check holds for whatever hue the
  // tone colours use.
  EXPECT_GT(int(first.r) + first.g + first.b, int(last.r) + last.g + last.b);

  // Quieter than -60 dB: still a stub of 1.5 points each side with its caps.
  size_t stubs = 0;
  for (const auto& [r, l] : b.bars) {
    // The second member of each pair is the level in dB. A bar at exactly -60 counts as a stub
    // too.
    if (l > -60.0f) continue;
    ++stubs;
    EXPECT_FLOAT_EQ(r.min.y, c - 1.5f);
    EXPECT_FLOAT_EQ(r.max.y, c + 1.5f);
    // A cap is recognised by its line width of 2 and by its start at the stub's top left corner.
    const bool capped = std::any_of(b.shapes.begin(), b.shapes.end(), [&](const ui::Shape& s) {
      return s.kind == Kind::Line && s.width == 2.0f && s.points[0] == ui::Vec2{r.min.x, c - 1.5f};
    });
    EXPECT_TRUE(capped);
  }
  // Without this the loop above would pass even if no bar were quiet enough to be checked.
  EXPECT_GT(stubs, 0u);

  // Ping-pong: the left repeats go up, the right ones down, in turn.
  const dsp::ParamMap pm = delay_map({{"ping_pong", 1}});
  const fx::space::Built pb = fx::space::echo_build(input(pm), &pm);
  // Four bars give each side at least two repeats, so the alternation is really seen.
  ASSERT_GE(pb.bars.size(), 4u);
  for (size_t i = 0; i < pb.bars.size(); ++i) {
    const ui::Rect& r = pb.bars[i].first;
    // Comparing two truth values checks both directions: an even bar must end on the centre line
    // and an odd one must not.
    EXPECT_EQ(r.max.y == c, i % 2 == 0) << i;
    EXPECT_EQ(r.min.y == c, i % 2 == 1) << i;
  }
}

TEST(EchoView, WobbleBlursLaterRepeatsWider) {
  const auto blur_widths = [](double wobble) {
    const dsp::ParamMap m = delay_map({{"wobble", wobble}});
    const fx::space::Built b = fx::space::echo_build(input(m), &m);
    std::vector<float> w;
    // Blur meshes are told from the bars by their alpha of 45. The widths come out in drawing
    // order, which the sorting check below relies on.
    for (const ui::Shape& s : b.shapes)
      if (s.kind == Kind::Mesh && s.colors[0].a == 45) w.push_back(s.points[1].x - s.points[0].x);
    return w;
  };
  // A wobble this small draws no blur at all.
  EXPECT_TRUE(blur_widths(0.01).empty());
  const std::vector<float> w = blur_widths(0.5);
  ASSERT_GE(w.size(), 3u);
  // The first blur is 5 points wider than its bar of 14.
  EXPECT_FLOAT_EQ(w[0], 14 + 5);
  EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
  // is_sorted also accepts equal neighbours, so a blur of constant width would pass it. This line
  // asks for real growth.
  EXPECT_GT(w.back(), w.front());
}

TEST(EchoView, RepeatsAtTheSameTimeKeepTheWidth) {
  // A swing of 100 % puts every second repeat on top of the one before it.
  const dsp::ParamMap m = delay_map({{"time_ms", 50}, {"feel", 100}});
  const EchoInput in = input(m);
  // The width below is worked out from this span, so a different one must stop the test here.
  ASSERT_DOUBLE_EQ(fx::space::echo_span(in.values).span, 2.0);
  const fx::space::Built b = fx::space::echo_build(in, &m);
  ASSERT_GE(b.bars.size(), 2u);
  EXPECT_NEAR(b.bars[0].first.min.x, b.bars[1].first.min.x, 1e-3);  // the same place
  // The nominal gap of 50 ms is 18.5 points in a 2 s span, and 0.3 of it is 5.55. A width taken
  // from the real distance between these two bars would shrink to nothing.
  EXPECT_NEAR(b.bars[0].first.width(), 0.3f * 740 * 0.05f / 2, 1e-4);
}

TEST(EchoView, AnAllZeroMapDrawsFiniteGeometry) {
  dsp::ParamMap m;
  for (std::string_view n : fx::space::kEchoParams) m[std::string(n)] = 0.0;
  // The tempo is 0 as well. A beat length of 60 / BPM would then be infinite, so this covers the
  // divisions by tempo as well as those by time.
  EchoInput in = input(m, 0);
  const fx::space::Built b = fx::space::echo_build(in, &m);
  EXPECT_FALSE(b.shapes.empty());
  for (const ui::Shape& s : b.shapes)
    for (const ui::Vec2& p : s.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  for (const auto& [r, l] : b.bars) EXPECT_TRUE(r.finite());
}

TEST(EchoView, DuckingDarkensTheCachedBars) {
  const dsp::ParamMap m = delay_map();
  const fx::space::Built b = fx::space::echo_build(input(m), &m);
  // The overlay goes into a recorder of its own and is given just the stored bars, so the shapes
  // counted here are the shading alone.
  const auto shades = [&](float reduction) {
    ui::Recorder rec;
    fx::space::echo_overlay(rec, b.bars, kView, reduction);
    return rec.shapes();
  };
  // A reduction this small is not worth drawing and yields no shapes.
  EXPECT_TRUE(shades(0.2f).empty());
  const std::vector<ui::Shape> all = shades(60);
  // The shapes come in pairs, the upper half of a bar and then its lower half, which is why bar i
  // is found at 2 * i and 2 * i + 1.
  ASSERT_EQ(all.size(), 2 * b.bars.size());  // both halves of every bar
  const float c = (kView.min.y + kView.max.y) / 2;
  for (size_t i = 0; i < b.bars.size(); ++i) {
    const ui::Rect& r = b.bars[i].first;
    EXPECT_EQ(all[2 * i].points[0], r.min);
    EXPECT_FLOAT_EQ(all[2 * i].points[1].y, c);   // the upper half wholly dark
    EXPECT_FLOAT_EQ(all[2 * i + 1].points[0].y, c);
    EXPECT_EQ(all[2 * i + 1].points[1], r.max);
    EXPECT_EQ(all[2 * i].color, (ui::Color::from_straight(0x0A, 0x0B, 0x0C, 198)));
  }
  // 12 dB of ducking darkens the loud bars by 12 dB worth of height and leaves the stubs.
  const float h = (kView.max.y - kView.min.y) / 2;
  const std::vector<ui::Shape> some = shades(12);
  ASSERT_FALSE(some.empty());
  // Sixty dB fill a half of 104.5 points, so 12 dB take 20.9. Index 1 is the lower half of the
  // first shaded bar.
  EXPECT_NEAR(some[1].points[1].y - some[1].points[0].y, 12.0f / 60 * h, 1e-3);
}

TEST(EchoView, RebuiltOnceAfterAChangeAndNeverOtherwise) {
  // The cache outlives a single test. An entry left under the same "plugin" key could turn the
  // first expected build into a hit.
  fx::space::CACHE.clear();
  rig::Rig r({820, 300});
  dsp::ParamMap m = delay_map();
  EchoInput in = input(m);
  int collects = 0;
  // Stands in for gathering the parameters. Counting its calls shows that frames served from the
  // cache do not ask for them.
  const auto collect = [&] {
    ++collects;
    return m;
  };
  std::vector<bool> built;
  // Each call draws one frame and notes whether echo_view reported a rebuild, so the list at the
  // end reads in frame order.
  const auto frame = [&](std::optional<float> duck) {
    r.frame({}, [&](const ui::Ui& u) {
      built.push_back(fx::space::echo_view(u.painter(), 1.0f, "plugin", in, collect, duck));
    });
  };
  frame(std::nullopt);
  frame(std::nullopt);
  frame(10.0f);
  // The overlay came from the cached bars: the mesh and the shading, no rebuild.
  EXPECT_EQ(r.rec.shapes().front().kind, Kind::Mesh);
  EXPECT_GT(r.rec.shapes().size(), 1u);
  EXPECT_EQ(r.rec.shapes()[1].kind, Kind::RectFilled);
  EXPECT_TRUE(r.rec.shapes()[1].clip.has_value());
  // Both copies change together: the input is what reveals the change, and the map is what collect
  // hands over for the new build.
  in.values[10] = 0.3;  // wobble
  m["wobble"] = 0.3;
  frame(std::nullopt);
  frame(std::nullopt);
  in.values[14] = 90;  // the tempo
  frame(std::nullopt);
  // The view rectangle stays as it was, so this shows that the display rectangle alone is enough
  // to cause a rebuild.
  in.display.max.y += 1;  // the display
  frame(std::nullopt);
  frame(std::nullopt);
  // The four true entries are the first frame, the wobble, the tempo and the display. The ducking
  // frame, third in the list, is false.
  EXPECT_EQ(built, (std::vector<bool>{true, false, false, true, false, true, true, false}));
  EXPECT_EQ(collects, 4);
}

TEST(EchoView, AFrameRendersOffscreen) {
  fx::space::CACHE.clear();
  rig::Rig r({820, 300});
  std::string error;
  auto off = ui::Offscreen::create(r.h.context(), 820, 300, error);
  // A machine without a usable OpenGL context skips the test instead of failing it.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  const dsp::ParamMap m = delay_map({{"feedback", 0.55}, {"ping_pong", 1}, {"wobble", 0.35}, {"high_cut", 5000}});
  const EchoInput in = input(m);
  ui::Ui u = r.h.begin_frame({});
  kitx::well(u.painter(), kDisplay);
  // A ducking of 9 dB is passed so that the picture holds the overlay as well as the bars.
  fx::space::echo_view(u.painter(), 1.0f, "plugin", in, [&] { return m; }, 9.0f);
  ui::Pixels px = off->render(r.h.end_frame(), 0x191B1E);
  auto at = [&](int x, int y) {
    // The pixels are stored row by row, four bytes each, with 820 pixels to a row.
    const uint8_t* c = &px.rgba[(size_t(y) * 820 + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(5, 5), ui::Color::hex(0x191B1E));   // outside the well
  // The display starts at x = 12 and the view at 38, so x = 25 meets the bare well between them.
  EXPECT_EQ(at(25, 100), ui::Color::hex(0x0D0E10));  // the well left of the view
  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  // The folder must exist before the PNG is written into it.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_echo_view.png").string(), px));
}

}  // namespace
