/*
 * Maps where a time effect reads within its window against where it plays, and supplies the
 * geometry, colours and texts of the controls around that map. Raw parameters pass through
 * ht_params and meter words through ht_now, which bring the mode and the window index into range
 * before conversion to integers. ht_map_view then derives the plot's mapping with ht_map and has
 * ht_map_plot draw the input bars, the grid, the read path from ht_read_at and the playhead.
 * Positions and reads are fractions of the window, 0 at its start and 1 at its end.
 */
#include "panels/fx/vocal_rhythm/halftime_panel.h"

#include "panels/fx/dynamics/frame.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/color_ops.h"

namespace fx::vocal_rhythm {

namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// A line on the pixel grid: 1-point lines at half-pixel positions stay sharp.
float on_pixel(float v) { return std::round(v) + 0.5f; }

}  // namespace

// A slice of 0.25 in a length of 4 gives 0.0625. A zero length gives infinity, clamped to 1, or
// NaN when the slice is zero too, which also becomes 1. The lower limit keeps later divisions by
// the share finite.
double HtParams::slice_share() const {
  const double s = slice / length;
  return std::isnan(s) ? 1.0 : std::clamp(s, 0.005, 1.0);
}

HtParams ht_params(double mode, double length, double slice, double pattern) {
  HtParams hp;
  // NaN is caught first and the range is limited before the cast, because converting NaN or an
  // out-of-range value to an integer is undefined.
  hp.mode = HtMode(std::isnan(mode) ? 0 : int(std::clamp(std::round(mode), 0.0, 3.0)));
  hp.length = length;
  hp.slice = slice;
  hp.pattern = std::isnan(pattern) ? 0u : uint32_t(std::clamp(std::round(pattern), 0.0, 255.0));
  return hp;
}

HtNow ht_now(const dsp::tap::FxTap* tap) {
  namespace m = dsp::vocal_rhythm::halftime::meter;
  HtNow n;
  n.phase = std::clamp(meter_word(tap, m::kPhase), 0.0f, 1.0f);
  // Kept unclamped here; ht_map_plot limits it to the map's range when placing the dot.
  n.read = meter_word(tap, m::kRead);
  n.window = int(std::clamp(std::round(meter_word(tap, m::kWindow)), 0.0f, 7.0f));
  n.wet = meter_word(tap, m::kWet);
  n.seconds = meter_word(tap, m::kWindowLength);
  n.capped = meter_word(tap, m::kCapped) > 0.5f;
  return n;
}

HtMap ht_map(Rect P, const HtParams& hp) {
  HtMap m;
  m.xa = P.min.x + 34;
  m.xb = P.max.x - 10;
  m.ybot = P.max.y - 16;
  m.ytop = P.min.y + 8;
  // Reverse reads backwards from each slice's start, so its first slice reads before the window.
  // The range goes below 0 by one slice, at most half a window.
  m.lo = hp.mode == HtMode::Reverse ? -std::min(hp.slice_share(), 0.5) : 0.0;
  return m;
}

// Expects u in 0..1 and sf above 0. With u 0.6 and sf 0.25 the current slice starts at 0.5:
// Stutter gives 0.1, its offset replayed from the window's start, and Reverse gives 0.4, as far
// before the slice start as u is past it.
double ht_read_at(HtMode mode, double u, double sf) {
  switch (mode) {
    case HtMode::Halftime: return u / 2;
    case HtMode::Stutter: return u - std::floor(u / sf) * sf;
    case HtMode::Reverse: return 2 * (std::floor(u / sf) * sf) - u;
    // The slope is (1 - u) to the power 1.5, so reading starts at full speed, slows to a halt and
    // ends at 0.4.
    case HtMode::TapeStop: return (1 - std::pow(1 - u, 2.5)) / 2.5;
  }
  return u;
}

int ht_columns(const HtParams& hp) {
  if (!hp.sliced()) return 4;
  // A share of 0.25 gives 4 columns; the smallest share, 0.005, would give 200 and is held at 64.
  return int(std::clamp(std::round(1 / hp.slice_share()), 1.0, 64.0));
}

// Leaves 38 points below: the pattern row's 30 and a gap of 8.
Rect ht_well(Rect V) { return {V.min, {V.max.x, V.max.y - 38}}; }

Rect ht_pattern_row(Rect V) { return {{V.min.x, V.max.y - 30}, V.max}; }

Rect ht_cell(Rect V, int i) {
  // The spacing of the cells, of which 4 points are gap. A width of 464 gives 50, so cell 2 starts
  // 164 points in and is 46 wide.
  const float c = std::max((V.width() - 64) / 8, 10.0f);
  const float x = V.min.x + 64 + c * float(i);
  return {{x, V.max.y - 30}, {x + c - 4, V.max.y}};
}

Color ht_cell_fill(bool set, bool playing, bool hovered, Color accent) {
  // Hover shows only on unset cells and playing only on set ones.
  if (!set) return hovered ? palette::kControlHover : palette::kControl;
  return ui::mix(palette::kControl, accent, playing ? 0.75f : 0.38f);
}

// Four toggles, each with a gap of 6, share the height: 232 gives 200 / 4 - 6 = 44.
float ht_mode_height(Rect S) { return std::clamp((S.height() - 32) / 4 - 6, 20.0f, 44.0f); }

Rect ht_mode_toggle(Rect S, int i) {
  const float h = ht_mode_height(S);
  const float y = S.min.y + 22 + float(i) * (h + 6);
  return {{S.min.x + 8, y}, {S.max.x - 8, y + h}};
}

std::string ht_capped_text(float seconds) { return fmt::format("WINDOW CAPPED AT {:.1f} S", seconds); }

std::string_view ht_state_text(bool live, const HtNow& now) {
  if (!live) return "STOPPED";
  return now.affecting() ? "AFFECTING NOW" : "PASSING THROUGH";
}

// The number of history values since the window began: phase 0.5 of 2 s at 120 a second gives 120.
// The result is at least 1, also when the product is not finite.
size_t ht_history_count(const HtNow& now, float rate) {
  const double m = double(now.phase) * std::max(double(now.seconds), 0.05) * double(rate);
  return std::isfinite(m) ? size_t(std::clamp(std::round(m), 1.0, 1023.0)) : 1;
}

void ht_map_plot(ui::Painter& p, const HtMap& m, const HtParams& hp, const HtNow& now, bool live,
                 std::span<const float> hist, Color accent, std::span<Vec2> work) {
  const double sf = hp.slice_share();

  // The input heard so far in the window, one bar per value up to the playhead.
  if (live && !hist.empty()) {
    const size_t n = hist.size();
    const float span = m.xb - m.xa;
    // The spacing of the bars less a gap of 1 point: 50 bars over 200 points are 3 wide.
    const float width = std::clamp(now.phase * span / float(n) - 1, 1.0f, 6.0f);
    const float tall = 0.22f * (m.ybot - m.ytop);
    const Color c = ui::at_opacity(palette::kTraceIn, 114);
    for (size_t k = 0; k < n; ++k) {
      // The floor avoids the logarithm of 0. Bars span -60 to 0 dB, so a value of 0.1, at -20 dB,
      // gets two thirds of the full height.
      const float db = 20 * std::log10(std::max(hist[k], 1e-7f));
      const float h = tall * std::clamp((db + 60) / 60, 0.0f, 1.0f);
      // Written as a negation so that a NaN height is skipped along with zero.
      if (!(h > 0)) continue;
      const float x = m.xa + span * now.phase * float(k) / float(n);
      p.line({x, m.ybot}, {x, m.ybot - h}, c, width);
    }
  }

  // The grid: a column per slice (4 for the modes without slices), the start, middle and end.
  const int q = ht_columns(hp);
  for (int k = 0; k <= q; ++k) {
    const float x = on_pixel(m.x(double(k) / q));
    p.line({x, m.ytop}, {x, m.ybot}, k == 0 || q == 1 ? palette::kLine : palette::kGridMinor, 1);
  }
  for (double r : {0.0, 0.5, 1.0}) {
    const float y = on_pixel(m.y(r));
    p.line({m.xa, y}, {m.xb, y}, palette::kGridMinor, 1);
  }

  // The dry path reads where it plays; the effect's path is broken at its jumps.
  const Vec2 dry[] = {{m.xa, m.y(0)}, {m.xb, m.y(1)}};
  kitx::dashed(p, dry, kitx::Stroke{1, palette::kTextFaint}, 4, 4);
  size_t from = 0, at = 0;
  double prev = 0;
  // Draws the stretch collected since the last break and starts the next one behind it in the same
  // buffer. A lone point makes no line and is dropped.
  auto flush = [&] {
    if (at - from >= 2) p.polyline(work.subspan(from, at - from), false, accent, 2.2f);
    from = at;
  };
  const size_t points = std::min(work.size(), kPathPoints);
  for (size_t k = 0; k < points; ++k) {
    // Divides by the full point count, so a shorter work buffer cuts the path off early instead of
    // stretching it.
    const double u = double(k) / double(kPathPoints - 1);
    const double r = ht_read_at(hp.mode, u, sf);
    // Flushing before the new point is stored keeps the jump itself undrawn. With slices of 0.25,
    // Stutter falls by nearly 0.25 at each boundary, well over the limit.
    if (k > 0 && std::fabs(r - prev) > 0.08) flush();
    work[at++] = {m.x(u), m.y(r)};
    prev = r;
  }
  flush();

  // The playhead: a dot where the effect reads while it is wet, else where the dry sound is.
  if (live) {
    const float xp = m.x(now.phase);
    p.line({xp, m.ytop}, {xp, m.ybot}, ui::at_opacity(palette::kWhite, 153), 1);
    if (now.affecting()) {
      const Vec2 c{xp, m.y(std::clamp(double(now.read), m.lo, 1.0))};
      p.circle_filled(c, 5, palette::kWhite);
      p.circle(c, 5, accent, 2);
    } else {
      p.circle_filled({xp, m.y(now.phase)}, 3.5f, palette::kTextDim);
    }
  }
}

void ht_map_view(ui::Painter& p, Rect V, const HtParams& hp, const HtNow& now, bool live, bool tapped,
                 std::span<const float> hist, Color accent, std::span<Vec2> work) {
  const Rect W = ht_well(V);
  kitx::well(p, W);
  p.push_clip(W.inset(1));
  const HtMap m = ht_map(dynamics::under_title(p, W), hp);
  ht_map_plot(p, m, hp, now, live && tapped, hist, accent, work);
  widgets::num(p, {m.xa - 4, m.y(0)}, ui::Anchor::right_center(), "start", 8, palette::kTextFaint);
  widgets::num(p, {m.xa - 4, m.y(1)}, ui::Anchor::right_center(), "end", 8, palette::kTextFaint);
  widgets::num(p, {m.xa, m.ybot + 9}, ui::Anchor::left_center(), "0", 8, palette::kTextFaint);
  widgets::num(p, {m.xb, m.ybot + 9}, ui::Anchor::right_center(), beats_label(hp.length), 8, palette::kTextFaint);

  // The head: the mode and the key, or, while the device shortened the window, the mode and the
  // window it plays (in the key's place, which the caption would cover).
  const size_t mi = size_t(hp.mode);
  if (tapped && now.capped) {
    // The caption is drawn first because its measured left edge limits the width left for the
    // title.
    const Rect c = widgets::caps(p, {W.max.x - 8, W.min.y + 10}, ui::Anchor::right_center(),
                                 ht_capped_text(now.seconds), palette::kReduction);
    title_key(p, {W.min, {c.min.x - 8, W.max.y}}, kModeTitles[mi], kModeNames[mi], {});
  } else {
    title_key(p, W, kModeTitles[mi], kModeNames[mi], {{"READS FROM", accent}});
  }
  p.pop_clip();
  // Drawn after the clip is popped, since the clip lies 1 point inside the well's edge.
  kitx::well_frame(p, W);
}

}  // namespace fx::vocal_rhythm
