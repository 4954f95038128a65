/*
 * Computes and paints the ladder filter's response graph and turns drags on it into cutoff and
 * resonance values. Each frame filter_shown first eases the cutoff and updates the glow in the
 * panel state, then filter_curve answers the response for those values from its cache, and
 * filter_graph maps the Hz and dB pairs to points through filter_x and filter_y. The dot is worked
 * out separately from the parameter values, so it can stand off the curve while the engine
 * modulates the filter.
 */
#include "panels/zorvik/filter.h"

#include <bit>

#include "engine/dsp/zorvik/ladder.h"
#include "engine/dsp/zorvik/synth.h"
#include "panels/zorvik/envelopes.h"

namespace zorvik {

namespace {

using ui::Color;
using ui::Vec2;

// The grid's frequencies with their labels, and its levels.
constexpr std::array<std::pair<double, std::string_view>, 8> kGridHz{{
    {50, "50"}, {100, "100"}, {200, "200"}, {500, "500"}, {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}}};
constexpr std::array<double, 5> kGridDb{12, 0, -12, -24, -36};

// The fill's triangles: for each step the pairs (top i, bottom i, top i + 1) and (bottom i,
// bottom i + 1, top i + 1), top vertices even and bottom ones odd.
constexpr std::array<uint32_t, 6 * (kFilterPoints - 1)> kFillIndices = [] {
  std::array<uint32_t, 6 * (kFilterPoints - 1)> idx{};
  // The loop stops one point early because each step also uses the next pair: the last step, i =
  // 159, reaches vertex 321, the last of the 322.
  for (uint32_t i = 0; i + 1 < kFilterPoints; ++i) {
    const uint32_t t = 2 * i, b = t + 1;
    idx[6 * i] = t;
    idx[6 * i + 1] = b;
    idx[6 * i + 2] = t + 2;
    idx[6 * i + 3] = b;
    idx[6 * i + 4] = b + 2;
    idx[6 * i + 5] = t + 2;
  }
  return idx;
}();

// The clamp comes before the conversion because a float outside the byte's range has no defined
// result; fractions are cut off, not rounded.
Color channel_rgb(float r, float g, float b) {
  auto c = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
  return Color::rgb(c(r), c(g), c(b));
}

}  // namespace

// The index of a label is the parameter value that rseg sends, so the order here must follow the
// parameter's.
const std::array<std::string_view, 4> kSlopeLabels{"6", "12", "18", "24"};
const std::array<std::string_view, 4> kKeytrackLabels{"0", "\xE2\x85\x93", "\xE2\x85\x94", "1"};

FilterLayout filter_layout(ui::Rect c, bool full) {
  FilterLayout l;
  // The height taken off the bottom leaves room for the knobs: one row in the compact layout,
  // taller knobs and the stacked choices in the full one.
  l.graph = {c.min, {c.max.x, c.max.y - (full ? 112.0f : 70.0f)}};
  l.y = l.graph.max.y + (full ? 40.0f : 30.0f);
  // One fifth of the width that the knobs share; the full layout leaves the remaining 32% to the
  // choices column.
  l.w = (full ? 0.68f : 1.0f) * c.width() / 5;
  return l;
}

float filter_x(ui::Rect g, double hz) {
  // Three decades span the width inside a 6 point margin, so 200 Hz lies a third of the way
  // across. The frequency is not clamped, and it must be above 0 for the logarithm.
  return g.min.x + 6 + float(std::log10(hz / 20) / 3) * (g.width() - 12);
}

float filter_y(ui::Rect g, double db) {
  // The 72 dB range puts 0 dB a third of the way down; levels beyond the range rest on the edge.
  return g.min.y + 8 + float((24 - std::clamp(db, -48.0, 24.0)) / 72) * (g.height() - 16);
}

double filter_db(int slope, double hz, double cutoff, double resonance, double comp) {
  const double m = dsp::zorvik::ladder::Ladder::response(std::min(slope, 3), hz, cutoff, kFilterRate,
                                                          4.5 * std::clamp(resonance, 0.0, 1.0), comp)
                       .magnitude;
  // The floor of one millionth holds silence at -120 dB, where the logarithm of 0 would give minus
  // infinity.
  return 20 * std::log10(std::max(m, 0.000001));
}

// Call this once per frame: each call moves the eased cutoff and the glow one step further.
FilterShown filter_shown(ZorvikUi& st, double cutoff, double resonance, const dsp::tap::FxTap* tap, bool live) {
  double c = cutoff;
  if (live) {
    const float engine = tap_level(tap, dsp::zorvik::synth::kWordCutoff);
    // tap_level gives 0 without a tap, and then the parameter's cutoff stays the target.
    if (engine > 0) c = engine;
  }
  // Raising the ratio to 0.45 moves evenly in pitch: from 1000 Hz towards 4000 Hz the first step
  // lands near 1866 Hz. With no positive cutoff stored, the target is taken at once, which also
  // avoids dividing by 0.
  if (st.shown_cutoff > 0) c = double(st.shown_cutoff) * std::pow(c / double(st.shown_cutoff), 0.45);
  st.shown_cutoff = float(c);
  double r = resonance;
  if (live) {
    st.filter_glow = std::max(tap_level(tap, dsp::zorvik::synth::kWordFilterEnv), st.filter_glow * 0.9f);
    r = tap_level(tap, dsp::zorvik::synth::kWordResonance);
  } else {
    st.filter_glow *= 0.85f;
  }
  return {float(std::clamp(c, 20.0, 20000.0)), float(r)};
}

const FilterCurve& filter_curve(ZorvikUi& st, float cutoff, float resonance, int slope, float comp, ui::Rect g) {
  // Dropping the low 8 bits of the floats leaves 15 mantissa bits, so changes far too small to
  // see, such as the tail of the easing, reuse the stored curve.
  const FilterCurve::Key key{std::bit_cast<uint32_t>(cutoff) >> 8, std::bit_cast<uint32_t>(resonance) >> 8, slope, comp,
                             int32_t(g.width()), int32_t(g.height())};
  if (st.filter_curve && st.filter_curve->key == key) return *st.filter_curve;
  // The existing object is refilled in place, so its count of computations carries on and its
  // point storage is reused. The reference answered points into the panel state and shows new
  // values after the next recomputation.
  FilterCurve& c = st.filter_curve ? *st.filter_curve : st.filter_curve.emplace();
  c.key = key;
  c.points.resize(kFilterPoints);
  for (size_t i = 0; i < kFilterPoints; ++i) {
    // Equal steps of i are equal steps in pitch; the middle point, i = 80, lies at about 632 Hz.
    const double hz = 20 * std::pow(1000.0, double(i) / double(kFilterPoints - 1));
    c.points[i] = {float(hz), float(filter_db(slope, hz, cutoff, resonance, comp))};
  }
  ++c.computed;
  return c;
}

void filter_graph(ui::Painter& p, ui::Rect g, const FilterCurve& curve, float a, bool full, std::optional<float> live_x) {
  p.rect_filled(g, 6, palette::kZorvikWell);
  for (const auto& [hz, label] : kGridHz) {
    const float x = filter_x(g, hz);
    p.line({x, g.min.y + 4}, {x, g.max.y - 4}, palette::kZorvikGrid, 1);
    if (full) widgets::text(p, {x + 3, g.max.y - 9}, ui::Anchor::left_center(), label, 8.5f, palette::kZorvikDim);
  }
  for (const double db : kGridDb) {
    const float y = filter_y(g, db);
    p.line({g.min.x + 4, y}, {g.max.x - 4, y}, db == 0 ? palette::kZorvikZeroDb : palette::kZorvikGrid, 1);
  }

  const size_t n = std::min(curve.points.size(), kFilterPoints);
  std::array<Vec2, kFilterPoints> line;
  std::array<ui::MeshVertex, 2 * kFilterPoints> fill;
  // The glow only raises opacity, from 0.22 at rest to 0.72 at full glow.
  const float fill_o = std::clamp(0.22f + 0.5f * a, 0.0f, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    line[i] = {filter_x(g, curve.points[i][0]), filter_y(g, curve.points[i][1])};
    const float s = 0.6f * float(i) / 161;
    const Color top = channel_rgb(std::round(255 - 9 * s), std::round(92 + 97 * s), std::round(53 + 37 * s));
    fill[2 * i] = {line[i], alpha(top, fill_o)};
    // The lower vertex shares the x of its curve point, so the fill hangs straight down to just
    // above the graph's bottom edge.
    fill[2 * i + 1] = {{line[i].x, g.max.y - 2}, Color{}};
  }
  const float t = 0.25f + 0.4f * a;
  p.push_clip(g.inset(1));
  // The index table addresses every vertex, so a shorter curve gets its line but no fill, whose
  // remaining vertices would be unset.
  if (n == kFilterPoints) p.mesh(fill, kFillIndices);
  const std::span<const Vec2> pts(line.data(), n);
  p.polyline(pts, false, alpha(palette::kZorvikOrange, std::clamp(0.12f + 0.2f * a, 0.0f, 1.0f)), 6);
  p.polyline(pts, false, channel_rgb(255 - 9 * t, 143 + 46 * t, 63 + 27 * t), 2);
  if (live_x) p.line({*live_x, g.min.y + 6}, {*live_x, g.max.y - 6}, alpha(palette::kZorvikAmber, 0.6f), 1);
  p.pop_clip();
  p.rect(g, 6, palette::kZorvikBorder, 1);
}

void filter_dot(ui::Painter& p, ui::Rect g, double cutoff, double resonance, int slope, double comp, bool hot) {
  const double fc = std::clamp(cutoff, 20.0, 20000.0);
  // The response is taken at the cutoff itself, which gives the height at which the dot meets the
  // curve of the unmodulated values.
  const Vec2 at{filter_x(g, fc), filter_y(g, filter_db(slope, fc, fc, resonance, comp))};
  p.circle_filled(at, hot ? 11.0f : 9.0f, alpha(palette::kZorvikOrange, 0.25f));
  p.circle_filled(at, 5.5f, hot ? palette::kWhite : palette::kZorvikAmber);
  p.circle(at, 5.5f, palette::kZorvikOutline, 1.2f);
}

double filter_cutoff_map(const dsp::ParamSpec& row, double start, float dx, float width, bool fine) {
  const double move = double(dx) / std::max(double(width), 1e-6) * (fine ? 0.25 : 1.0);
  // The movement is added on the knob's scale, so crossing the whole graph covers the parameter's
  // full range, or a quarter of it with Shift.
  return denorm(row, norm(row, start) + move);
}

double filter_resonance_map(double start, float dy, float height, bool fine) {
  // On a graph 200 points high, dragging up by 50 adds 0.25, or 0.0625 with Shift.
  const double move = double(dy) / std::max(double(height), 1e-6) * (fine ? 0.25 : 1.0);
  return std::clamp(start - move, 0.0, 1.0);
}

std::string filter_res_text(double r, size_t slope) {
  return fmt::format("res {:.0f}%  \xC2\xB7  {} dB{}", r * 100, kSlopeLabels[std::min(slope, size_t(3))],
                     r >= kSelfOscillating ? "  \xC2\xB7  self-oscillating" : "");
}

Color drive_colour(double d) { return ui::mix(palette::kZorvikQuiet, palette::kZorvikOrange, float(std::clamp(d, 0.0, 1.0))); }

// This only draws and senses; the caller sends the next slope on a click, wrapping from 24 dB back
// to 6.
ui::Response slope_button(const ui::Ui& ui, ui::Rect r, ui::Id id, size_t slope) {
  const ui::Response resp = ui::sense(ui, r, id);
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 4, resp.hovered ? palette::kZorvikRaised : palette::kZorvikWell);
  p.rect(r, 4, palette::kZorvikSlopeEdge, 1);
  const Vec2 dot{r.min.x + 9, r.centre().y};
  p.circle_filled(dot, 5, alpha(palette::kZorvikOrange, 0.25f));
  p.circle_filled(dot, 2.8f, palette::kZorvikOrange);
  widgets::text(p, {r.min.x + 17, r.centre().y}, ui::Anchor::left_center(),
                fmt::format("{} dB", kSlopeLabels[std::min(slope, size_t(3))]), 10.5f, palette::kZorvikBright);
  return resp;
}

}  // namespace zorvik
