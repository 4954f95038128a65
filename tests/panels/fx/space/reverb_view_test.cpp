// The reverb view: the decay curves and their estimates carried in the cache, the time grid, the
// early reflections, the pre-delay bracket, the shimmer and level dot, the algorithm names, the
// knob texts, and a headless frame rendered to a PNG.
#include "panels/fx/space/reverb_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/dsp/registry.h"
#include "engine/dsp/space/figures.h"
#include "panels/kitx/meters.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/rig.h"

namespace {

using fx::space::Estimates;
using fx::space::VerbInput;
using Kind = ui::Shape::Kind;

const ui::Rect kDisplay{{12, 40}, {808, 291}};
const ui::Rect kView{{22, 76}, {774, 275}};

// Starts from the default of every row the reverb has and lays the changes over them, so a test
// names only what it depends on.
dsp::ParamMap verb_map(std::initializer_list<std::pair<const char*, double>> changes = {}) {
  dsp::ParamMap m;
  for (const dsp::ParamSpec& r : dsp::builtin_info("reverb")->params) m[std::string(r.name)] = r.def;
  for (const auto& [k, v] : changes) m[k] = v;
  return m;
}

// Packs the map into the view's fixed parameter order, with 0 for a name the map lacks. The sample
// rate keeps the default of VerbInput.
VerbInput input(const dsp::ParamMap& m, double bpm = 120) {
  VerbInput in;
  for (size_t i = 0; i < fx::space::kVerbParams.size(); ++i) {
    const auto it = m.find(fx::space::kVerbParams[i]);
    in.values[i] = it == m.end() ? 0.0 : it->second;
  }
  // The tempo has slot 14 and is written after the loop, so it stands whatever the loop put there.
  in.values[14] = bpm;
  in.display = kDisplay;
  in.view = kView;
  return in;
}

// The level scale the tests expect: 0 dB at the top of the view, -60 dB at the bottom, held at
// both ends. -30 dB is 76 + 199 / 2 = 175.5, and -63 dB lies on the bottom line.
float y_of(float db) { return kView.min.y + kView.height() * std::clamp(db / -60.0f, 0.0f, 1.0f); }

TEST(ReverbView, KnobTextsAndAlgorithmNames) {
  EXPECT_EQ(fx::space::verb_width_fmt(0.004), "mono");
  EXPECT_EQ(fx::space::verb_width_fmt(1.2), "120 %");
  EXPECT_EQ(fx::space::early_fmt(0.01), "tail only");
  EXPECT_EQ(fx::space::early_fmt(0.99), "early only");
  EXPECT_EQ(fx::space::early_fmt(0.5), "50 %");
  EXPECT_EQ(fx::space::speed_fmt(0.6), "0.60 Hz");
  EXPECT_EQ(fx::space::algo_name(2), "Hall");
  EXPECT_EQ(fx::space::algo_name(0), "Classic");
  // A value outside the list (a stale or foreign host value) never reads past it.
  EXPECT_EQ(fx::space::algo_name(7), "Space");
  EXPECT_EQ(fx::space::algo_name(-3), "Classic");
  EXPECT_EQ(fx::space::algo_name(std::nan("")), "Classic");
  // Turns the host's value into a place in the displayed list, where value 1 comes first and
  // Classic, value 0, comes last at place 5. A value that is too large gets place 4, just ahead of
  // Classic.
  EXPECT_EQ(fx::space::algo_position(1), 0u);
  EXPECT_EQ(fx::space::algo_position(0), 5u);
  EXPECT_EQ(fx::space::algo_position(9), 4u);
}

TEST(ReverbView, DecayCurves) {
  const VerbInput in = input(verb_map());
  const Estimates e{2.0f, 1.0f, 0.05f};
  const float span = fx::space::verb_span(e);
  EXPECT_EQ(span, 2.5f);  // 0.05 + 1.15 × 2 = 2.35 s
  const auto x = [&](double t) { return kView.min.x + kView.width() * std::clamp(float(t) / span, 0.0f, 1.0f); };
  // Takes the decay time and the build-up time. Points 0 to 10 are the build-up from the pre-delay
  // at 0.05 s to the peak at 0.15 s; the other 80 fall by 60 dB over the 2 s of decay, from -3 to
  // -63 dB.
  const fx::space::Points a = fx::space::decay_curve(in, e, 2.0f, 0.1f);
  ASSERT_EQ(a.size(), 91u);
  EXPECT_EQ(a[0], (ui::Vec2{x(0.05), kView.max.y}));
  EXPECT_FLOAT_EQ(a[10].y, y_of(-3));  // the build-up peaks at -3 dB
  EXPECT_FLOAT_EQ(a[10].x, x(0.15));
  EXPECT_FLOAT_EQ(a[90].x, x(0.15 + 2.0));
  EXPECT_FLOAT_EQ(a[90].y, y_of(-63));
  // A decay of 0 draws as 0.02 s: a near-vertical drop after the build-up.
  const fx::space::Points z = fx::space::decay_curve(in, e, 0.0f, 0.1f);
  EXPECT_FLOAT_EQ(z[90].x, x(0.15 + 0.02));
  EXPECT_FLOAT_EQ(z[90].y, y_of(-63));
}

TEST(ReverbView, GridBracketAndEarlyReflections) {
  const auto grid = [](const fx::space::Built& b) {
    std::vector<float> xs;
    for (const ui::Shape& s : b.shapes)
      if (s.kind == Kind::Line && s.color == palette::kGridMinor && s.points[0].x == s.points[1].x)
        xs.push_back(s.points[0].x);
    return xs;
  };
  const auto bracket = [](const fx::space::Built& b) {
    // Finds the pre-delay bracket by its colour alone, so both of its lines count.
    return std::count_if(b.shapes.begin(), b.shapes.end(),
                         [](const ui::Shape& s) { return s.kind == Kind::Line && s.color == palette::kTextDim; });
  };
  const dsp::ParamMap m = verb_map({{"algo", 1}});
  const VerbInput in = input(m);
  // The smallest span, 0.5 s: lines at 0 .. 0.4, none at 0.5.
  const fx::space::Built small = fx::space::verb_build(in, {0.1f, 0.1f, 0.001f}, &m);
  const std::vector<float> xs = grid(small);
  ASSERT_EQ(xs.size(), 5u);
  for (size_t i = 0; i < xs.size(); ++i)
    EXPECT_FLOAT_EQ(xs[i], std::round(kView.min.x + kView.width() * float(i) * 0.1f / 0.5f) + 0.5f);
  // No bracket at 1 ms of pre-delay; curve A starts at x(0) on the bottom line.
  EXPECT_EQ(bracket(small), 0);
  // The first two points are not part of the drawing: they carry the estimates, so the curve
  // begins at index 2.
  EXPECT_EQ(small.points[2], (ui::Vec2{kView.min.x + kView.width() * 0.001f / 0.5f, kView.max.y}));
  const fx::space::Built zero = fx::space::verb_build(in, {0.1f, 0.1f, 0.0f}, &m);
  EXPECT_EQ(zero.points[2], (ui::Vec2{kView.min.x, kView.max.y}));
  // 120 s: a line every 20 s; with 30 ms of pre-delay the bracket and its tick.
  const fx::space::Built huge = fx::space::verb_build(in, {100.0f, 50.0f, 0.03f}, &m);
  EXPECT_EQ(grid(huge).size(), 6u);
  EXPECT_EQ(bracket(huge), 2);

  // Early reflections quieter than -59 dB stand from the -59 dB height.
  const dsp::ParamMap quiet = verb_map({{"algo", 2}, {"early", 0.0001}});
  const auto taps = dsp::space::early_taps(quiet);
  ASSERT_FALSE(taps.empty());
  // Makes sure the case really is below the -59 dB limit; otherwise the heights checked below
  // would prove nothing.
  ASSERT_LT(taps[0].second, -70.0f);
  const fx::space::Built b = fx::space::verb_build(input(quiet), {1.8f, 1.0f, 0.02f}, &quiet);
  // The accent moved 35 % towards white in whole numbers, fractions dropped: red 154 + 101 × 35 /
  // 100 = 189.
  const ui::Color light = ui::Color::rgb(0x9A + (255 - 0x9A) * 35 / 100, 0x7B + (255 - 0x7B) * 35 / 100,
                                         0xD8 + (255 - 0xD8) * 35 / 100);
  size_t early = 0;
  for (const ui::Shape& s : b.shapes)
    if (s.kind == Kind::Line && s.color == light) {
      ++early;
      // -59 dB is a sixtieth of the view above its bottom, so even a very quiet reflection keeps a
      // stub of about 3.3 points.
      EXPECT_FLOAT_EQ(s.points[0].y, y_of(-59));
      EXPECT_FLOAT_EQ(s.points[1].y, kView.max.y);
    }
  EXPECT_EQ(early, taps.size());
  // The classic algorithm has none.
  const dsp::ParamMap classic = verb_map({{"algo", 0}});
  const fx::space::Built cb = fx::space::verb_build(input(classic), {1.8f, 1.0f, 0.02f}, &classic);
  EXPECT_EQ(std::count_if(cb.shapes.begin(), cb.shapes.end(), [&](const ui::Shape& s) { return s.color == light; }), 0);
}

TEST(ReverbView, ShimmerAndLevelDot) {
  const dsp::ParamMap m = verb_map({{"algo", 2}});
  const fx::space::Built b = fx::space::verb_build(input(m), {2.0f, 1.2f, 0.02f}, &m);
  // Two points for the estimates and 91 for the decay curve.
  ASSERT_EQ(b.points.size(), 93u);
  // Draws the overlay alone into a fresh recorder, with the phase fixed at a quarter turn. A
  // movement of 0 leaves out the shimmer and a tail at or below -59 dB leaves out the dot, so each
  // can be checked by itself.
  const auto overlay = [&](float movement, float tail) {
    ui::Recorder rec;
    fx::space::verb_overlay(rec, b.points, kView, movement, 0.25f, tail);
    return rec.shapes();
  };
  // Every other segment of the decay: j = 0, 2, .. while 14 + j < 93.
  const std::vector<ui::Shape> shimmer = overlay(0.3f, -140);
  EXPECT_EQ(shimmer.size(), 40u);
  // White at 35 %: 0.35 × 255 = 89.25, cut to 89, with the colour channels scaled by the alpha.
  EXPECT_EQ(shimmer[0].color, (ui::Color{89, 89, 89, 89}));
  EXPECT_FLOAT_EQ(shimmer[0].points[0].y, b.points[13].y + 0.9f);  // sin(0 + pi/2)
  // The classic algorithm moves nothing, whatever its mod_depth.
  VerbInput classic = input(verb_map({{"algo", 0}, {"mod_depth", 0.3}}));
  EXPECT_EQ(fx::space::verb_movement(classic.values), 0.0f);
  // Slot 6 is the algorithm. Changing it alone lets the same depth through.
  classic.values[6] = 1;
  EXPECT_FLOAT_EQ(fx::space::verb_movement(classic.values), 0.3f);

  EXPECT_TRUE(overlay(0, -59).empty());
  const std::vector<ui::Shape> loud = overlay(0, 3);
  ASSERT_EQ(loud.size(), 2u);
  EXPECT_EQ(loud[0].kind, Kind::CircleFilled);
  // 3 dB is above the scale, so the dot is held to the top line, at the first point after the
  // curve's peak.
  EXPECT_EQ(loud[0].points[0], (ui::Vec2{b.points[13].x, kView.min.y}));
  EXPECT_EQ(loud[1].color, palette::kWhite);
  const std::vector<ui::Shape> mid = overlay(0, -30);
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_GT(mid[0].points[0].x, b.points[13].x);
  // A quieter tail puts the dot further along the decay, at the height of its own level.
  EXPECT_FLOAT_EQ(mid[0].points[0].y, y_of(-30));

  // The loudest of the values counts, whatever its place. Silence gives the floor of -140 dB and
  // not the infinity a logarithm of 0 would produce.
  EXPECT_FLOAT_EQ(fx::space::tail_level_db(std::vector<float>{0.1f, 0.5f, 0.0f, 0.2f}), 20 * std::log10(0.5f));
  EXPECT_FLOAT_EQ(fx::space::tail_level_db(std::vector<float>{0, 0, 0, 0}), -140.0f);
}

TEST(ReverbView, EstimatesComeBackExactlyAndRunOncePerChange) {
  // Other tests draw under the same plugin id, and an entry left by one of them could be taken for
  // this view's.
  fx::space::CACHE.clear();
  rig::Rig r({820, 300});
  dsp::ParamMap m = verb_map({{"algo", 2}, {"decay_s", 2.7}, {"predelay_ms", 35}});
  VerbInput in = input(m);
  int collects = 0;
  // The view calls this only when it has to build, so the count is the number of estimates made.
  const auto collect = [&] {
    ++collects;
    return m;
  };
  std::vector<Estimates> seen;
  for (int f = 0; f < 3; ++f)
    r.frame({}, [&](const ui::Ui& u) {
      seen.push_back(fx::space::verb_view(u.painter(), 1.0f, "plugin", in, collect, fx::space::VerbLive{0.1f, -20}));
    });
  EXPECT_EQ(collects, 1);
  const Estimates want = fx::space::estimate(m, in.sample_rate, 120);
  // The estimates of the later frames are read back from the cached points, and must equal a
  // direct calculation to the last bit.
  for (const Estimates& e : seen) EXPECT_EQ(e, want);
  EXPECT_NEAR(want.pre, 0.035f, 1e-7);
  // The overlay's dot was drawn from the cached points, clipped to the display.
  EXPECT_EQ(r.rec.shapes().back().kind, Kind::Circle);
  EXPECT_TRUE(r.rec.shapes().back().clip.has_value());
  in.values[7] = 3.0;
  // Both have to change together: the view compares the packed values to notice the change, but
  // estimates from the map that collect returns.
  m["decay_s"] = 3.0;
  r.frame({}, [&](const ui::Ui& u) { fx::space::verb_view(u.painter(), 1.0f, "plugin", in, collect, std::nullopt); });
  EXPECT_EQ(collects, 2);
  // With no points there are stand-by estimates of 1 s, 1 s and no pre-delay. A single point
  // yields the two decays and leaves the pre-delay at 0.
  EXPECT_EQ(fx::space::estimates_of({}), (Estimates{1, 1, 0}));
  EXPECT_EQ(fx::space::estimates_of({{2, 3}}), (Estimates{2, 3, 0}));
}

TEST(ReverbView, AFrameRendersOffscreen) {
  fx::space::CACHE.clear();
  rig::Rig r({820, 300});
  std::string error;
  // Uses the rig's own context, so the rig has to exist first. A machine without OpenGL skips the
  // test and doesn't fail it.
  auto off = ui::Offscreen::create(r.h.context(), 820, 300, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  const dsp::ParamMap m = verb_map({{"algo", 2}, {"decay_s", 2.4}, {"predelay_ms", 40}, {"mod_depth", 0.5}});
  const VerbInput in = input(m);
  ui::Ui u = r.h.begin_frame({});
  kitx::well(u.painter(), kDisplay);
  fx::space::verb_view(u.painter(), 1.0f, "plugin", in, [&] { return m; }, fx::space::VerbLive{0.2f, -24});
  ui::Pixels px = off->render(r.h.end_frame(), 0x191B1E);
  // The pixel at (5, 5), four bytes each in rows of 820. It lies outside the display, which starts
  // at (12, 40), so it must still have the background colour.
  const uint8_t* c = &px.rgba[(size_t(5) * 820 + 5) * 4];
  EXPECT_EQ((ui::Color{c[0], c[1], c[2], c[3]}), ui::Color::hex(0x191B1E));
  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  // Created first because the image is written into this directory, which a fresh build may not
  // have yet.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_reverb_view.png").string(), px));
}

}  // namespace
