// The echo view's drawing, its ducking overlay and the delay panel's knob texts.
#include "panels/fx/space/echo_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/echo/repeats.h"

namespace fx::space {

namespace {

enum Slot : size_t {
  kTime, kSync, kFeedback, kPingPong, kLowCut, kHighCut, kMix, kStyle, kFeel, kSaturation, kWobble, kDuck,
  kWidth, kHeads, kTempo
};

// The repeat count of a feedback gain: until the echo has fallen 60 dB, at most `most`.
int repeat_count(double feedback, int most) {
  const double per = feedback > 0.001 ? -20.0 * std::log10(feedback) : 120.0;
  return int(std::clamp(std::ceil(60.0 / per), 1.0, double(most)));
}

// The panel passes a tempo of at least 20 BPM; the view holds to that too.
double bpm_of(const EchoValues& v) { return std::max(v[kTempo], 20.0); }

uint8_t channel(double c) { return uint8_t(std::clamp(std::trunc(c), 0.0, 255.0)); }

struct Geometry {
  ui::Rect d, v;
  float c, h;
  double span;
  float x(double t) const { return v.min.x + float(double(v.max.x - v.min.x) * t / span); }
  float e(float level) const { return std::max(std::clamp(level / 60.0f + 1.0f, 0.0f, 1.0f) * h, 1.5f); }
};

// A bar at x of level `level` and width `w` in the straight colour `rgb` at opacity `a`: its
// gradient mesh from the colour at its end to 35 % of its opacity at the centre line, and its
// 2-point caps. Answers its rectangle.
ui::Rect bar(ui::Painter& p, const Geometry& g, float x, float level, float w, bool upper, bool lower, ui::Color rgb,
             uint8_t a) {
  const float e = g.e(level), x0 = x - w / 2, x1 = x + w / 2;
  const ui::Color k = ui::Color::from_straight(rgb.r, rgb.g, rgb.b, a);
  const ui::Color k2 = ui::Color::from_straight(rgb.r, rgb.g, rgb.b, uint8_t(std::trunc(0.35 * double(a))));
  ui::MeshVertex vx[8];
  uint32_t idx[12];
  size_t nv = 0, ni = 0;
  auto quad = [&](float end) {
    const uint32_t b = uint32_t(nv);
    vx[nv++] = {{x0, end}, k};
    vx[nv++] = {{x1, end}, k};
    vx[nv++] = {{x1, g.c}, k2};
    vx[nv++] = {{x0, g.c}, k2};
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx[ni++] = b + i;
  };
  if (upper) quad(g.c - e);
  if (lower) quad(g.c + e);
  if (nv) p.mesh({vx, nv}, {idx, ni});
  if (upper) p.line({x0, g.c - e}, {x1, g.c - e}, k, 2.0f);
  if (lower) p.line({x0, g.c + e}, {x1, g.c + e}, k, 2.0f);
  return {{x0, upper ? g.c - e : g.c}, {x1, lower ? g.c + e : g.c}};
}

}  // namespace

EchoSpan echo_span(const EchoValues& v) {
  EchoSpan s;
  const double bpm = bpm_of(v);
  s.beat = 60.0 / bpm;
  s.delay = v[kSync] > 0.0 ? v[kSync] * 60.0 / bpm : v[kTime] * 0.001;
  s.repeats = repeat_count(v[kFeedback], 48);
  const uint8_t style = dsp::echo::whole(v[kStyle], 4);
  const double k = style == 3 ? 3.0 : std::fabs(v[kFeel]) / 100.0 + 1.0;
  const double need = std::max(k * s.delay * (s.repeats + 0.6), 3.0 * k * s.delay) / (4.0 * s.beat);
  // At least one bar, so the span (a divisor of every x) is always above 0.
  s.bars = int(std::clamp(std::ceil(need), 1.0, 16.0));
  s.span = 4.0 * s.beat * s.bars;
  return s;
}

Built echo_build(const EchoInput& in, const dsp::ParamMap* map) {
  const EchoSpan sp = echo_span(in.values);
  const ui::Rect& d = in.display;
  const ui::Rect& v = in.view;
  const Geometry g{d, v, (v.min.y + v.max.y) / 2, (v.max.y - v.min.y) / 2, sp.span};
  const EchoValues& val = in.values;
  ui::Recorder rec;
  Built out;

  // 1. beat grid: every beat up to 8 bars, else the bar lines alone
  const int beats = 4 * sp.bars;
  for (int j = 0; j <= beats; ++j) {
    const bool on_bar = j % 4 == 0;
    if (!on_bar && beats > 32) continue;
    const float x = std::round(g.x(sp.beat * j)) + 0.5f;
    rec.line({x, v.min.y - 4}, {x, d.max.y - 2}, on_bar ? palette::kLine : palette::kGridMinor, 1.0f);
  }
  // 2. level lines at a third and two thirds of the half height, then the centre line
  for (float q : {-2.0f / 3, 2.0f / 3, -1.0f / 3, 1.0f / 3}) {
    const float y = std::round(g.c + q * g.h) + 0.5f;
    rec.line({d.min.x + 1, y}, {d.max.x - 1, y}, palette::kGridMinor, 1.0f);
  }
  rec.line({d.min.x + 1, g.c}, {d.max.x - 1, g.c}, palette::kLine, 1.0f);

  // 3-4. the repeats and the bar width from their smallest gap
  const std::vector<dsp::echo::Repeat> reps = dsp::echo::repeats(map, bpm_of(val), sp.span);
  double gap = sp.delay;
  for (size_t i = 1; i < reps.size(); ++i) {
    const double dt = reps[i].time - reps[i - 1].time;
    if (dt > 0.0001) gap = std::min(gap, dt);
  }
  const float w = std::clamp(0.3f * (g.x(gap) - g.x(0)), 2.5f, 14.0f);

  // 5. the dry click
  bar(rec, g, g.x(0), 0.0f, 0.7f * w, true, true, palette::kDryClick, 255);

  // 6. the tone the loop lets through: the style's colour low-pass and the two cuts
  const uint8_t style = dsp::echo::whole(val[kStyle], 4);
  const double colour = dsp::echo::colour_hz(style, float(sp.delay)).value_or(20000.0f);
  const double hi = std::min(val[kHighCut], colour), lo = val[kLowCut];
  // Above 0 whatever the cuts, so that the kept share of the band is always a number.
  const double q = std::log(std::max(hi / std::max(lo, 20.0), 1.0001));
  const ui::Color a = in.accent;
  const uint8_t dark[3] = {channel(a.r + (90 - a.r) * 0.8), channel(a.g + (72 - a.g) * 0.8),
                           channel(a.b + (56 - a.b) * 0.8)};
  const uint8_t light[3] = {channel(a.r + (255 - a.r) * 0.3), channel(a.g + (255 - a.g) * 0.3),
                            channel(a.b + (255 - a.b) * 0.3)};
  const double wobble = val[kWobble];

  // 7. every repeat
  out.bars.reserve(reps.size());
  for (const dsp::echo::Repeat& r : reps) {
    const double n1 = double(r.index) + 1.0;
    const double hn = hi * std::sqrt(std::pow(2.0, 1.0 / n1) - 1.0);
    const double lon = std::max(std::sqrt(n1) * lo, 20.0);
    const double kept = std::clamp(std::log(std::max(hn / lon, 1.0)) / q, 0.0, 1.0);
    const double m = std::pow(1.0 - std::pow(kept, 1.5), 0.8);
    const ui::Color rgb = ui::Color::rgb(channel(light[0] + (dark[0] - light[0]) * m),
                                         channel(light[1] + (dark[1] - light[1]) * m),
                                         channel(light[2] + (dark[2] - light[2]) * m));
    const float x = g.x(r.time);
    if (wobble > 0.01) {
      const float bw = w + float(10.0 * wobble * (0.15 * double(r.index) + 1.0));
      bar(rec, g, x, r.level, bw, r.left, r.right, rgb, 45);
    }
    out.bars.emplace_back(bar(rec, g, x, r.level, w, r.left, r.right, rgb, 255), r.level);
  }
  out.shapes = rec.take();
  return out;
}

void echo_overlay(ui::Painter& p, const Bars& bars, const ui::Rect& view, float reduction_db) {
  if (!(reduction_db > 0.2f)) return;
  const float c = (view.min.y + view.max.y) / 2, h = (view.max.y - view.min.y) / 2;
  const ui::Color shade = ui::Color::from_straight(palette::kOutline.r, palette::kOutline.g, palette::kOutline.b, 198);
  for (const auto& [r, level] : bars) {
    const float e = std::max(std::clamp(level / 60.0f + 1.0f, 0.0f, 1.0f) * h, 1.5f);
    const float keep = std::max(std::clamp((level - reduction_db) / 60.0f + 1.0f, 0.0f, 1.0f) * h, 0.0f);
    const float o = std::max(e - keep, 0.0f);
    if (o <= 0.0f) continue;
    if (r.min.y < c - 0.5f) p.rect_filled({{r.min.x, r.min.y}, {r.max.x, r.min.y + o}}, 0.0f, shade);
    if (r.max.y > c + 0.5f) p.rect_filled({{r.min.x, r.max.y - o}, {r.max.x, r.max.y}}, 0.0f, shade);
  }
}

std::string feedback_fmt(double gain) {
  return fmt::format("{:.0f} % \xC2\xB7 {} rep.", gain * 100.0, repeat_count(gain, 99));
}

std::string feel_fmt(double percent) {
  if (std::fabs(percent) < 0.5) return "straight";
  return fmt::format("{:+.0f} %", percent);
}

std::string echo_width_fmt(double w) {
  if (std::fabs(w - 1.0) < 0.005) return "as is";
  if (w < 0.005) return "mono";
  return fmt::format("{:.0f} %", w * 100.0);
}

}  // namespace fx::space
