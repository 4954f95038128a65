// The graphs of the rack-unit panel, one per unit, each computed from the unit's present values
// every frame with the tap's live values drawn over it.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/dsp/ondril/fx/tempo_grid.h"
#include "panels/fx/curves/curves.h"
#include "panels/fx/rack/panel.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/color_ops.h"

namespace fx::rack {

namespace {

using curves::Points;

// Meter word `w` while live values are shown and there is a tap, else (and for a word that is not
// a number) `none`.
float live_word(const ViewIn& in, int w, float none = 0.0f) {
  return in.live ? meter_word_or(in.tap, w, none) : none;
}
// Unlike the zero that live_word gives by default, this tells a real reading of zero from having
// no tap at all.
bool live_tap(const ViewIn& in) { return in.live && in.tap != nullptr; }

// Starts 8 points in from the content's left edge but takes its height from the graph's top, so
// the captions of all views line up.
void caption(ui::Painter& p, const ViewIn& in, std::string_view text) {
  widgets::caps(p, {in.content.min.x + 8, in.graph.min.y + 10}, ui::Anchor::left_center(), text, palette::kTextFaint);
}

// Truncates toward zero, so 2.9 gives 2 and -0.5 gives 0. The clamp comes before the cast because
// converting an out-of-range float to int is undefined; NaN and infinities give 0.
int whole(float v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e6f, 1e6f)) : 0; }

void distortion(ui::Painter& p, const ViewIn& in, ui::Rect pr) {
  // The type is clamped to 0..9 while still signed, since a negative value cast to uint32_t would
  // wrap to a huge index.
  const curves::DistCurve d{uint32_t(std::clamp(whole(in.values("type")), 0, 9)), in.values("drive_db"),
                            in.values("mix")};
  // The curve's box is as high as the plot's shorter side and 1.6 times as wide, centred: a 400 by
  // 200 plot gives s = 200 and a 320 by 200 box.
  const float s = std::fmin(pr.width(), pr.height());
  const ui::Vec2 m = pr.centre();
  const ui::Rect b{{m.x - 0.8f * s, m.y - s / 2}, {m.x + 0.8f * s, m.y + s / 2}};
  p.line({b.min.x, m.y}, {b.max.x, m.y}, palette::kLine, 1.0f);
  p.line({m.x, b.min.y}, {m.x, b.max.y}, palette::kLine, 1.0f);
  const Points dry = curves::dist_unity(b);
  const Points wet = curves::dist_transfer(d, b);
  // The fill goes down first so that both curves stay crisp on top of it; it shows how far the
  // transfer departs from unity.
  kitx::fill_between(p, dry, wet, ui::at_opacity(in.accent, 41));
  p.polyline(dry, false, palette::kUnity, 1.0f);
  p.polyline(wet, false, in.accent, 2.0f);
  // Word 0 is the signal level from 0 to 1. At 0.003 or below, as with no tap, the white stretch
  // is left out.
  const float level = live_tap(in) ? std::clamp(live_word(in, 0), 0.0f, 1.0f) : 0.0f;
  if (level > 0.003f) p.polyline(curves::dist_live(d, level, b), false, palette::kWhite, 3.0f);
  caption(p, in, "TRANSFER CURVE  \xC2\xB7  WHITE = THE PART THE SIGNAL IS USING");
}

// Tap words 0 to 2 are the levels of the low, mid and high bands in dB, and words 3 to 5 are their
// gains in the same order, so k indexes the colours, names and both groups of words.
void ott(ui::Painter& p, const ViewIn& in, ui::Rect pr) {
  static constexpr std::array<ui::Color, 3> kColours = {palette::kBandLow, palette::kBandMid, palette::kBandHigh};
  static constexpr std::array<std::string_view, 3> kNames = {"LOW", "MID", "HIGH"};
  const float amount = in.values("amount");
  const float b = pr.width() / 3, m = pr.centre().y, half = pr.height() / 2;
  for (int k = 0; k < 3; ++k) {
    // Each band takes a third of the plot less 12 points on its right, which keep neighbouring
    // curves and gain figures apart.
    const ui::Rect band{{pr.min.x + float(k) * b, pr.min.y}, {pr.min.x + float(k) * b + b - 12, pr.max.y}};
    p.line({band.min.x, m}, {band.max.x, m}, palette::kUnity, 1.0f);
    p.polyline(curves::squash_gain(amount, m, band), false, ui::at_opacity(kColours[k], 178), 1.5f);
    if (in.live) {
      const float level = std::clamp(live_word(in, k), -80.0f, 0.0f);
      const float gain = live_word(in, 3 + k);
      // Levels from -80 to 0 dB run from left to right: -20 dB lands three quarters of the way
      // across.
      const float x = band.min.x + band.width() * (level + 80) / 80;
      // Half the plot's height stands for 18 dB, so +9 dB reaches halfway from the centre line to
      // the top. The gain is not clamped here; the clip set by rack_fx_view cuts a longer bar.
      const float top = m - half * gain / 18;
      // A cut puts top below the centre line, so the two ends are sorted to keep the rectangle's
      // min above its max.
      p.rect_filled({{x - 5, std::fmin(m, top)}, {x + 5, std::fmax(m, top)}}, 2,
                    gain >= 0 ? palette::kLift : palette::kReduction);
      widgets::num(p, {band.max.x, pr.min.y + 6}, ui::Anchor::right_center(), kit::fixed(gain, 1, true) + " dB", 10,
                   palette::kText);
    }
    widgets::caps(p, {band.min.x, pr.min.y + 6}, ui::Anchor::left_center(), kNames[k], kColours[k]);
  }
  caption(p, in, "GAIN AGAINST LEVEL PER BAND  \xC2\xB7  UP LIFTS QUIET DETAIL, DOWN SQUEEZES PEAKS");
}

void pulse(ui::Painter& p, const ViewIn& in, ui::Rect pr, curves::Pulse kind) {
  const bool pump = kind == curves::Pulse::pump;
  const float depth = in.values("depth");
  // The pump names its curve choice "shape" and the gater "pattern"; the index only has meaning
  // together with kind.
  const int choice = whole(in.values(pump ? "shape" : "pattern"));
  const int rate = std::clamp(whole(in.values("rate")), 1, 15);
  // A bar is taken as four beats, so a note of half a beat repeats the curve 8 times across the
  // plot.
  const float cycles = float(4.0 / dsp::ondril::fx::note_beats(float(rate)));
  // Only the pump can follow a key. While it does, word 1 is above 0.5 and the drawn curve is
  // dimmed, leaving the live dot as the thing to read.
  const bool following = pump && live_tap(in) && live_word(in, 1) > 0.5f;
  const ui::Rect& g = in.graph;
  for (int k = 0; k <= 4; ++k) {
    const float x = pr.min.x + pr.width() * float(k) / 4;
    p.line({x, g.min.y}, {x, g.max.y}, palette::kLine, 1.0f);
  }
  const Points curve = curves::pulse_shape(kind, choice, depth, cycles, pr);
  kitx::fill_grad(p, curve, ui::at_opacity(in.accent, following ? 20 : 71), ui::at_opacity(in.accent, 7), pr.max.y);
  p.polyline(curve, false, following ? ui::at_opacity(in.accent, 89) : in.accent, 2.0f);
  if (in.live) {
    const double bars = in.beats / 4;
    // The fraction of the bar places the playhead: 6 beats are 1.5 bars, giving 0.5, the middle. A
    // position before zero leaves a negative fraction, which the clamp below holds at the left
    // edge.
    const float at = std::isfinite(bars) ? float(bars - std::trunc(bars)) : 0.0f;
    const float x = pr.min.x + pr.width() * std::clamp(at, 0.0f, 1.0f);
    p.line({x, g.min.y}, {x, g.max.y}, ui::at_opacity(palette::kWhite, 127), 1.0f);
    p.circle_filled({x, pr.max.y - pr.height() * std::clamp(live_word(in, 0), 0.0f, 1.0f)}, 4, palette::kWhite);
  }
  caption(p, in, following ? "LEVEL  \xC2\xB7  FOLLOWING THE SIDECHAIN KEY" : "LEVEL OVER ONE BAR");
}

void shimmer(ui::Painter& p, const ViewIn& in, ui::Rect pr) {
  const float decay = in.values("decay_s"), amount = in.values("shimmer");
  const bool frozen = in.values("freeze") > 0.5f;
  // The time axis leaves 30 percent of room after the decay and shows at least 4 seconds.
  const float span = std::fmax(1.3f * decay, 4.0f);
  // Whole seconds per grid line, at least 1 so that the loop advances and the integer labels are
  // exact. A decay of 10 s gives a span of 13 and a step of 3, with lines at 0, 3, 6, 9 and 12.
  const float step = std::fmax(std::ceil(span / 6), 1.0f);
  const ui::Rect& g = in.graph;
  for (float t = 0; t <= span; t += step) {
    const float x = pr.min.x + pr.width() * t / span;
    p.line({x, g.min.y}, {x, g.max.y}, palette::kGridMinor, 1.0f);
    widgets::num(p, {x + 3, g.max.y - 8}, ui::Anchor::left_center(), fmt::format("{} s", int(t)), 9,
                 palette::kTextFaint);
  }
  const Points tail = curves::shimmer_tail(decay, frozen, span, pr);
  kitx::fill_grad(p, tail, ui::at_opacity(in.accent, 64), ui::at_opacity(in.accent, 5), pr.max.y);
  p.polyline(tail, false, in.accent, 2.0f);
  if (curves::shimmer_halo_shown(amount, frozen))
    p.polyline(curves::shimmer_halo(decay, amount, span, pr), false, ui::at_opacity(palette::kWhite, 178), 1.5f);
  if (in.live) {
    // Word 0 is a linear level; the floor of 1e-7 keeps the logarithm finite on silence. A level
    // of 0.1 is 20 dB down, so the bar starts a third of the way from the top; from 60 dB down it
    // has no height.
    const float down = -20 * std::log10(std::fmax(live_word(in, 0), 1e-7f));
    const float f = std::clamp(down / 60, 0.0f, 1.0f);
    const float right = in.content.max.x;
    p.rect_filled({{right - 10, pr.min.y + pr.height() * f}, {right - 5, pr.max.y}}, 2,
                  live_word(in, 1) > 0.5f ? palette::kHeld : palette::kTailLevel);
  }
  caption(p, in, frozen ? "FROZEN: THE TAIL IS HELD" : "TAIL DECAY  \xC2\xB7  WHITE = THE PITCHED-UP HALO");
}

void shifter(ui::Painter& p, const ViewIn& in, ui::Rect pr) {
  const float shift = in.values("shift_hz");
  const bool ring = in.values("mode") > 0.5f;
  const ui::Rect& g = in.graph;
  // The axis is linear, 0 to 2400 Hz, so an equal shift in Hz moves each partial by an equal
  // distance.
  auto x_of = [&](float f) { return pr.min.x + pr.width() * f / 2400; };
  for (int k = 0; k <= 6; ++k) {
    const float x = pr.min.x + pr.width() * float(k) / 6;
    p.line({x, g.min.y}, {x, g.max.y}, palette::kGridMinor, 1.0f);
    // The last label, on the right edge, ends at its line so that it is not cut by the edge.
    if (k < 6)
      widgets::num(p, {x + 3, g.max.y - 8}, ui::Anchor::left_center(), kit::fmt_hz(400.0 * k), 9, palette::kTextFaint);
    else
      widgets::num(p, {x - 3, g.max.y - 8}, ui::Anchor::right_center(), kit::fmt_hz(400.0 * k), 9, palette::kTextFaint);
  }
  auto output = [&](float f, float h) {
    // Outputs shifted to 0 Hz or below, or past the right edge, are left out instead of folded
    // back or piled on the edge. The negated test also rejects NaN.
    if (!(f > 0 && f < 2400)) return;
    const float x = x_of(f);
    p.line({x, pr.max.y}, {x, pr.max.y - h}, in.accent, 2.5f);
    p.circle_filled({x, pr.max.y - h}, 3, in.accent);
  };
  // The example input has ten partials from 200 to 2000 Hz, with heights falling by the square
  // root of their number. With a 300 Hz shift in ring mode, the first goes to 500 Hz and to -100
  // Hz, and output drops the latter.
  for (int j = 1; j <= 10; ++j) {
    const float f = 200.0f * float(j), h = 0.8f * pr.height() / std::sqrt(float(j));
    const float x = x_of(std::fmin(f, 2400));
    p.line({x, pr.max.y}, {x, pr.max.y - h}, palette::kPartialIn, 2.0f);
    output(f + shift, h);
    if (ring) output(f - shift, h);
  }
  caption(p, in,
          ring ? "RING MODULATION: EVERY PARTIAL SPLITS IN TWO  \xC2\xB7  GREY = IN"
               : "EVERY PARTIAL MOVES BY THE SAME HZ  \xC2\xB7  GREY = IN");
}

void autowah(ui::Painter& p, const ViewIn& in, ui::Rect pr) {
  const float low = in.values("low_hz"), range = in.values("range"), res = in.values("res");
  const uint32_t kind = in.values("type") > 0.5f ? 0u : 4u;  // the voice filter's low-pass, else band-pass
  // The range is in octaves: 200 Hz with a range of 2 tops out at 800 Hz.
  const float top = low * std::exp2(range);
  const ui::Rect& g = in.graph;
  const kitx::FreqAxis axis{g, 16, 24000};
  axis.grid(p);
  // The floor of 1 Hz keeps zero and negative frequencies off the axis. The ends are sorted below
  // because a negative range puts top under low.
  const float xl = axis.x_of(std::fmax(low, 1.0f)), xt = axis.x_of(std::fmax(top, 1.0f));
  if (std::isfinite(xl) && std::isfinite(xt))
    p.rect_filled({{std::fmin(xl, xt), g.min.y}, {std::fmax(xl, xt), g.max.y}}, 0, ui::at_opacity(in.accent, 18));
  for (float fc : {low, top})
    p.polyline(curves::filter_response(kind, fc, res, axis, pr), false, ui::at_opacity(in.accent, 128), 1.2f);
  const float now = live_tap(in) ? live_word(in, 0) : 0.0f;
  // Word 0 is the cutoff in Hz at this moment. Without a tap it reads 0, which this test turns
  // into no white curve.
  if (now > 20) {
    const Points live = curves::filter_response(kind, now, res, axis, pr);
    kitx::fill_grad(p, live, ui::at_opacity(palette::kWhite, 35), ui::at_opacity(palette::kWhite, 2), pr.max.y);
    p.polyline(live, false, palette::kWhite, 2.0f);
  }
  caption(p, in, "THE FILTER'S TRAVEL  \xC2\xB7  WHITE = NOW");
}

}  // namespace

void rack_fx_view(ui::Painter& p, View view, const ViewIn& in) {
  const ui::Rect& g = in.graph;
  kitx::well(p, g);
  // Each case must reach the pop_clip after the switch, so leave a case with break and not return,
  // or the clip would stay on for whatever is drawn next.
  p.push_clip(g.inset(1));
  const ui::Rect pr = plot_of(g);
  switch (view) {
    case View::distortion: distortion(p, in, pr); break;
    case View::ott: ott(p, in, pr); break;
    case View::pump: pulse(p, in, pr, curves::Pulse::pump); break;
    case View::gater: pulse(p, in, pr, curves::Pulse::gate); break;
    case View::shimmer: shimmer(p, in, pr); break;
    case View::shifter: shifter(p, in, pr); break;
    case View::autowah: autowah(p, in, pr); break;
    case View::none: break;
  }
  p.pop_clip();
  // Drawn after the pop because the clip, one point inside the graph, would cut the frame off.
  kitx::well_frame(p, g);
}

}  // namespace fx::rack
