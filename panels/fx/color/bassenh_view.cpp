/*
 * Computes and draws the bass enhancer's low-end graph and its ADDED meter. `bass_predicted` makes
 * the bars, which the caller can keep under `bass_hash` and pass to `bass_graph`; that draws them
 * over the live spectra, and the crossover and head go on top. `bass_added_step` moves the meter's
 * level and `bass_meter` shows it. The state that lasts between draws, the analysers and the
 * smoothed level, belongs to the caller.
 */
#include "panels/fx/color/bassenh_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/head.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::color {

namespace {

ui::Color shade(ui::Color c, bool dimmed) { return dimmed ? palette::kTextFaint : c; }

// The bars' scale: -54..0 dB from yb = plot.bottom - 16 up by hb.
struct BarScale {
  float yb, hb;
  // The clamp keeps a bar inside the scale: with `hb` 100, -27 dB is 50 points above `yb`, and +6
  // dB stops at the same height as 0 dB.
  float y(double v) const { return yb - hb * std::clamp(float((v + 54) / 54), 0.0f, 1.0f); }
};

}  // namespace

Points bass_predicted(double freq, double harmonics, double bass_db, double sample_rate) {
  // A crossover of 100 Hz puts the note at 55 Hz; one of 40 Hz would give 22 and is raised to 25.
  const double f0 = std::max(0.55 * freq, 25.0);
  Points out;
  out.reserve(4);
  out.push_back({float(f0), float(bass_db - 6)});
  dsp::Biquad hp, lp;
  hp.set(dsp::FilterKind::HighPass, float(sample_rate), float(freq), 0.7071f, 0.0f);
  lp.set(dsp::FilterKind::LowPass, float(sample_rate), float(6 * freq), 0.7071f, 0.0f);
  static constexpr std::array<double, 3> kWeights = {0.9, 0.55, 0.25};
  for (int k = 2; k <= 4; ++k) {
    const double a = kWeights[size_t(k - 2)] * 0.5 * harmonics * 1.3;
    const double f = k * f0;
    double level = -120.0;
    // With `harmonics` at 0 the amplitude is 0 and its logarithm minus infinity, so the level
    // stays at -120. At `harmonics` 1 the second harmonic has an amplitude of 0.585, about -4.7 dB
    // before the filters.
    if (a > 0.0001)
      level = 20 * std::log10(a) +
              2 * (dynamics::section_db(hp, f, sample_rate) + dynamics::section_db(lp, f, sample_rate));
    out.push_back({float(f), float(level)});
  }
  return out;
}

uint64_t bass_hash(double freq, double harmonics, double bass_db, double sample_rate, ui::Rect g) {
  // The doubles are narrowed to float, so a change too small for a float leaves the hash as it
  // was.
  const float values[] = {float(freq), float(harmonics), float(bass_db), float(sample_rate),
                          g.min.x,     g.min.y,          g.width(),      g.height()};
  return hkey(values);
}

void bass_graph(ui::Painter& p, ui::Rect graph, const kitx::FreqAxis& axis, double freq, const Points& bars,
                FxMeters& meters, const dsp::tap::FxTap* tap, double now, bool dimmed) {
  const ui::Rect& g = axis.rect;
  const ui::Color low = shade(kBassLow, dimmed), harm = shade(kBassHarmonics, dimmed);
  dynamics::under_title(p, graph);
  axis.grid(p);
  p.rect_filled({g.min, {axis.x_of(freq), g.max.y}}, 0, ui::at_opacity(low, 20));

  const float xs = axis.x_of(150);
  const ui::Vec2 speaker[] = {{xs, g.min.y + 18}, {xs, g.max.y - 16}};
  kitx::dashed(p, speaker, {1.0f, palette::kTextFaint}, 3, 3);
  widgets::caps(p, {xs + 5, g.min.y + 12}, ui::Anchor::left_center(), "PHONE SPEAKERS PLAY FROM HERE \xE2\x86\x92",
                palette::kTextFaint);

  // Taken once, outside the loop, so both analysers advance by the same time step.
  const float dt = analyser_step(meters, now);
  namespace tr = dsp::color::bassenh::trace;
  if (tap && tap->rings.size() > tr::kHarmonics) {
    // One bin for 3 points of width, within 48 to 400: a plot 600 wide gets 200.
    const uint32_t bins = uint32_t(std::clamp(int(std::floor(g.width() / 3)), 48, 400));
    const size_t rings[] = {tr::kOutput, tr::kHarmonics};
    const ui::Color colours[] = {shade(kBassOutput, dimmed), harm};
    for (size_t i = 0; i < 2; ++i) {
      kitx::Analyzer& an = meters.analyzers[i];
      // The update has to precede the silence test, so that a silent analyser is still fed and can
      // show a signal when it returns.
      an.update(*tap->rings[rings[i]], axis, bins, tap->rate(), dt, 0.0f);
      if (an.silent()) continue;
      const std::vector<ui::Vec2> pts = an.points(g, -84, 0);
      kitx::fill_grad(p, pts, ui::at_opacity(colours[i], 35), ui::at_opacity(colours[i], 2), graph.max.y);
      p.polyline(pts, false, ui::at_opacity(colours[i], 153), 1.0f);
    }
  }

  // Leaves 16 points under the bars and 22 above a 0 dB bar. A plot from 121 to 321 has its base
  // at 305 and a height of 162, so 0 dB lies at 143.
  const BarScale bs{g.max.y - 16, (g.max.y - 16) - g.min.y - 22};
  for (size_t i = 0; i < bars.size(); ++i) {
    const float x = axis.x_of(std::max(double(bars[i].x), 1.0));
    const double v = bars[i].y;
    // Relies on the order from `bass_predicted`: index 0 is the note and index i the harmonic i +
    // 1, so index 1 is captioned as 2×.
    const ui::Color c = i == 0 ? low : harm;
    if (v > -54) p.rect_filled({{x - 5, bs.y(v)}, {x + 5, bs.yb}}, 2, ui::at_opacity(c, i == 0 ? 191 : 242));
    const std::string caption = i == 0 ? std::string("NOTE") : fmt::format("{}\xC3\x97", i + 1);
    // The caption is drawn even when the level is too low for a bar, and then sits just above the
    // base. The lower limit of 28 keeps it under the speaker caption: a 0 dB bar would put it 13
    // below the plot's top, so it moves down into the bar.
    widgets::caps(p, {x, std::max(bs.y(v) - 9, g.min.y + 28)}, ui::Anchor::center(), caption, c);
  }
}

void bass_crossover(ui::Painter& p, ui::Rect plot, float x, double freq, bool active, bool dimmed) {
  p.line({x, plot.min.y}, {x, plot.max.y}, active ? palette::kWhite : shade(kBassLow, dimmed), active ? 2.0f : 1.5f);
  const ui::Rect tag{{x - 28, plot.max.y - 28 - 7.5f}, {x + 28, plot.max.y - 28 + 7.5f}};
  p.rect_filled(tag, 3, palette::kControl);
  p.rect(tag, 3, palette::kOutline, 1.0f);
  widgets::num(p, tag.centre(), ui::Anchor::center(), kit::fmt_hz(freq), 8.5f, palette::kText);
}

void bass_head(ui::Painter& p, ui::Rect graph, bool dimmed) {
  const dynamics::Tag tags[] = {{"BASS", shade(kBassLow, dimmed)}, {"ADDED HARMONICS", shade(kBassHarmonics, dimmed)}};
  dynamics::head(p, graph, "LOW END", tags, {}, palette::kTextFaint);
}

void bass_added_step(float& added, const dsp::tap::FxTap* tap) {
  namespace mw = dsp::color::bassenh::meter;
  // `fmax` turns a zero or NaN peak into 1e-7, which is -140 dB. A NaN let through would stay in
  // `added` for good, since the next step builds on it.
  const float target = tap ? 20.0f * std::log10(std::fmax(meter_word(tap, mw::kHarmonicsPeak), 1e-7f)) : -90.0f;
  // The fall is a share of the distance per call, not per second, so its speed follows the draw
  // rate. From -10 towards -60 the first call gives -14.
  added = target > added ? target : added + 0.08f * (target - added);
}

std::string bass_added_text(float added) {
  return added <= -60 ? std::string("\xE2\x80\x94") : fmt::format("{:.0f}", added);
}

void bass_meter(ui::Painter& p, ui::Rect column, float added) {
  kitx::well(p, column);
  p.push_clip(column.inset(1));
  const float xm = (column.min.x + column.max.x) / 2;
  widgets::caps(p, {xm, column.min.y + 10}, ui::Anchor::center(), "ADDED", palette::kTextFaint);
  const float yt = column.min.y + 22, yb = column.max.y - 20;
  p.rect_filled({{xm - 6, yt}, {xm + 6, yb}}, 2, palette::kBackground);
  // The bar spans -48 to 0 dB, so -24 fills half. Between -60 and -48 the number still shows while
  // the bar is empty.
  const float q = std::clamp((added + 48) / 48, 0.0f, 1.0f);
  if (q > 0) p.rect_filled({{xm - 5, yb - (yb - yt) * q}, {xm + 5, yb - 1}}, 1, kBassHarmonics);
  p.rect({{xm - 6, yt}, {xm + 6, yb}}, 2, palette::kOutline, 1.0f);
  widgets::num(p, {xm, column.max.y - 9}, ui::Anchor::center(), bass_added_text(added), 8.5f, palette::kTextDim);
  // The clip is 1 point inside the column, so it is lifted before the frame is drawn on the edge.
  p.pop_clip();
  kitx::well_frame(p, column);
}

}  // namespace fx::color
