/*
 * Paints the two display boxes from a layout worked out beforehand. Each function fills its box,
 * clips to the inside, draws the guides, then the curves, then the text on top, and outlines the
 * box last. The left box follows from the two gain values alone, while the right one draws what
 * the audio tap recorded.
 */
#include "panels/fx/dynamics/transient_panel.h"

#include <array>

namespace fx::dynamics {

void transient_hit_box(ui::Painter& p, const TransientLayout& l, float attack_db, float sustain_db, ui::Color accent) {
  const ui::Rect& b = l.left;
  const float y0 = b.min.y, y1 = b.max.y;
  p.rect_filled(b, 4, palette::kBackground);
  p.push_clip(b.inset(1));
  p.line({b.min.x, y0 + 20.5f}, {b.max.x, y0 + 20.5f}, palette::kLine, 1.0f);
  p.rect_filled({{b.min.x, y0 + 21}, {l.xm, y1}}, 0, ui::at_opacity(accent, 10));
  p.line({l.xm, y0 + 20}, {l.xm, y1}, palette::kLine, 1.0f);
  widgets::caps(p, {l.xm - 6, y1 - 9}, ui::Anchor::right_center(), "ATTACK", palette::kTextFaint);
  widgets::caps(p, {l.xm + 6, y1 - 9}, ui::Anchor::left_center(), "SUSTAIN", palette::kTextFaint);

  const HitCurves h = hit_curves(l, attack_db, sustain_db);
  // The unshaped hit goes down first so that the shaped one stays readable where they overlap.
  kitx::fill_grad(p, h.plain, palette::kHitFillTop, palette::kHitFillBase, l.yb);
  p.polyline(h.plain, false, palette::kHitLine, 1.0f);
  kitx::fill_grad(p, h.shaped, ui::at_opacity(accent, 51), ui::at_opacity(accent, 7), l.yb);
  p.polyline(h.shaped, false, accent, 2.0f);

  const std::array<Tag, 2> keys = {Tag{"IN", palette::kLevelIn}, Tag{"OUT", accent}};
  head_key(p, b, "ONE HIT", "HIT", keys);
  p.pop_clip();
  // Comes after the clip is popped: the outer outline lies 1 point outside the box and would be
  // cut away.
  transient_box_edges(p, b);
}

void transient_gain_box(ui::Painter& p, const TransientLayout& l, const dsp::tap::FxTap* tap, ui::Color accent) {
  const ui::Rect& b = l.right;
  const float y0 = b.min.y, y1 = b.max.y;
  p.rect_filled(b, 4, palette::kBackground);
  p.push_clip(b.inset(1));
  p.line({b.min.x, y0 + 20.5f}, {b.max.x, y0 + 20.5f}, palette::kLine, 1.0f);
  p.line({b.min.x, l.gb + 0.5f}, {b.max.x, l.gb + 0.5f}, palette::kLine, 1.0f);
  p.line({b.min.x, l.gy}, {b.max.x, l.gy}, palette::kUnity, 1.0f);
  // 12 * kd ends 4 points short of the lane's edge, so this label sits 10 points below the top and
  // its twin 10 above the bottom.
  widgets::num(p, {b.max.x - 5, l.gy - 12 * l.kd + 6}, ui::Anchor::right_center(), "+12", 8, palette::kTextFaint);
  widgets::num(p, {b.max.x - 5, l.gy + 12 * l.kd - 6}, ui::Anchor::right_center(), "-12", 8, palette::kTextFaint);

  float now = 0.0f;
  if (tap) {
    const Hist hist{tap->rings, {{b.min.x, l.gb}, {b.max.x, y1}}, 240, -60.0f, 6.0f};
    hist.grid(p);
    namespace t = dsp::more::transient_trace;
    hist.level(p, t::kInput, palette::kLevelIn, 0.28f, 0.7f);
    hist.level(p, t::kShaped, accent, 0.0f, 1.0f);
    if (const dsp::tap::TapRing* ring = tap->ring(t::kGain)) {
      // The 240 must match the count given to Hist: both span the box's width, so a gain stands
      // above the levels of its moment.
      const std::vector<float> gain = kitx::read_hist(*ring, 240);
      const curves::Points band = gain_curve(l, gain);
      const curves::Points centre = curves::scope_baseline(band, l.gy);
      kitx::fill_between(p, band, centre, ui::at_opacity(palette::kAccent, 76));
      p.polyline(band, false, palette::kAccent, 1.3f);
    }
    // Read from the meter, not the ring, so the number does not depend on the gain ring being
    // there.
    now = meter_word(tap, dsp::more::transient_meter::kGain);
  }
  widgets::num(p, {b.min.x + 8, y0 + 31}, ui::Anchor::left_center(), "GAIN " + kit::Fmt::show(kit::Fmt::Db, now), 9.5f,
               palette::kAccent);

  const std::array<Tag, 3> keys = {Tag{"IN", palette::kLevelIn}, Tag{"OUT", accent}, Tag{"GAIN", palette::kAccent}};
  head_key(p, b, "LEVEL \xC2\xB7 GAIN APPLIED", "LEVEL", keys);
  p.pop_clip();
  transient_box_edges(p, b);
}

}  // namespace fx::dynamics
