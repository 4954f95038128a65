#include "panels/fx/eq/graph.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iterator>
#include <cstring>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/common/vector_clones.h"
#include "engine/dsp/eq/eq.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::eq {

namespace {

using dsp::eq::BandCfg;
using dsp::eq::BandType;
using dsp::eq::Place;
using ui::Color;
using ui::Vec2;

constexpr Color kSum = Color::hex(0xF4F1EA);
constexpr Color kSecond = Color::hex(0x4FB3C8);
constexpr Color kListen = Color::hex(0xD9B83C);
constexpr Color kNumber = Color::hex(0x121212);

// Colour c at alpha a, premultiplied (rounded to nearest).
Color alpha(Color c, uint8_t a) { return Color::from_straight(c.r, c.g, c.b, a); }
Color lighten_half(Color c) {
  auto ch = [](uint8_t v) { return uint8_t(double(v) + (255.0 - double(v)) * 0.5); };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}
Color darken(Color c, double f) {
  auto ch = [f](uint8_t v) { return uint8_t(double(v) * f); };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}

bool gain_type(const BandCfg& b) { return !b.type.gainless(); }
bool is_cut(const BandCfg& b) { return b.type == BandType::low_cut || b.type == BandType::high_cut; }

// Rounded half away from zero, then moved to the pixel centre.
float pixel_line(float y) { return std::round(y) + 0.5f; }

// A band's response in dB at every t: |H|^2 of one section at all points, multiplied in section
// by section, then 10 log10 of the product floored at 1e-30. The sections' arithmetic is that of
// `BandCurve::db_t` asked point by point, in the same order (so the same products), laid out so
// that several points run at once; the logarithm is the vectorised one, within two units in the
// last place of the library's.
KST_VECTOR_CLONES void response_db(const dsp::eq::BandCurve& c, const double* t, double* db, size_t n) {
  if (c.count == 0) {
    std::fill(db, db + n, 0.0);
    return;
  }
  std::fill(db, db + n, 1.0);
  for (int j = 0; j < c.count; ++j) {
    const dsp::eq::SvfSection& q = c.sections[size_t(j)];
    const double g = q.g, k = q.k, m0 = q.m0, m1 = q.m1, m2 = q.m2, m0k = q.m0 * q.k;
    if (q.one_pole) {
      for (size_t i = 0; i < n; ++i) {
        const double w = t[i] / g;
        const double y = m0 * w;
        db[i] *= (m2 * m2 + y * y) / (1.0 + w * w);
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        const double w = t[i] / g;
        const double re = 1.0 - w * w;
        const double x = m0 * re + m2, y = m0k * w + m1 * w, z = k * w;
        db[i] *= (x * x + y * y) / (re * re + z * z);
      }
    }
  }
  for (size_t i = 0; i < n; ++i) db[i] = std::max(db[i], 1e-30);
  dsp::common::log10_span(db, db, n);
  for (size_t i = 0; i < n; ++i) db[i] *= 10.0;
}

// Curves are drawn through the points that stand for them within a small fraction of a point up
// or down (kitx::thin_series; the graph's points are pixels at scale 1). Strokes, smoothed
// across their width, within kThin: their coverage then moves by a few 255ths at most. Fills
// and dashes, whose edges are hard and take or leave a whole pixel whose centre the edge
// passes, within kThinEdges, about the 1/256 of a pixel a rasteriser places vertices to. Most of
// a band's curve is nearly straight on the logarithmic axis and goes with a handful of points.
constexpr float kThin = 1.0f / 32;
constexpr float kThinEdges = kThin / 8;

// Every point of the series, or the ones that stand for it within `tol` (above 0) and keep its
// crossings of `level`.
void thin_indices(std::span<const Vec2> points, float tol, std::vector<uint32_t>& keep, float level = NAN) {
  if (tol > 0) return kitx::thin_series(points, tol, keep, level);
  keep.resize(points.size());
  for (size_t i = 0; i < keep.size(); ++i) keep[i] = uint32_t(i);
}

// The curve of a band's response at gain g over the frame's abscissas: its points, in `values`
// the response in dB, and the points it is drawn through. Kept in `kept` across frames and made
// again only when the band, the gain or the frame's geometry (`frame`: the rate, the graph, its
// gain range, its abscissas and the thinning tolerance, last) differs, bit for bit, from what it
// was made from.
constexpr size_t kFrameKey = 8;
const FxMeters::KeptCurve& curve(FxMeters::KeptCurve& kept, std::span<const double, kFrameKey> frame, const BandCfg& cfg,
                                 double sr, double g, std::span<const double> t, std::span<const float> xs,
                                 const GainAxis& gain, ui::Rect r) {
  constexpr size_t kOwn = 11, size = kFrameKey + kOwn;
  std::array<double, size> key{};
  std::copy(frame.begin(), frame.end(), key.begin());
  const double own[kOwn] = {cfg.freq, cfg.gain,     cfg.q,  cfg.slope,        cfg.dyn_thresh,        cfg.dyn_range,
                            double(cfg.type.index()), double(cfg.place.index()), double(cfg.on), double(cfg.bypass), g};
  std::copy(own, own + kOwn, key.begin() + ptrdiff_t(frame.size()));
  if (kept.key.size() == size && std::memcmp(kept.key.data(), key.data(), size * sizeof(double)) == 0 &&
      kept.points.size() == t.size())
    return kept;
  kept.key.assign(key.begin(), key.begin() + ptrdiff_t(size));
  static std::atomic<uint64_t> versions{0};
  kept.version = ++versions;
  const dsp::eq::BandCurve c(cfg, sr, g);
  kept.points.resize(t.size());
  kept.values.resize(t.size());
  response_db(c, t.data(), kept.values.data(), t.size());
  for (size_t i = 0; i < t.size(); ++i)
    kept.points[i] = {xs[i], std::clamp(gain.y(std::clamp(kept.values[i], -200.0, 200.0)), r.min.y - 40, r.max.y + 40)};
  // The zero line is where the fills under the curves end: kept crossings keep their outlines.
  const float tol = float(frame[kFrameKey - 1]), edges = tol * (kThinEdges / kThin);
  thin_indices(kept.points, edges, kept.fine, gain.centre);
  kitx::gather(kept.points, kept.fine, kept.outline);
  // The strokes' points are chosen from the outline's, within the rest of the stroke tolerance
  // of it (so within all of it of every point): a quarter of the points to look at.
  thin_indices(kept.outline, tol - edges, kept.thin, gain.centre);
  for (uint32_t& i : kept.thin) i = kept.fine[i];
  kitx::gather(kept.points, kept.thin, kept.line);
  return kept;
}

// The summed curve's points through `all`, thinned at `tol` into `out`.
void sum_points(std::vector<Vec2>& out, std::vector<Vec2>& all, std::vector<uint32_t>& keep, std::span<const double> db,
                std::span<const float> xs, const GainAxis& gain, ui::Rect r, float tol) {
  all.resize(db.size());
  for (size_t i = 0; i < db.size(); ++i)
    all[i] = {xs[i], std::clamp(gain.y(std::clamp(db[i], -200.0, 200.0)), r.min.y - 40, r.max.y + 40)};
  thin_indices(all, tol, keep);
  kitx::gather(all, keep, out);
}

void analysers(ui::Painter& p, ui::Rect g, const GraphView& v, FxMeters& m, const kitx::FreqAxis& axis) {
  dsp::tap::FxTap* tap = v.tap;
  const float dt = analyser_step(m, v.now);
  if (!tap) return;
  const uint32_t n = uint32_t(std::clamp(int(std::floor(g.width() / 2)), 64, 640));
  const float rate = tap->rate();
  struct Look {
    bool on;
    Color fill_top, fill_bottom, line;
    float width;
  };
  const Look looks[2] = {
      {v.show_pre, {0x11, 0x13, 0x15, 0x28}, {0x03, 0x03, 0x04, 0x07}, {0x32, 0x36, 0x3C, 0x72}, 1.0f},
      {v.show_post, {0x10, 0x24, 0x28, 0x33}, {0x02, 0x04, 0x04, 0x05}, {0x43, 0x98, 0xA9, 0xD8}, 1.2f},
  };
  constexpr size_t kRings[2] = {dsp::eq::trace::kInput, dsp::eq::trace::kOutput};
  for (size_t i = 0; i < 2; ++i) {
    if (!looks[i].on || tap->rings.size() <= kRings[i]) continue;
    kitx::Analyzer& an = m.analyzers[i];
    an.update(*tap->rings[kRings[i]], axis, n, rate, dt, 4.5f);
    kitx::draw_spectrum(p, g, an, -84.0f, -6.0f,
                        {looks[i].fill_top, looks[i].fill_bottom, looks[i].line, looks[i].width});
  }
}

// The prewarped abscissas of the frame and their screen x, in the meters' buffers: made again
// only when the graph's left or right edge or the rate moves.
void abscissas(FxMeters& meters, ui::Rect g, const kitx::FreqAxis& axis, double sr) {
  const int m = std::max(int(std::floor(g.width() / 2)), 32);
  const std::array<double, 4> made_for = {g.min.x, g.max.x, sr, double(m) + 1};
  std::vector<double>& t = meters.curve_t;
  std::vector<float>& xs = meters.curve_x;
  if (meters.curve_for == made_for && t.size() == size_t(m) + 1 && xs.size() == t.size()) return;
  meters.curve_for = made_for;
  t.resize(size_t(m) + 1);
  xs.resize(size_t(m) + 1);
  for (int i = 0; i <= m; ++i) {
    const float x = g.min.x + float(i) / float(m) * g.width();
    xs[size_t(i)] = x;
    const double f = std::max(axis.f_of(x), 0.0);
    t[size_t(i)] = std::tan(std::min(f, 0.4999 * sr) * std::numbers::pi / sr);
  }
}

void handles(ui::Painter& p, const kitx::FreqAxis& axis, const GainAxis& gain, const Snapshot& s, const GraphView& v) {
  const double range = gain.range;
  for (uint32_t k = 0; k < uint32_t(dsp::eq::kBands); ++k) {
    const BandCfg& b = s.bands[k];
    if (!b.on) continue;
    const Color c = v.grey ? palette::kTextFaint : kPalette[k % 8];
    const float hx = freq_x(axis, b.freq), hy = handle_y(b, s.scale, gain);
    const bool selected = v.selected == k;
    const bool hot = selected || v.hover == k || v.dragged == k;
    const float r = hot ? 9.0f : 8.0f;
    if (dynamic_band(b)) {
      const float yd = dynamic_y(b, s.scale, gain);
      p.line({hx, hy}, {hx, yd}, alpha(c, 0xB2), 1.0f);
      if (selected) {
        const Vec2 d[4] = {{hx, yd - 4.5f}, {hx + 4.5f, yd}, {hx, yd + 4.5f}, {hx - 4.5f, yd}};
        p.triangle_filled(d[0], d[1], d[2], palette::kBackground);
        p.triangle_filled(d[0], d[2], d[3], palette::kBackground);
        p.polyline(d, true, c, 1.5f);
      } else {
        p.circle_filled({hx, yd}, 2.5f, c);
      }
      const double live = s.live[k];
      if (!b.bypass && std::fabs(live) > 0.05)
        p.circle_filled({hx, gain.y(std::clamp(live + b.gain * s.scale, -range, range))}, 3.0f, lighten_half(c));
    }
    if (selected) p.circle_filled({hx, hy}, r + 5, alpha(c, 0x38));
    if (!b.bypass) {
      p.circle_filled({hx, hy}, r, c);
      p.circle({hx, hy}, r - 0.5f, darken(c, 0.55), 1.0f);
    } else {
      p.circle_filled({hx, hy}, r, palette::kBackground);
      p.circle({hx, hy}, r - 0.5f, alpha(c, 0xCC), 1.5f);
    }
    if (hot) p.circle({hx, hy}, 10.0f, palette::kWhite, 1.5f);
    widgets::num(p, {hx, hy + 0.5f}, ui::Anchor::center(), uint64_t(k + 1), k < 9 ? 9.5f : 8.0f,
                 b.bypass ? c : kNumber);
    static constexpr std::string_view kTags[5] = {"", "L", "R", "M", "S"};
    if (b.place != Place::stereo)
      widgets::caps(p, {hx + r + 4, hy - r}, ui::Anchor::left_center(), kTags[b.place.index()], c);
    if (s.solo == int(k) + 1) widgets::caps(p, {hx, hy + r + 8}, ui::Anchor::center(), "LISTEN", kListen);
  }
}

}  // namespace

Layout layout(ui::Rect panel) {
  Layout l;
  l.wide = panel.width() >= inline_panel::kWideWidth;
  l.two_rows = panel.width() < kOneRowStripWidth;
  const float p = l.wide ? 12.0f : 8.0f, h = l.two_rows ? 88.0f : 52.0f;
  l.header = {{panel.min.x + p, panel.min.y + p}, {panel.max.x - p, panel.min.y + p + 21}};
  l.graph = {{panel.min.x + p, panel.min.y + p + 29}, {panel.max.x - p, panel.max.y - p - h - 8}};
  l.strip = {{panel.min.x + p, panel.max.y - p - h}, {panel.max.x - p, panel.max.y - p}};
  return l;
}

GainAxis::GainAxis(ui::Rect graph, float range_db)
    : half((graph.height() - 34) / 2), centre(graph.min.y + 14 + (graph.height() - 34) / 2), range(range_db) {}

float handle_y(const BandCfg& b, double scale, const GainAxis& gain) {
  if (!gain_type(b)) return gain.centre;
  return gain.y(std::clamp(b.gain * scale, -double(gain.range), double(gain.range)));
}
float dynamic_y(const BandCfg& b, double scale, const GainAxis& gain) {
  return gain.y(std::clamp((b.gain + b.dyn_range) * scale, -double(gain.range), double(gain.range)));
}

kitx::FreqAxis freq_axis(ui::Rect graph) { return kitx::FreqAxis{graph, kFreqLo, kFreqHi}; }
float freq_x(const kitx::FreqAxis& axis, double hz) { return axis.x_of(std::max(hz, 1.0)); }

void finish(Snapshot& s, const dsp::tap::FxTap* tap) {
  for (int b = 0; b < dsp::eq::kBands; ++b)
    s.bands[size_t(b)] = BandCfg::from_values(
        std::span<const double, dsp::eq::kFields>(&s.values[size_t(dsp::eq::kGlobalRows + b * dsp::eq::kFields)],
                                                  dsp::eq::kFields));
  s.scale = s.values[2];
  const double solo = std::round(s.values[dsp::eq::kSoloBandRow]);
  s.solo = solo > 0 ? int(std::min(solo, 1e6)) : 0;
  for (int k = 0; k < dsp::eq::kBands; ++k) s.live[size_t(k)] = tap ? double(tap->load(k)) : 0.0;
}

std::string gain_label(float db) {
  if (std::fabs(db) < 0.01f) return "0";
  char buf[32];
  char* at = buf;
  if (db > 0) *at++ = '+';
  at = std::to_chars(at, buf + sizeof buf, db).ptr;
  return std::string(buf, at);
}

void gain_grid(ui::Painter& p, ui::Rect g, const GainAxis& gain) {
  const float range = gain.range;
  const float step = range == 3 ? 1.0f : range == 6 ? 2.0f : range == 12 ? 3.0f : 10.0f;
  for (int i = 0;; ++i) {
    const float db = -range + float(i) * step;
    if (!(db <= range + 0.01f)) break;
    const float ly = pixel_line(gain.y(db));
    if (std::fabs(db) > 0.01f) p.line({g.min.x, ly}, {g.max.x, ly}, palette::kGridMinor, 1.0f);
    if (range == 12 && std::fabs(std::remainder(db, 6.0f)) > 0.01f) continue;
    const float at = ly - g.min.y < 13 ? ly + 7.5f : ly - 6.5f;
    widgets::num(p, {g.max.x - 5, at}, ui::Anchor::right_center(), gain_label(db), 8.5f, palette::kTextDim);
  }
  const float zy = pixel_line(gain.y(0));
  p.line({g.min.x, zy}, {g.max.x, zy}, palette::kUnity, 1.0f);
}

std::string readout_text(const BandCfg& b) {
  std::string s = kit::fmt_hz(b.freq) + "  " + kitx::note_of(b.freq);
  if (gain_type(b)) {
    s += "   " + kit::Fmt::show(kit::Fmt::Db, b.gain);
  } else if (is_cut(b)) {
    char buf[32];
    s += "   " + std::string(buf, std::to_chars(buf, buf + sizeof buf, b.slope).ptr) + " dB/oct";
  }
  return s + "   Q " + kit::fixed(b.q, 2);
}

void readout(ui::Painter& p, ui::Rect g, const BandCfg& b, uint32_t k, float hx, float hy) {
  const std::string text = readout_text(b);
  const ui::TextStyle style{ui::Family::Num, 10.0f};
  const ui::Vec2 size = ui::text_size(p.fonts(), style, text);
  const float hw = (size.x + 14) / 2, hh = (size.y + 8) / 2;
  const float lo = g.min.x + hw + 4, hi = g.max.x - hw - 4;
  const float cx = std::max(lo, std::min(hx, hi));
  const float cy = hy - 30 >= g.min.y + 4 ? hy - 26 : hy + 28;
  const ui::Rect box{{cx - hw, cy - hh}, {cx + hw, cy + hh}};
  p.rect_filled(box, 3.0f, {0x0F, 0x10, 0x12, 0xEB});
  p.rect(box, 3.0f, alpha(kPalette[k % 8], 0xCC), 1.0f);
  ui::text_anchored(p, ui::Anchor::left_top(), {box.min.x + 7, box.min.y + 4}, style, palette::kText, text);
}

void graph(ui::Painter& p, ui::Rect g, const Snapshot& s, const GraphView& v, FxMeters& m) {
  const kitx::FreqAxis axis = freq_axis(g);
  const GainAxis gain(g, v.range_db);
  p.rect_filled(g, 4.0f, palette::kBackground);
  p.push_clip(g.inset(1));
  axis.grid(p);
  gain_grid(p, g, gain);
  analysers(p, g, v, m, axis);

  const double sr = v.sample_rate >= 8000.0 ? v.sample_rate : 8000.0;  // a non-number gives 8000
  // The frame's working buffers, reused from frame to frame.
  thread_local std::vector<Vec2> base, edge, all, pts;
  thread_local std::vector<uint32_t> both, keep;
  thread_local std::vector<double> sum_a, sum_b;
  abscissas(m, g, axis, sr);
  const std::span<const double> t = m.curve_t;
  const std::span<const float> xs = m.curve_x;
  const size_t n = t.size();
  sum_a.assign(n, 0.0);
  sum_b.assign(n, 0.0);
  const float tol = v.exact ? 0.0f : kThin;
  // What every curve of this frame is made from besides its band and gain.
  const double frame_key[kFrameKey] = {sr, g.min.x, g.min.y, g.max.x, g.max.y, double(gain.range), double(n), tol};
  m.kept_curves.resize(3 * size_t(dsp::eq::kBands));  // each band's live, static and extreme curve
  // Each band's static fill, static line, extreme dashes, live fill and live line, kept under the
  // versions of the curves they are drawn from and their colours.
  constexpr size_t kShapes = 5;
  m.kept_shapes.resize(kShapes * size_t(dsp::eq::kBands));
  bool split = false, any_on = false;
  for (uint32_t k = 0; k < uint32_t(dsp::eq::kBands); ++k) {
    const BandCfg& b = s.bands[k];
    if (!b.on) continue;
    any_on = true;
    const Color c = (v.grey || b.bypass) ? palette::kTextFaint : kPalette[k % 8];
    const bool selected = v.selected == k;
    const double G = gain_type(b) ? b.gain * s.scale : 0.0;
    const double D = dynamic_band(b) && !b.bypass ? s.live[k] : 0.0;
    const bool moved = std::fabs(D) > 0.01;
    FxMeters::KeptCurve* kept = &m.kept_curves[3 * size_t(k)];
    const FxMeters::KeptCurve& live = curve(kept[0], frame_key, b, sr, G + D, t, xs, gain, g);
    const FxMeters::KeptCurve& st = moved ? curve(kept[1], frame_key, b, sr, G, t, xs, gain, g) : live;
    const uint64_t st_version = st.version;
    ui::KeptShapes* shapes = &m.kept_shapes[kShapes * size_t(k)];
    // A key: the curves' versions, then the colour's bits.
    auto key = [](uint64_t v0, uint64_t v1, Color col) {
      return std::array<uint64_t, 3>{v0, v1, uint64_t(col.r) | uint64_t(col.g) << 8 | uint64_t(col.b) << 16 |
                                                 uint64_t(col.a) << 24};
    };
    if (!b.bypass) {
      const bool to_a = b.place == Place::stereo || b.place == Place::left || b.place == Place::mid;
      const bool to_b = b.place == Place::stereo || b.place == Place::right || b.place == Place::side;
      for (size_t i = 0; i < n; ++i) {
        if (to_a) sum_a[i] += live.values[i];
        if (to_b) sum_b[i] += live.values[i];
      }
      if (b.place != Place::stereo) split = true;
      const uint8_t a = uint8_t((is_cut(b) ? 0.5 : 1.0) * (selected ? 0.26 : 0.13) * 255.0);
      const Color fill = alpha(c, a);
      // Down to the zero line under the curve's points; the line comes from the frame's geometry,
      // which the curve's version covers.
      p.keep(shapes[0], key(st_version, 0, fill), [&](ui::Painter& q) {
        base.resize(st.outline.size());
        for (size_t i = 0; i < base.size(); ++i) base[i] = {st.outline[i].x, gain.centre};
        kitx::fill_between(q, st.outline, base, fill);
      });
    }
    const Color line = alpha(c, selected ? 0xF2 : 0x8C);
    p.keep(shapes[1], key(st_version, selected ? 1 : 0, line),
           [&](ui::Painter& q) { q.polyline(st.line, false, line, selected ? 1.5f : 1.0f); });
    if (dynamic_band(b)) {
      const FxMeters::KeptCurve& extreme =
          curve(kept[2], frame_key, b, sr, G + b.dyn_range * s.scale, t, xs, gain, g);
      const Color dash = alpha(c, 0x8C);
      p.keep(shapes[2], key(extreme.version, 0, dash),
             [&](ui::Painter& q) { kitx::dashed(q, extreme.outline, {1.0f, dash}, 3.0f, 3.0f); });
    }
    if (moved) {
      const Color band = alpha(c, 0x56);
      // Between the two curves, at the points either is cut at.
      p.keep(shapes[3], key(live.version, st_version, band), [&](ui::Painter& q) {
        both.clear();
        std::set_union(live.fine.begin(), live.fine.end(), st.fine.begin(), st.fine.end(), std::back_inserter(both));
        kitx::gather(live.points, both, edge);
        kitx::gather(st.points, both, base);
        kitx::fill_between(q, edge, base, band);
      });
      p.keep(shapes[4], key(live.version, 0, c), [&](ui::Painter& q) { q.polyline(live.line, false, c, 1.6f); });
    }
  }
  const Color sum = v.grey ? palette::kTextFaint : kSum;
  if (split) {
    sum_points(pts, all, keep, sum_b, xs, gain, g, tol);
    p.polyline(pts, false, alpha(kSecond, v.grey ? 0x4C : 0xE5), 1.4f);
  }
  sum_points(pts, all, keep, sum_a, xs, gain, g, tol);
  p.polyline(pts, false, alpha(sum, 0x19), 5.0f);
  p.polyline(pts, false, sum, 2.0f);
  if (split) {
    const ui::Rect first = widgets::caps(p, {g.min.x + 8, g.min.y + 9}, ui::Anchor::left_center(), "LEFT · MID", sum);
    widgets::caps(p, {first.max.x + 12, g.min.y + 9}, ui::Anchor::left_center(), "RIGHT · SIDE", kSecond);
  }

  handles(p, axis, gain, s, v);
  const std::optional<uint32_t> shown = v.dragged ? v.dragged : v.hover;
  if (shown && *shown < uint32_t(dsp::eq::kBands) && s.bands[*shown].on) {
    const BandCfg& b = s.bands[*shown];
    readout(p, g, b, *shown, freq_x(axis, b.freq), handle_y(b, s.scale, gain));
  }
  if (!any_on) {
    const float cx = g.centre().x;
    widgets::text(p, {cx, gain.centre - 22}, ui::Anchor::center(), "Double-click to add a band", 12.5f, palette::kTextDim);
    widgets::text(p, {cx, gain.centre - 5}, ui::Anchor::center(), "cuts at the edges, shelves near them, bells in between",
                  10.5f, palette::kTextFaint);
  }
  p.pop_clip();
  p.rect(g, 4.0f, palette::kOutline, 1.0f);
  p.rect({{g.min.x - 1, g.min.y - 1}, {g.max.x + 1, g.max.y + 1}}, 5.0f, palette::kEdge, 1.0f);
}

}  // namespace fx::eq
