/*
 * Draws a scrolling pitch history over note lanes with a note card beside it, and works out the
 * geometry, smoothing and texts both need. A frame runs through tune_view: read_traces fills the
 * scratch buffers, range_step moves the visible range, and map_of turns that range into the
 * mapping which lanes and traces share. The range step has to come first, because a new View has a
 * span of 0 and map_of divides by it. A history value of 1 or less counts as unvoiced. View
 * carries the range and the readout from frame to frame, while Scratch lends its lists to one
 * drawing step after another.
 */
#include "panels/fx/tune/tune_panel.h"

#include <cmath>

#include <fmt/format.h>

#include "panels/fx/fx.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/align.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::tune {

namespace {

using ui::Anchor;
using ui::Color;
using ui::Rect;
using ui::Vec2;

// Rounds toward negative infinity where plain division rounds toward zero: -1 / 12 gives 0 with a
// remainder of unlike sign, so 1 is taken off. note_name needs this to put notes below 0 in the
// right octave.
int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The plot's mapping of history index and pitch to points.
struct Map {
  Rect P;
  // Must be at least 2, since x() divides by n - 1; layout gives 480 or 900.
  int n;
  // The pitch at the plot's bottom edge, and the points per semitone.
  float low, s;
  float x(int i) const { return P.min.x + (P.max.x - P.min.x) * float(i) / float(n - 1); }
  // Screen y grows downward, so higher pitches get smaller values. With low 53.5 and s 20, pitch
  // 60 lies 130 points above the bottom edge.
  float y(float v) const { return P.max.y - (v - low) * s; }
};

Map map_of(const Layout& l, const View& v) {
  return {l.plot, l.n, v.view_centre - v.view_span / 2, (l.plot.max.y - l.plot.min.y) / v.view_span};
}

void points(const Map& m, std::span<const float> v, Run r, std::vector<Vec2>& out) {
  out.clear();
  for (int i = r.first; i < r.second; ++i) out.push_back({m.x(i), m.y(v[size_t(i)])});
}

void lanes(ui::Painter& p, const Layout& l, const Map& m, const Inputs& in, float high) {
  const Rect& P = l.plot;
  // Lane k spans k - 0.5 to k + 0.5, so rounding the range outward also covers lanes that are only
  // partly visible.
  for (int k = int(std::floor(m.low)); k <= int(std::ceil(high)); ++k) {
    // The second modulo brings negative notes into 0..11: -1 stays -1 after the first and becomes
    // 11.
    const int pc = ((k % 12) + 12) % 12;
    const uint8_t state = in.mask[size_t(pc)];
    const bool tonic = pc == in.key.key;
    const float top = P.max.y - (float(k) - m.low + 0.5f) * m.s;
    const float bottom = P.max.y - (float(k) - m.low - 0.5f) * m.s;
    const Color fill = state == 2   ? kLaneBypass
                       : state == 1 ? (tonic ? ui::mix(palette::kBackground, in.accent, 0.1f) : kLaneOn)
                                    : palette::kBackground;
    p.rect_filled({{l.L + 1, top}, {P.max.x, bottom}}, 0, fill);
    // The last strokes of this hatching can run past the plot's right edge and rely on the
    // caller's clip.
    if (state == 2)
      for (float x = l.Xp + 1; x < P.max.x; x += 9) p.line({x, bottom}, {x + (bottom - top), top}, palette::kLine, 1);
    const float yl = std::round(bottom) + 0.5f;
    p.line({l.Xp, yl}, {P.max.x, yl}, palette::kGridMinor, 1);
    p.rect_filled({{l.L + 1, top + 0.5f}, {l.Xp - 2, bottom - 0.5f}}, 0, black_key(pc) ? kKeyBlack : kKeyWhite);
    const float centre = (top + bottom) / 2;
    // A lane the plot's edge cuts through shows no name: half a name would be cut by the edge.
    const float name_size = std::clamp(0.72f * m.s, 7.5f, 9.5f);
    const bool whole = centre - name_size / 2 >= P.min.y && centre + name_size / 2 <= P.max.y;
    // The margin of 26 points keeps names clear of the header strip, which is painted later over
    // the top 20.
    if (state != 0 && m.s >= 9 && centre > l.T + 26 && whole) {
      const Color c = tonic ? in.accent : black_key(pc) ? palette::kTextDim : kNameWhite;
      widgets::text(p, {l.Xp - 5, centre}, Anchor::right_center(), note_name(k), name_size, c);
    }
  }
}

void time_grid(ui::Painter& p, const Layout& l, const Inputs& in) {
  const Rect& P = l.plot;
  // Without a usable rate, 120 values a second are assumed, so the division below stays finite.
  const float r = in.tap && in.tap->hist_rate() > 1 ? in.tap->hist_rate() : 120.0f;
  const float S = float(l.n) / r;
  // No line falls on the left edge: 480 values at 120 a second make 4 s and lines at 1, 2 and 3,
  // while 900 make 7.5 s and lines at 1 to 7.
  for (int k = 1; k <= int(std::ceil(S)) - 1; ++k) {
    const float x = std::round(P.max.x - (P.max.x - l.Xp) * float(k) / S) + 0.5f;
    p.line({x, P.min.y}, {x, P.max.y}, palette::kGridMinor, 1);
    widgets::num(p, {x + 3, P.max.y - 6}, Anchor::left_center(), fmt::format("-{}s", k), 8, palette::kTextFaint);
  }
}

}  // namespace

// The three traces must hold l.n values each, as read_traces leaves them. Each layer refills
// s.runs, so a layer has to be done with its runs before the next search starts.
void draw_traces(ui::Painter& p, const Layout& l, const Inputs& in, const View& v, Scratch& s) {
  const Map m = map_of(l, v);
  const int n = l.n;
  const auto& sung = s.sung;
  const auto& tuned = s.tuned;
  const auto& target = s.target;
  // Target bars: one per stretch where the target stays within 0.01 of its first value.
  const Color bar = ui::at_opacity(in.accent, 33), bar_line = ui::at_opacity(in.accent, 89);
  runs_into(n, [&](int i) { return target[size_t(i)] > 1; }, s.runs);
  for (const Run& r : s.runs) {
    for (int a = r.first; a < r.second;) {
      // Later values are compared with this first one, not with their neighbour, so a slow glide
      // is split: 60.000 and 60.006 share a bar, 60.012 starts the next.
      const float t = target[size_t(a)];
      int e = a;
      while (e + 1 < r.second && std::fabs(target[size_t(e + 1)] - t) <= 0.01f) ++e;
      // A bar of a single value would have no width, so it is widened to 1 point.
      const float x0 = m.x(a), x1 = std::max(m.x(e), x0 + 1);
      const float y0 = m.y(t + 0.5f) + 1, y1 = m.y(t - 0.5f) - 1;
      p.rect_filled({{x0, y0}, {x1, y1}}, 2, bar);
      p.line({x0, (y0 + y1) / 2}, {x1, (y0 + y1) / 2}, bar_line, 1);
      a = e + 1;
    }
  }
  // The correction band between the sung and the tuned pitch.
  runs_into(n, [&](int i) { return sung[size_t(i)] > 1 && tuned[size_t(i)] > 1; }, s.runs);
  for (const Run& r : s.runs) {
    // Both lists come from the same run, so they have equal length and matching x positions for
    // the fill.
    points(m, sung, r, s.a);
    points(m, tuned, r, s.b);
    kitx::fill_between(p, s.a, s.b, ui::at_opacity(palette::kReduction, 56));
  }
  // The sung and the tuned traces: a line needs two points.
  auto trace = [&](const std::vector<float>& v, Color c, float width) {
    runs_into(n, [&](int i) { return v[size_t(i)] > 1; }, s.runs);
    for (const Run& r : s.runs) {
      if (r.second - r.first < 2) continue;
      points(m, v, r, s.a);
      p.polyline(s.a, false, c, width);
    }
  };
  trace(sung, kSung, 1.2f);
  trace(tuned, in.accent, l.wide ? 2.2f : 1.8f);
  // The now-dot on the newest tuned value.
  if (n > 0 && tuned[size_t(n - 1)] > 1) {
    const Vec2 c{l.plot.max.x - 3, m.y(tuned[size_t(n - 1)])};
    p.circle_filled(c, 4, palette::kWhite);
    p.circle(c, 6.5f, ui::at_opacity(in.accent, 178), 1);
  }
}

namespace {

void header(ui::Painter& p, const Layout& l, const Inputs& in) {
  // Lanes are clipped to the box rather than the plot and may reach up here, so the strip is
  // painted over them.
  p.rect_filled({{l.L, l.T}, {l.Xb, l.T + 20}}, 0, palette::kBackground);
  p.line({l.L, l.T + 20.5f}, {l.Xb, l.T + 20.5f}, palette::kLine, 1);
  const float y = l.T + 10;
  widgets::caps(p, {l.L + 8, y}, Anchor::left_center(), "PITCH", palette::kTextFaint);
  struct Key {
    std::string_view label;
    Color swatch;
  };
  const Key keys[] = {{"TARGET", ui::at_opacity(in.accent, 114)}, {"TUNED", in.accent}, {"SUNG", kSung}};
  // The key is laid out from right to left: each measured label places its swatch and then the
  // right end of the next label, so SUNG ends up leftmost.
  float right = l.Xb - 8;
  for (const Key& k : keys) {
    const Rect r = widgets::caps(p, {right, y}, Anchor::right_center(), k.label, palette::kTextDim);
    p.rect_filled({{r.min.x - 11, l.T + 8}, {r.min.x - 4, l.T + 12}}, 1, k.swatch);
    right = r.min.x - 20;
  }
}

void card(ui::Painter& p, const Layout& l, const Inputs& in, const View& v, bool shown) {
  const Rect& c = l.card;
  kitx::well(p, c);
  kitx::well_frame(p, c);
  widgets::caps(p, {c.min.x + 8, l.T + 10}, Anchor::left_center(), "NOTE", palette::kTextFaint);
  widgets::text(p, {l.R - 8, l.T + 10}, Anchor::right_center(), in.mode, 9, in.mode_color);
  const float H = l.Yb - l.T;
  const float Xc = c.centre().x;
  // The note's size follows the tighter of the card's two dimensions: a height of 200 and a width
  // of 210 give min(80, 84) = 80.
  const float Z = std::clamp(std::min(0.4f * H, 0.4f * l.C), 34.0f, 120.0f);
  const float Yn = l.T + 20 + 0.36f * (H - 20);
  if (!shown) {
    widgets::text(p, {Xc, Yn}, Anchor::center(), "\u2013", Z, palette::kTextFaint);
    widgets::text(p, {Xc, l.Yb - 18}, Anchor::center(), in.live ? "no pitch" : "waiting for a voice", 10,
                  palette::kTextFaint);
    return;
  }
  widgets::text(p, {Xc, Yn}, Anchor::center(), note_name(int32_t(std::lround(v.shown_note))), Z, palette::kWhite);
  const Color dev = deviation_color(v.cents_smooth);
  const float Zc = std::clamp(0.36f * Z, 15.0f, 40.0f);
  const std::string cents =
      std::fabs(v.cents_smooth) < 0.5f ? std::string("in tune") : kit::fixed(v.cents_smooth, 0, true) + " cents";
  widgets::text(p, {Xc, Yn + 0.62f * Z + 0.4f * Zc}, Anchor::center(), cents, Zc, dev);
  // Full scale is 50 cents, matching the labels below, so 25 cents is passed as 0.5.
  kitx::bipolar_meter(p, {{c.min.x + 10, l.Yb - 26}, {l.R - 10, l.Yb - 18}}, dev, dev, v.cents_smooth / 50);
  widgets::num(p, {c.min.x + 10, l.Yb - 10}, Anchor::left_center(), "-50", 8, palette::kTextFaint);
  widgets::num(p, {l.R - 10, l.Yb - 10}, Anchor::right_center(), "+50", 8, palette::kTextFaint);
  const std::string moved =
      std::fabs(v.moved_cents) < 0.5f ? std::string("as sung") : "moved " + kit::fixed(v.moved_cents, 0, true);
  widgets::text(p, {Xc, l.Yb - 10}, Anchor::center(), moved, 8.5f, palette::kTextDim);
}

}  // namespace

bool black_key(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// Places the regions from the outside in: the lower section hangs from the bottom edge, the rows
// stack above it, and the plot and card take the height left over. Only the width chooses between
// the wide and the narrow set of sizes.
Layout layout(ui::Rect panel) {
  Layout l;
  l.wide = panel.width() >= 780;
  l.pad = l.wide ? 12 : 8;
  l.L = panel.min.x + l.pad;
  l.R = panel.max.x - l.pad;
  l.T = panel.min.y + l.pad;
  l.B = panel.max.y - l.pad;
  l.K = l.wide ? 46 : 30;
  l.F = l.wide ? 40 : 0;
  l.N = l.wide ? 44 : 30;
  l.C = l.wide ? std::clamp(0.26f * (l.R - l.L), 210.0f, 300.0f) : 124;
  l.n = l.wide ? 900 : 480;
  // In the wide form the lower section starts 46 + 34 + 40 + 12 = 132 points above B, in the
  // narrow form 76.
  l.yL = l.B - l.K - 34 - l.F - 12;
  l.yN = l.yL - 34 - l.N;
  l.Xb = l.R - l.C - 6;
  l.Yb = l.yN - 6;
  l.Xp = l.L + (l.wide ? 38 : 30);
  l.box = {{l.L, l.T}, {l.Xb, l.Yb}};
  l.card = {{l.R - l.C, l.T}, {l.R, l.Yb}};
  l.keys = {{l.L + 1, l.T}, {l.Xp - 2, l.Yb}};
  // Starts 21 points down to leave room for the header strip and its rule.
  l.plot = {{l.Xp, l.T + 21}, {l.Xb - 1, l.Yb - 1}};
  l.note_row = {{l.L, l.yN}, {l.R, l.yL - 34}};
  l.control_row = {{l.L, l.yL - 28}, {l.R, l.yL - 6}};
  l.lower = {{l.L, l.yL}, {l.R, l.B}};
  return l;
}

std::string note_name(int32_t note) {
  const int pc = ((note % 12) + 12) % 12;
  return fmt::format("{}{}", dsp::tune::kKeyLabels[size_t(pc)], floor_div(note, 12) - 1);
}

// Silence leaves an existing range where it is, so the plot does not jump between phrases.
void range_step(View& v, std::span<const float> sung, std::span<const float> tuned, int key, bool wide, float dt) {
  float lo = 0, hi = 0;
  bool any = false;
  for (std::span<const float> t : {sung, tuned})
    for (float x : t)
      if (x > 1) {
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
      }
  const float least = wide ? 14.0f : 11.0f;
  if (any) {
    // Adds 5 semitones of room and enforces a minimum: voiced values from 57 to 64 give a centre
    // of 60.5 and, when wide, max(12, 14) = 14.
    const float centre = (hi + lo) / 2, span = std::max(hi - lo + 5, least);
    // A span of 0 means nothing was set yet, so the first range is taken at once instead of
    // gliding up from 0.
    if (v.view_span <= 0) {
      v.view_centre = centre;
      v.view_span = span;
    } else {
      // The share of the remaining distance covered this frame, about 0.04 at 60 frames a second.
      // The cap at 1 prevents overshoot after a long frame.
      const float k = std::min(2.5f * dt, 1.0f);
      v.view_centre += (centre - v.view_centre) * k;
      v.view_span += (span - v.view_span) * k;
    }
  } else if (v.view_span <= 0) {
    v.view_centre = float(key + 60);
    v.view_span = least;
  }
}

// While voiced, the note is the target, or the nearest semitone to the sung pitch when there is no
// target; sung 59.8 against target 60 gives -20 cents. Unvoiced frames leave the note and its
// figures untouched, so the card freezes until the hold runs out.
bool readout_step(View& v, bool has_tap, float sounding, float sung, float target, float correction, float dt) {
  const bool voiced = has_tap && sounding > 0.5f && sung > 0;
  if (voiced) {
    const float note = target > 1 ? target : std::round(sung);
    const float cents = (sung - note) * 100;
    // Smoothing applies only while a note is still held. After a longer gap the deviation starts
    // at its new value rather than sliding from the old one.
    if (v.hold_s > 0) v.cents_smooth += (cents - v.cents_smooth) * std::min(14 * dt, 1.0f);
    else v.cents_smooth = cents;
    v.shown_note = note;
    v.moved_cents = correction;
    // Each voiced frame renews the hold, which bridges unvoiced gaps shorter than 0.45 s.
    v.hold_s = 0.45f;
  } else {
    v.hold_s = std::max(v.hold_s - dt, 0.0f);
  }
  return v.shown_note > 1 && (voiced || v.hold_s > 0);
}

Color deviation_color(float cents) {
  // The sign is dropped and both limits are inclusive: -10 is in tune, 25 is near.
  const float a = std::fabs(cents);
  return a <= 10 ? kInTune : a <= 25 ? kNear : palette::kReduction;
}

std::pair<std::string, Color> mode_text(bool mix, uint32_t latency, double sample_rate) {
  // For example, 480 samples at 48000 give 10.0 ms.
  const double ms = double(latency) / std::max(sample_rate, 1.0) * 1000.0;
  return {fmt::format("{} \u00b7 {} ms", mix ? "MIX" : "LIVE", kit::fixed(ms, 1)),
          mix ? palette::kTextDim : kInTune};
}

void read_traces(const dsp::tap::FxTap* tap, int n, Scratch& s) {
  // Sized before either path below, so drawing can index 0..n-1 even without a tap.
  for (auto* v : {&s.sung, &s.tuned, &s.target}) v->resize(size_t(n));
  // The work lists at their largest (a run of every value, a run of every other value), so
  // that no frame grows them.
  s.a.reserve(size_t(n));
  s.b.reserve(size_t(n));
  s.runs.reserve(size_t(n) / 2 + 1);
  // The zeros written here count as unvoiced, so no bars, band or traces are drawn.
  if (!tap || tap->rings.size() < 3) {
    for (auto* v : {&s.sung, &s.tuned, &s.target}) std::fill(v->begin(), v->end(), 0.0f);
    return;
  }
  kitx::read_hist(*tap->rings[dsp::tune::trace::kSung], s.sung);
  kitx::read_hist(*tap->rings[dsp::tune::trace::kTuned], s.tuned);
  kitx::read_hist(*tap->rings[dsp::tune::trace::kTarget], s.target);
}

void tune_view(ui::Painter& p, const Layout& l, const Inputs& in, View& v, Scratch& s) {
  namespace meter = dsp::tune::meter;
  read_traces(in.tap, l.n, s);
  range_step(v, s.sung, s.tuned, in.key.key, l.wide, in.dt);
  // draw_traces builds its own mapping from the same view, so the range must not change between
  // here and that call.
  const Map m = map_of(l, v);
  const float high = v.view_centre + v.view_span / 2;

  kitx::well(p, l.box);
  p.push_clip(l.box.inset(1));
  lanes(p, l, m, in, high);
  time_grid(p, l, in);
  // This inner clip keeps traces off the key column. It is popped before the header, which lies
  // outside the plot.
  p.push_clip(l.plot);
  draw_traces(p, l, in, v, s);
  p.pop_clip();
  header(p, l, in);
  p.pop_clip();
  kitx::well_frame(p, l.box);

  const dsp::tap::FxTap* t = in.tap;
  // Runs on every frame, voiced or not, because it also counts the hold down.
  const bool shown = readout_step(v, t != nullptr, meter_word(t, meter::kSounding), meter_word(t, meter::kSung),
                                  meter_word(t, meter::kTarget), meter_word(t, meter::kCorrection), in.dt);
  card(p, l, in, v, shown);
}

}  // namespace fx::tune
