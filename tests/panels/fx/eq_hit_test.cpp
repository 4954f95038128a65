// The EQ graph's hit rules in points: a band handle is hit below 12 points (exactly 12 is not),
// two handles on one spot give the lower band unless the other is selected (it counts 2 points
// nearer), and the selected band's dynamic handle is hit less than 9 points from it and more
// than 9 from its band handle; a band without gain has no dynamic handle.
#include <gtest/gtest.h>

#include <optional>

#include "panels/fx/eq/hit.h"

namespace {

using fx::eq::eq_hit_band;
using fx::eq::eq_hit_dynamic;

struct Graph {
  ui::Rect rect{{0, 0}, {800, 400}};
  kitx::FreqAxis axis = fx::eq::freq_axis(rect);
  fx::eq::GainAxis gain{rect, 12.0f};
  fx::eq::Snapshot s;

  ui::Vec2 handle(uint32_t k) const { return {fx::eq::freq_x(axis, s.bands[k].freq), fx::eq::handle_y(s.bands[k], s.scale, gain)}; }
  void band(uint32_t k, double hz, double db, double dyn = 0.0) {
    s.bands[k].on = true;
    s.bands[k].freq = hz;
    s.bands[k].gain = db;
    s.bands[k].dyn_range = dyn;
  }
};

TEST(FxEqHit, DistancesTiesAndTheSelectedBandsTwoPoints) {
  Graph g;
  g.band(2, 1000, 3);
  g.band(5, 1000, 3);  // the same spot
  const ui::Vec2 at = g.handle(2);
  const struct {
    const char* what;
    ui::Vec2 at;
    std::optional<uint32_t> selected, hit;
  } cases[] = {
      {"a tie goes to the lower band", at, std::nullopt, 2u},
      {"unless the other is selected", at, 5u, 5u},
      {"the lower one selected keeps it", at, 2u, 2u},
      {"11.9 points away is a hit", {at.x + 11.9f, at.y}, std::nullopt, 2u},
      {"12 points away is not", {at.x, at.y + 12.0f}, std::nullopt, std::nullopt},
      {"the selected band reaches 2 points further", {at.x + 13.5f, at.y}, 5u, 5u},
      {"but not to 14", {at.x + 14.0f, at.y}, 5u, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(eq_hit_band(g.s, g.axis, g.gain, c.selected, c.at), c.hit) << c.what;

  // Two bands 6 points apart with the pointer 2.5 points from the upper one: it wins while it is
  // nearer, and the selected lower one (3.5 points away, counting 2 less: 1.5 < 2.5) takes it back.
  Graph h;
  h.band(0, 1000, 0);
  h.band(1, 1000, 0);
  const ui::Vec2 a = h.handle(0);
  h.s.bands[1].freq = h.axis.f_of(a.x + 6.0f);
  ASSERT_NEAR(h.handle(1).x - a.x, 6.0f, 1e-3f);
  EXPECT_EQ(eq_hit_band(h.s, h.axis, h.gain, std::nullopt, {a.x + 3.5f, a.y}), 1u);
  EXPECT_EQ(eq_hit_band(h.s, h.axis, h.gain, 0u, {a.x + 3.5f, a.y}), 0u);
  // A band that is off is never hit.
  h.s.bands[1].on = false;
  EXPECT_EQ(eq_hit_band(h.s, h.axis, h.gain, 1u, h.handle(1)), 0u);
}

TEST(FxEqHit, TheDynamicHandleWithinNinePointsAndAwayFromTheBandHandle) {
  Graph g;
  g.band(3, 2000, 0, 6.0);  // the dynamic handle 6 dB above the band's
  const ui::Vec2 main = g.handle(3);
  const float up = main.y - g.gain.y(6.0);  // points between the two handles
  ASSERT_GT(up, 40.0f);
  const ui::Vec2 dyn{main.x, main.y - up};
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, 3u, dyn), 3u);
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, 3u, {dyn.x + 8.9f, dyn.y}), 3u);
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, 3u, {dyn.x + 9.0f, dyn.y}), std::nullopt);  // less than 9 only
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, std::nullopt, dyn), std::nullopt);  // only the selected band
  g.s.bands[3].dyn_range = 0.05;
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, 3u, {main.x, g.gain.y(0.05)}), std::nullopt);
  // Both handles within 9 points: no dynamic hit, the band test decides.
  g.s.bands[3].dyn_range = 6.0 * 8.0 / up;  // 8 points apart
  const ui::Vec2 between{main.x, main.y - 4.0f};
  EXPECT_EQ(eq_hit_dynamic(g.s, g.axis, g.gain, 3u, between), std::nullopt);
  EXPECT_EQ(fx::eq::band_under(g.s, g.axis, g.gain, 3u, between), 3u);

  // A low cut has no gain: with a dynamic range it has no dynamic handle, and its band handle
  // sits on the 0 dB line whatever its gain.
  Graph c;
  c.band(4, 200, 9, 6.0);
  c.s.bands[4].type = dsp::eq::BandType::low_cut;
  const ui::Vec2 cut = c.handle(4);
  EXPECT_FLOAT_EQ(cut.y, c.gain.y(0.0));
  for (float up : {0.0f, 20.0f, c.gain.y(0.0) - c.gain.y(6.0), c.gain.y(0.0) - c.gain.y(15.0)})
    EXPECT_EQ(eq_hit_dynamic(c.s, c.axis, c.gain, 4u, {cut.x, cut.y - up}), std::nullopt) << up;
  EXPECT_EQ(eq_hit_band(c.s, c.axis, c.gain, std::nullopt, {cut.x, c.gain.y(0.0)}), 4u);
  EXPECT_EQ(eq_hit_band(c.s, c.axis, c.gain, std::nullopt, {cut.x, c.gain.y(9.0)}), std::nullopt);
}

}  // namespace
