/*
 * Computes where the header row's and the band strip's controls go, and paints the parts of the
 * strip that take no input themselves. The templates `header` and `strip` ask for a layout on
 * every call and place their widgets in its rectangles, so nothing is kept between frames. An
 * optional left empty in a layout means that control is neither captioned nor given a widget.
 * `strip` paints the ground first, then either the hints or the marks, because later shapes cover
 * earlier ones.
 */
#include "panels/fx/eq/strip.h"

#include <algorithm>

#include "panels/kit/fmt.h"
#include "engine/dsp/eq/eq.h"
#include "panels/kitx/meters.h"
#include "panels/ui/fonts.h"
#include "panels/ui/recorder.h"
#include "panels/widgets/text.h"

namespace fx::eq {

namespace {

// Measures a caption by drawing it into a local recorder with the same call that paints it, so
// spacing follows the real text. Without fonts the width is 0 and only the fixed gaps remain.
float caps_width(const ui::FontSet* fonts, std::string_view text) {
  if (!fonts) return 0.0f;
  ui::Recorder r(fonts);
  return widgets::caps(r, {0, 0}, ui::Anchor::left_center(), text, palette::kTextFaint).width();
}

}  // namespace

HeaderLayout header_layout(const Layout& l, const ui::FontSet* fonts) {
  HeaderLayout h;
  const float top = l.header.min.y, bottom = l.header.min.y + 21, gl = l.graph.min.x, gr = l.graph.max.x;
  h.cy = top + 10.5f;
  // The left group runs rightward from the graph's left edge. Narrow, with that edge at 0: range 0
  // to 108, Pre 116 to 152, Post 155 to 191.
  float x = gl;
  if (l.wide) {
    h.range_caption = ui::Vec2{gl, h.cy};
    x += caps_width(fonts, "RANGE") + 7;
  }
  h.range = {{x, top}, {x + (l.wide ? 132.0f : 108.0f), bottom}};
  x = h.range.max.x + (l.wide ? 16.0f : 8.0f);
  if (l.wide) {
    h.analyzer_caption = ui::Vec2{x, h.cy};
    x += caps_width(fonts, "ANALYZER") + 7;
  }
  const float tw = l.wide ? 44.0f : 36.0f;
  h.pre = {{x, top}, {x + tw, bottom}};
  h.post = {{x + tw + 3, top}, {x + 2 * tw + 3, bottom}};

  const float g = l.wide ? 14.0f : 7.0f;
  // The right group is built leftward from the graph's right edge, each control placed from the
  // caption of the one to its right, so this order matters.
  h.out = {{gr - (l.wide ? 72.0f : 62.0f), top}, {gr, bottom}};
  h.out_caption = {h.out.min.x - 6, h.cy};
  const float scale_right = h.out_caption.x - caps_width(fonts, "OUT") - g;
  h.scale = {{scale_right - (l.wide ? 60.0f : 52.0f), top}, {scale_right, bottom}};
  h.scale_caption = {h.scale.min.x - 6, h.cy};
  const float auto_right = h.scale_caption.x - caps_width(fonts, "SCALE") - g;
  h.autogain = {{auto_right - (l.wide ? 78.0f : 40.0f), top}, {auto_right, bottom}};
  return h;
}

// Exact comparison works because `header` assigns only the literals of `kRanges`; the indices must
// keep that array's order.
size_t range_index(float range_db) {
  if (range_db == 3.0f) return 0;
  if (range_db == 6.0f) return 1;
  if (range_db == 30.0f) return 3;
  return 2;
}

std::string auto_label(bool wide, bool on, const dsp::tap::FxTap* tap) {
  if (!wide || !on || !tap) return "Auto";
  return "Auto " + kit::fixed(double(meter_word(tap, dsp::eq::meter::kAutoGain)), 1, true);
}

// The raw parameter may lie between the offered slopes: 20 matches none and shows as index 1. The
// result is always a valid index into `kSlopes`.
size_t slope_index(double slope) {
  for (size_t i = 0; i < kSlopes.size(); ++i)
    if (slope == kSlopes[i]) return i;
  return 1;
}

std::string band_count(const Snapshot& s) {
  int n = 0;
  for (const dsp::eq::BandCfg& b : s.bands) n += b.on ? 1 : 0;
  return std::to_string(n) + " / " + std::to_string(dsp::eq::kBands) + " bands";
}

StripLayout strip_layout(const Layout& l, const dsp::eq::BandCfg& b) {
  StripLayout sl;
  const bool w = l.wide, one = !l.two_rows;
  const float r = l.strip.min.y + (one ? 8.0f : 6.0f), x0 = l.graph.min.x + 12, gr = l.graph.max.x;
  sl.row = r;
  // A column is 36 points high: 12 for the caption, then 24 for the control.
  auto column = [&](float x, float width, float top) { return ui::Rect{{x, top}, {x + width, top + 36}}; };
  sl.bar = {l.strip.min, {l.strip.min.x + 3, l.strip.max.y}};
  sl.disc = {x0 + 10, r + 22};
  const float x1 = x0 + (w ? 30.0f : 26.0f);
  sl.type = column(x1, w ? 100.0f : 80.0f, r);
  const float x2 = x1 + (w ? 110.0f : 86.0f);
  sl.freq = column(x2, w ? 80.0f : 66.0f, r);
  float x3 = x2 + (w ? 90.0f : 72.0f);
  if (w) {
    sl.note = ui::Vec2{x3, r};
    x3 += 72;
  }
  // `x3` advances only past a column that is laid out, so Q closes up behind it. A gainless type
  // that is no cut gets neither gain nor slope.
  if (!b.type.gainless()) {
    sl.gain = column(x3, w ? 72.0f : 60.0f, r);
    x3 += w ? 82.0f : 66.0f;
  } else if (is_cut(b.type)) {
    sl.slope = column(x3, w ? 96.0f : 78.0f, r);
    x3 += w ? 106.0f : 84.0f;
  }
  sl.q = column(x3, w ? 56.0f : 42.0f, r);

  // These three are placed from the right edge inward. Wide, with that edge at `gr`: delete starts
  // at gr - 34, listen at gr - 88, bypass at gr - 146, which makes `limit` below gr - 150.
  sl.del = {{gr - 34, r + 12}, {gr - 10, r + 36}};
  const float lw = w ? 50.0f : 24.0f, bw = w ? 54.0f : 32.0f;
  sl.listen = {{sl.del.min.x - 4 - lw, r + 12}, {sl.del.min.x - 4, r + 36}};
  sl.bypass = {{sl.listen.min.x - 4 - bw, r + 12}, {sl.listen.min.x - 4, r + 36}};

  // On a one-row strip a group is laid out only when it ends at least 4 points left of the bypass
  // toggle: controls that overlap take each other's clicks. The layout gives a wide panel that
  // one row cannot hold a second row (placement and dynamics at the row's start, as narrow).
  const float limit = sl.bypass.min.x - 4;
  const float row2 = r + 42;
  const float px = one ? x3 + 70 : x0, ptop = one ? r : row2;
  const ui::Rect place{{px, ptop + 12}, {px + (w ? 150.0f : 136.0f), ptop + 36}};
  // For a wide bell on one row, placement ends 604 points right of `x0`, so it needs a graph at
  // least 12 + 604 + 150 = 766 points wide.
  const bool place_fits = !one || place.max.x <= limit;
  if (place_fits) sl.place = place;
  bool dyn_shown = false;
  // Dynamics are positioned after placement, so on one row they are dropped along with it.
  if (!b.type.gainless() && place_fits) {
    const float x6 = px + (w ? 164.0f : 142.0f);
    const ui::Rect toggle{{x6, ptop + 12}, {x6 + (w ? 62.0f : 56.0f), ptop + 36}};
    float right = toggle.max.x;
    std::optional<ui::Rect> thresh, range;
    std::optional<ui::Vec2> now;
    // The same 0.05 threshold decides whether the toggle in `strip` reads On, so the fields appear
    // exactly for a band shown as dynamic.
    if (std::fabs(b.dyn_range) > 0.05) {
      const float W = w ? 72.0f : 62.0f;
      thresh = column(x6 + W, W, ptop);
      range = column(x6 + W + (w ? 82.0f : 68.0f), W, ptop);
      right = range->max.x;
      if (!one || range->max.x + 50 < sl.bypass.min.x) {
        now = ui::Vec2{range->max.x + 10, ptop};
        right = range->max.x + 50;
      }
    }
    // The parts are held in locals until the full width is known, so the toggle never appears
    // without the fields its band needs. `thresh` and `range` are set together; `strip` relies on
    // this when it dereferences `range` after testing only `thresh`.
    if (!one || right <= limit) {
      sl.dyn = toggle;
      sl.thresh = thresh;
      sl.range = range;
      sl.now = now;
      dyn_shown = thresh.has_value();
    }
  }
  // The narrow note name shares the second row with the dynamic fields, so it is placed only when
  // they are absent.
  if (!w && !dyn_shown) sl.note_right = ui::Vec2{gr - 12, row2 + 24};
  return sl;
}

// Only paints; the click is sensed in `strip`, which passes the hover state as `hot`.
void delete_look(ui::Painter& p, ui::Rect r, bool hot) {
  p.rect_filled(r, 3.0f, hot ? palette::kDeleteHover : palette::kControl);
  p.rect(r, 3.0f, palette::kOutline, 1.0f);
  const ui::Vec2 c = r.centre();
  const ui::Color x = hot ? palette::kWhite : palette::kTextDim;
  p.line({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, x, 1.4f);
  p.line({c.x - 3.5f, c.y + 3.5f}, {c.x + 3.5f, c.y - 3.5f}, x, 1.4f);
}

void strip_ground(ui::Painter& p, ui::Rect strip) {
  p.rect_filled(strip, 4.0f, palette::kRaised);
  p.rect(strip, 4.0f, palette::kOutline, 1.0f);
}

void strip_hints(ui::Painter& p, const Layout& l, const Snapshot& s) {
  const float cy = l.strip.centre().y, x = l.graph.min.x + 12;
  widgets::text(p, {x, l.wide ? cy : cy - 9}, ui::Anchor::left_center(), kHint, 11.0f, palette::kTextDim);
  if (l.wide)
    widgets::num(p, {l.graph.max.x - 12, cy}, ui::Anchor::right_center(), band_count(s), 10.0f, palette::kTextFaint);
  else
    widgets::text(p, {x, cy + 9}, ui::Anchor::left_center(), kHint2, 10.5f, palette::kTextFaint);
}

void strip_marks(ui::Painter& p, const StripLayout& sl, const dsp::eq::BandCfg& b, uint32_t k, double live) {
  // Colours repeat after eight bands: index 8 gets the colour of index 0.
  const ui::Color c = kPalette[k % 8];
  // The bar's left corners follow the strip's rounding: a rounded rectangle clipped to the bar.
  p.push_clip(sl.bar);
  // The rectangle is 8 points wide so that its rounded right corners fall outside the 3-point
  // clip.
  p.rect_filled({sl.bar.min, {sl.bar.min.x + 8, sl.bar.max.y}}, 4.0f, c);
  p.pop_clip();
  p.circle_filled(sl.disc, 10.0f, c);
  widgets::num(p, sl.disc, ui::Anchor::center(), uint64_t(k + 1), 10.0f, palette::kBandNumber);
  auto caption = [&](float x, float top, std::string_view text) {
    widgets::caps(p, {x + 1, top + 5}, ui::Anchor::left_center(), text, palette::kTextFaint);
  };
  caption(sl.type.min.x, sl.type.min.y, "TYPE");
  // Must test for a cut: for other types the layout leaves `slope` at its default rectangle.
  if (is_cut(b.type)) caption(sl.slope.min.x, sl.slope.min.y, "SLOPE");
  if (sl.note) {
    caption(sl.note->x, sl.note->y, "NOTE");
    widgets::num(p, {sl.note->x + 1, sl.note->y + 24}, ui::Anchor::left_center(), kitx::note_of(b.freq), 10.5f,
                 palette::kTextDim);
  }
  if (sl.note_right)
    widgets::num(p, *sl.note_right, ui::Anchor::right_center(), kitx::note_of(b.freq), 10.5f, palette::kTextDim);
  // The placement and dynamic rectangles start below their captions, unlike the columns, hence the
  // step 12 points back up.
  if (sl.place) caption(sl.place->min.x, sl.place->min.y - 12, "PLACEMENT");
  if (sl.dyn) caption(sl.dyn->min.x, sl.dyn->min.y - 12, "DYNAMIC");
  if (sl.now) {
    caption(sl.now->x, sl.now->y, "NOW");
    // `strip` passes 0 as `live` for a bypassed band, so its reading is dimmed.
    const ui::Color nc = std::fabs(live) > 0.05 ? c : palette::kTextDim;
    widgets::num(p, {sl.now->x + 1, sl.now->y + 24}, ui::Anchor::left_center(), kit::Fmt::show(kit::Fmt::Db, live),
                 10.5f, nc);
  }
}

}  // namespace fx::eq
