/*
 * Turns a rig's level curves into a logarithmic frequency chart and measures wrapped advice text
 * for callers that must know its height first. The chart picks its source each call: the report's
 * two envelopes if both have the full point count, else the cabinet curve, else bare rules and
 * captions. The peak inside the matched band fixes the level axis, and the axes then place rules,
 * curves and veils. Nothing is kept between calls, and paint order matters because later shapes
 * cover earlier ones.
 */
#include "panels/kavori/views.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/kavori/cab/curve.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"
#include "panels/kitx/graph.h"

namespace kavori {

namespace {

// Six grid points make an octave, so point i + 6 has twice the frequency of point i.
float grid_hz(int i) { return cab::kFirstHz * std::exp2(float(i) / 6.0f); }

// The x of a frequency and the y of a level on the chart.
struct Axes {
  float left, right, top, bottom, db_top, db_bottom;
  float x(float hz) const {
    // Equal frequency ratios take equal widths: 30 Hz lands on left, 16000 Hz on right, and 75 Hz
    // about 14.6 % of the way across. The floor of 1 Hz keeps the logarithm finite; the result is
    // not clamped to the chart.
    return left + (right - left) * std::log(std::max(hz, 1.0f) / Chart::kLowHz) / std::log(Chart::kHighHz / Chart::kLowHz);
  }
  float y(float db) const {
    // A level that is no number sits at the bottom of the range.
    const float t = std::isnan(db) ? -0.05f : std::clamp((db - db_bottom) / (db_top - db_bottom), -0.05f, 1.05f);
    return bottom - (bottom - top) * t;
  }
};

// The curve must reach index kLastPoint, as there is no bounds check here; spectra calls this only
// for curves of cab::kPoints values.
std::vector<ui::Vec2> curve_points(const Axes& ax, const std::vector<float>& curve) {
  std::vector<ui::Vec2> pts;
  pts.reserve(Chart::kLastPoint - Chart::kFirstPoint + 1);
  for (int i = Chart::kFirstPoint; i <= Chart::kLastPoint; ++i) pts.push_back({ax.x(grid_hz(i)), ax.y(curve[size_t(i)])});
  return pts;
}

// The largest value in the band among the curves' points; NaN values are left out, and a band
// with none at all reads as 0 dB.
float band_peak(std::initializer_list<const std::vector<float>*> curves, Band band) {
  float peak = -INFINITY;
  for (const std::vector<float>* c : curves)
    for (int i = 0; i < int(c->size()); ++i) {
      const float hz = grid_hz(i), v = (*c)[size_t(i)];
      if (hz >= band.low && hz <= band.high && !std::isnan(v)) peak = std::max(peak, v);
    }
  // The peak is still -INFINITY when nothing in the band counted, and the axis arithmetic needs a
  // finite number.
  return std::isfinite(peak) ? peak : 0.0f;
}

// "75 HZ", "9 KHZ": the band edge in kHz rounded to one decimal, shortest.
std::string band_text(Band b) {
  return fmt::format("MATCHED {} HZ \u2013 {} KHZ", b.low, std::round(b.high / 100.0f) / 10.0f);
}

// A 12-long swatch from x and its label 18 to the right of x; answers the label's right edge.
float legend_entry(ui::Painter& p, float x, float y, ui::Color swatch, std::string_view text) {
  p.line({x, y}, {x + 12.0f, y}, swatch, 1.2f);
  return phantom::label(p, ui::Anchor::left_center(), text, palette::kPhantomDim, {x + 18.0f, y}).max.x;
}

}  // namespace

Band matched_band(bool bass) { return bass ? Band{30.0f, 5000.0f} : Band{75.0f, 9000.0f}; }

void spectra(ui::Painter& p, ui::Rect rect, const Derived& d, bool compact) {
  p.push_clip({{rect.min.x, rect.min.y - 2.0f}, {rect.max.x, rect.max.y + 2.0f}});
  const Band band = matched_band(d.bass);
  // Both sizes are checked before any indexing; one envelope of the wrong length drops the pair.
  const bool record = d.report && d.report->target_env.size() == size_t(cab::kPoints) &&
                      d.report->result_env.size() == size_t(cab::kPoints);
  const bool cabinet = !record && d.cab.size() == size_t(cab::kPoints);

  // The level limits are placeholders until the peak is known, so y() must not be called before
  // both are set below.
  Axes ax{rect.min.x, rect.max.x, rect.min.y + (compact ? Chart::kTopCompact : Chart::kTopFull),
          rect.max.y - (compact ? Chart::kBottomCompact : Chart::kBottomFull), 0, 0};
  const float peak = record ? band_peak({&d.report->target_env, &d.report->result_env}, band)
                            : band_peak({&d.cab}, band);
  // Rounds up to a multiple of 6 dB with at least 7 dB of headroom: a peak of 0 gives a top of 12,
  // hence a bottom of -42 for a record or -30 for a cabinet.
  ax.db_top = std::ceil((peak + 7.0f) / 6.0f) * 6.0f;
  ax.db_bottom = ax.db_top - (record ? Chart::kRecordSpanDb : Chart::kCabinetSpanDb);

  // Rules: frequencies, then (full form) every 12 dB, then the baseline.
  for (float hz : Chart::kRules) {
    const float x = std::round(ax.x(hz)) + 0.5f;
    p.line({x, ax.top}, {x, ax.bottom}, palette::kPhantomChartRule, 1.0f);
  }
  if (!compact)
    for (float db = std::ceil(ax.db_bottom / 12.0f) * 12.0f; db <= ax.db_top; db += 12.0f) {
      const float y = std::round(ax.y(db)) + 0.5f;
      p.line({ax.left, y}, {ax.right, y}, palette::kPhantomChartRule, 1.0f);
    }
  const float base = std::round(ax.bottom) + 0.5f;
  p.line({ax.left, base}, {ax.right, base}, palette::kPhantomRule, 1.0f);

  const float echo_step = compact ? 5.0f : 9.0f;
  if (record) {
    // Both curves are sampled at the same grid points, so their x positions match pair by pair for
    // the fill between them.
    const std::vector<ui::Vec2> target = curve_points(ax, d.report->target_env);
    const std::vector<ui::Vec2> tone = curve_points(ax, d.report->result_env);
    kitx::fill_between(p, target, tone, palette::kPhantomBand);
    p.polyline(target, false, palette::kPhantomRecord, 1.1f);
    phantom::ghost_echo(p, tone, palette::kPhantomAccent, 2, echo_step);
    phantom::glow_line(p, tone, palette::kPhantomAccent, 1.4f);
  } else if (cabinet) {
    const std::vector<ui::Vec2> pts = curve_points(ax, d.cab);
    kitx::fill_grad(p, pts, palette::kPhantomCabinetFill, ui::Color{}, ax.bottom);
    phantom::ghost_echo(p, pts, palette::kPhantomAccent, 2, echo_step);
    phantom::glow_line(p, pts, palette::kPhantomCabinet, 1.3f);
  }

  // The veils outside the matched band.
  p.rect_filled({{ax.left, ax.top - 20.0f}, {ax.x(band.low), ax.bottom}}, 0.0f, palette::kPhantomVeil);
  // Painted after the curves to cover them outside the band, and before the legend, whose row the
  // veils reach in the full form. For a bass the low edge is the axis start, so the left veil has
  // no width.
  p.rect_filled({{ax.x(band.high), ax.top - 20.0f}, {ax.right, ax.bottom}}, 0.0f, palette::kPhantomVeil);

  if (!compact) {
    const ui::TextStyle ticks{ui::Family::Num, 8.5f};
    for (size_t i = 0; i < std::size(Chart::kRules); ++i)
      ui::text_anchored(p, ui::Anchor::center(), {std::round(ax.x(Chart::kRules[i])) + 0.5f, rect.max.y - 5.0f}, ticks,
                        palette::kPhantomDim, Chart::kRuleLabels[i]);
    const float y = rect.min.y + 7.0f;
    if (record) {
      // The second entry starts from the measured end of the first, so the two cannot overlap.
      const float right = legend_entry(p, rect.min.x, y, palette::kPhantomRecord, "THE RECORD");
      legend_entry(p, right + 18.0f, y, palette::kPhantomAccent, "THE CAPTURED TONE");
    } else {
      legend_entry(p, rect.min.x, y, palette::kPhantomAccent,
                   !d.summary ? "STARTING RIG CABINET" : d.cab_after ? "CABINET AFTER THE CAPTURE" : "NO CABINET ADDED");
    }
    phantom::label(p, ui::Anchor::right_center(), band_text(band), palette::kPhantomQuiet, {rect.max.x, y});
  }
  p.pop_clip();
}

// Uses the same kAdviceSize that match_face draws with; measuring at another size would break its
// test of whether a limit still fits the column.
float advice_height(const ui::Ui& ui, std::string_view text, float width) {
  return widgets::paragraph_height(ui.painter().fonts(), text, width, kAdviceSize);
}

}  // namespace kavori
