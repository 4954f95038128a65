/*
 * Turns a tube EQ curve into pixels: the response graph with its spectrum, the head line, the gain
 * handles and the rectangles of the control strip. TubeModel holds the four filter sections and
 * gives their levels at a frequency, and TubeScale maps those levels to y. The graph and the
 * handles share both, which keeps a handle on the line. tube_hash guards the cached point lists,
 * so the sections are evaluated across the axis only when a list has to be rebuilt.
 */
#include "panels/fx/color/tubeeq_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/dsp/color/tubeeq.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/head.h"
#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::color {

namespace {

// The panel builds its handle axis with the same 16 and 24000; if the two differ, the handles
// slide off the curve.
constexpr double kLo = 16.0, kHi = 24000.0;

ui::Color shade(ui::Color c, bool dimmed) { return dimmed ? palette::kTextFaint : c; }

}  // namespace

TubeModel::TubeModel(const dsp::color::tubeeq::Curve& curve, double sample_rate) : rate(sample_rate) {
  // The order of the rows matters: the graph takes sections 0 and 1 as the low pair and 2 and 3 as
  // the high pair.
  const auto rows = curve.sections();
  for (size_t k = 0; k < rows.size(); ++k)
    sections[k].set(rows[k].kind, float(sample_rate), rows[k].freq_hz, rows[k].q, rows[k].gain_db);
}

std::array<double, 4> TubeModel::levels(double freq_hz) const {
  std::array<double, 4> out{};
  for (size_t k = 0; k < sections.size(); ++k) out[k] = dynamics::section_db(sections[k], freq_hz, rate);
  return out;
}

// Decibels add because the sections run in series. The panel places its handles with this sum,
// worked out at the exact frequency, not read from the cached points.
double TubeModel::total(double freq_hz) const {
  const std::array<double, 4> l = levels(freq_hz);
  return l[0] + l[1] + l[2] + l[3];
}

// Levels stop 2 dB beyond the scale, so a larger sum runs flat just outside the outer grid lines.
float TubeScale::y(double level) const {
  return yc - float(std::clamp(level, double(-d - 2), double(d + 2))) * p;
}

TubeScale tube_scale(ui::Rect g, double max_gain) {
  TubeScale s;
  s.g = g;
  // The largest gain picks the range. With a gain of 4 and a graph 200 high, d is 6 and p is (100
  // - 16) / 6 = 14 pixels per dB. At a height of 32 or less p is not positive, and the panel then
  // leaves the handles out.
  s.d = max_gain <= 4.5 ? 6.0f : max_gain <= 10 ? 12.0f : 18.0f;
  s.p = ((g.max.y - g.min.y) / 2 - 16) / s.d;
  s.yc = (g.min.y + g.max.y) / 2 - 4;
  return s;
}

uint64_t tube_hash(const dsp::color::tubeeq::Curve& c, double sample_rate, ui::Rect g) {
  // The cached points are absolute pixels, so the position of the graph counts as well as its
  // size. Anything new that shapes the points must join this list, or old curves stay on screen.
  const float values[] = {c.low_freq,     c.low_boost_db, c.low_cut_db,  c.high_freq, c.high_boost_db,
                          c.high_width,   c.high_cut_freq, c.high_cut_db, float(sample_rate),
                          g.min.x,        g.min.y,        g.width(),     g.height()};
  return hkey(values);
}

std::string_view tube_legend(double boost_db, double cut_db) {
  const bool boost = boost_db > 0.5, cut = cut_db > 0.5;
  if (boost && cut) return "LOW: BOOST + CUT = DEEP AND TIGHT";
  if (boost) return "LOW: SHELF BOOST";
  if (cut) return "LOW: SHELF CUT";
  return {};
}

std::string tube_handle_label(std::string_view label, float direction, double gain) {
  // Gains that would round to 0.0 lose their sign. Otherwise the sign comes from the direction, as
  // cuts arrive as positive amounts: 3 with direction -1 reads as minus 3.0.
  if (std::fabs(gain) < 0.05) return fmt::format("{} 0", label);
  return fmt::format("{} {}{:.1f}", label, direction > 0 ? "+" : "\xE2\x88\x92", gain);
}

// Draws from back to front and sets no clip of its own; the caller clips to the well. `hash` must
// be made from the same curve, rate and graph rectangle as `m` and `sc`.
void tube_graph(ui::Painter& p, ui::Rect c, const TubeScale& sc, const TubeModel& m, uint64_t hash,
                std::string_view instance, FxMeters& meters, const dsp::tap::FxTap* tap, double now, bool dimmed) {
  const ui::Rect& g = sc.g;
  const float w = g.width();
  dynamics::under_title(p, c);
  const kitx::FreqAxis axis{g, kLo, kHi};
  axis.grid(p);
  for (float v : {-sc.d, -sc.d / 2, sc.d / 2, sc.d}) {
    // The half pixel centres a one-pixel line on a pixel row.
    const float line = std::round(sc.y(v)) + 0.5f;
    p.line({g.min.x, line}, {g.max.x, line}, palette::kGridMinor, 1.0f);
    widgets::num(p, {g.min.x + 5, line - 6.5f}, ui::Anchor::left_center(), fmt::format("{:+.0f}", v), 8.5f,
                 palette::kTextFaint);
  }
  p.line({g.min.x, sc.yc}, {g.max.x, sc.yc}, palette::kUnity, 1.0f);

  // The output spectrum behind the curves.
  const float dt = analyser_step(meters, now);
  namespace tr = dsp::color::tubeeq::trace;
  if (tap && tap->rings.size() > tr::kOutput) {
    kitx::Analyzer& an = meters.analyzers[0];
    // One bin per 3 pixels within limits: 600 pixels give 200 bins, while 120 would give 40 and
    // are raised to 48.
    const uint32_t bins = uint32_t(std::clamp(int(std::floor(w / 3)), 48, 400));
    an.update(*tap->rings[tr::kOutput], axis, bins, tap->rate(), dt, 4.5f);
    if (!an.silent()) {
      const ui::Color s = shade(kTubeHigh, dimmed);
      kitx::fill_grad(p, an.points(g, -90, -6), ui::at_opacity(s, 30), ui::at_opacity(s, 2), c.max.y);
    }
  }

  // The curves: N + 1 points along the axis, the four sections evaluated once per point on the
  // frame that rebuilds any of them.
  const size_t n = size_t(std::max(std::floor(w / 2), 16.0f));
  // x is linear in i while the frequency grows geometrically, which matches the logarithmic axis:
  // halfway along, the frequency is 16 * sqrt(1500), about 620 Hz.
  auto x_at = [&](size_t i) { return g.min.x + w * float(i) / float(n); };
  // Filled by the first list that needs rebuilding and shared by the others; it stays empty when
  // every list comes from the cache.
  std::optional<std::vector<std::array<double, 4>>> levels;
  auto level_at = [&](size_t i) -> const std::array<double, 4>& {
    if (!levels) {
      levels.emplace(n + 1);
      for (size_t k = 0; k <= n; ++k) (*levels)[k] = m.levels(kLo * std::pow(kHi / kLo, double(k) / double(n)));
    }
    return (*levels)[i];
  };
  // `part` is both the cache slot and the choice of sum: 0 for all sections, 1 for the low pair, 2
  // for the high pair. Slot 3 holds the zero line.
  auto curve = [&](uint8_t part) {
    return cached(slot(instance, part), hash, [&] {
      Points out(n + 1);
      for (size_t i = 0; i <= n; ++i) {
        const std::array<double, 4>& l = level_at(i);
        const double v = part == 0 ? l[0] + l[1] + l[2] + l[3] : part == 1 ? l[0] + l[1] : l[2] + l[3];
        out[i] = {x_at(i), sc.y(v)};
      }
      return out;
    });
  };
  const Points total = curve(0), low = curve(1), high = curve(2);
  const Points zero = cached(slot(instance, 3), hash, [&] {
    Points out(n + 1);
    for (size_t i = 0; i <= n; ++i) out[i] = {x_at(i), sc.yc};
    return out;
  });
  const ui::Color lc = shade(kTubeLow, dimmed), hc = shade(kTubeHigh, dimmed);
  kitx::fill_between(p, low, zero, ui::at_opacity(lc, 25));
  kitx::fill_between(p, high, zero, ui::at_opacity(hc, 25));
  p.polyline(low, false, ui::at_opacity(lc, 140), 1.0f);
  p.polyline(high, false, ui::at_opacity(hc, 140), 1.0f);
  kitx::fill_between(p, total, zero, ui::at_opacity(palette::kWhite, 12));
  p.polyline(total, false, shade(kTubeTotal, dimmed), 2.2f);
}

void tube_head(ui::Painter& p, ui::Rect c, double boost_db, double cut_db, double drive, bool dimmed) {
  const std::string_view legend = tube_legend(boost_db, cut_db);
  const dynamics::Tag tag{legend, shade(kTubeLow, dimmed)};
  // The span points at the local tag, so it is valid only during this call.
  const std::span<const dynamics::Tag> tags = legend.empty() ? std::span<const dynamics::Tag>{} : std::span(&tag, 1);
  if (drive <= 0.01)
    dynamics::head(p, c, "RESPONSE", tags, "TUBE OFF", palette::kTextFaint);
  else
    dynamics::head(p, c, "RESPONSE", tags, "TUBE " + pct(drive), shade(kTubeDrive, dimmed));
}

void tube_handle_draw(ui::Painter& p, ui::Rect g, float x, float y, bool active, float direction, double gain,
                      std::string_view label, ui::Color color) {
  const ui::Color ring = active ? palette::kWhite : color;
  const float radius = active ? 6.5f : 5.5f;
  p.circle_filled({x, y}, radius, palette::kBackground);
  p.circle({x, y}, radius, ring, 2.0f);
  // Only the label is kept 34 pixels from the edges; the handle stays at its frequency. std::clamp
  // needs a graph at least 68 wide.
  const float lx = std::clamp(x, g.min.x + 34, g.max.x - 34);
  const float ly = direction > 0 ? y - 15 : y + 15;
  widgets::caps(p, {lx, ly}, ui::Anchor::center(), tube_handle_label(label, direction, gain), ring);
}

TubeStrip tube_strip(ui::Rect s, float k, float rh) {
  TubeStrip t;
  const float ws = s.width(), xs = s.min.x + 0.36f * ws;
  t.bar = {{s.min.x + 8, s.min.y + 4}, {xs - 8, s.min.y + 6}};
  t.low_freq = {{s.min.x + 12, s.min.y + 22}, {xs - 12, s.min.y + 44}};
  // The smallest limit wins: with k 40 and a strip of 800 by 150 they are 64, 86.4 and 58, so 58.
  // The centres lie 0.4 of the low section apart and the size is at most 0.3 of it, so the knobs
  // cannot touch.
  t.low_knob = std::min({1.6f * k, 0.3f * 0.36f * ws, (s.max.y - (s.min.y + 44)) - 48});
  const float ly = s.min.y + 52 + t.low_knob / 2;
  t.low_boost = {s.min.x + 0.3f * 0.36f * ws, ly};
  t.low_cut = {s.min.x + 0.7f * 0.36f * ws, ly};
  t.separator_x = xs;

  const float xh = xs + 10, xr = s.max.x - 6, w = 0.56f * (xr - xh);
  t.high_knob = 0.82f * k;
  const float y0 = s.min.y + 8, y1 = s.min.y + 8 + rh;
  t.high_freq = {{xh, y0 + 14}, {xh + w - 8, y0 + 36}};
  // The cap keeps BOOST and WIDTH close together around the middle of the free space when the
  // strip is wide.
  const float slot1 = std::min((xr - (xh + w)) / 2, t.high_knob + 62);
  const float mid1 = (xh + w + xr) / 2;
  t.high_boost = {mid1 - slot1 / 2, y0 + t.high_knob / 2 + 2};
  t.width = {mid1 + slot1 / 2, y0 + t.high_knob / 2 + 2};
  t.high_atten_freq = {{xh, y1 + 14}, {xh + 0.62f * w, y1 + 36}};
  // The second row splits what its selector leaves into three equal slots, with the knobs at their
  // centres.
  const float rw = (xr - xh) - 0.62f * w, slot2 = rw / 3, x2 = xh + 0.62f * w;
  const float ky = y1 + t.high_knob / 2 + 2;
  t.high_cut = {x2 + slot2 / 2, ky};
  t.tube = {x2 + 1.5f * slot2, ky};
  t.output = {x2 + 2.5f * slot2, ky};
  return t;
}

}  // namespace fx::color
