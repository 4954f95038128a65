/*
 * Lays out the saturator panel, smooths its meter levels and paints four displays: transfer curve,
 * drive column, sine traces and harmonic bars. `sat_meters` updates levels that the caller keeps,
 * and the drawing functions take theirs as arguments. The curves come from `cached` under the
 * instance's slots 10 to 14, with hashes made from `SatSettings`, while the builders evaluate
 * `SatResponse`. Both arguments must therefore describe the same settings, or a curve is stored
 * under a hash that doesn't match it.
 */
#include "panels/fx/color/sat_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/color/saturator.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/dynamics/head.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::color {

namespace {

constexpr ui::Color kSineIn{100, 108, 120, 229};  // premultiplied
constexpr std::array<std::string_view, 9> kCaps = {"SOFT", "WARM",    "HARD CLIP", "FUZZ",      "TUBE",
                                                   "CONSOLE", "TAPE", "PENTODE",  "TRANSISTOR"};
constexpr std::string_view kInOut = "in \xE2\x86\x92 out";

struct Zone {
  std::string_view name;
  float from, to;
  ui::Color color;
};
// The zones join without gaps and run upwards over -24..24 dB. `sat_drive` picks the label by
// index, so the order matters.
constexpr Zone kZones[] = {{"CLEAN", -24, -12, ui::Color::hex(0x57B894)},
                           {"WARM", -12, 0, palette::kAccent},
                           {"DRIVEN", 0, 12, ui::Color::hex(0xD46A6A)},
                           {"CRUSHED", 12, 24, ui::Color::hex(0xE04540)}};

// A display: the well, its contents clipped to the well shrunk by 1, then its frame.
template <class Body>
void display(ui::Painter& p, ui::Rect r, Body&& body) {
  // The frame is drawn after the clip is popped, because the clip is one unit smaller on each side
  // and would cut it off. `body` must leave the clip stack as it found it.
  kitx::well(p, r);
  p.push_clip(r.inset(1));
  body();
  p.pop_clip();
  kitx::well_frame(p, r);
}

// A numeric note at the right end of a display's title row, when it fits after the title.
void title_note(ui::Painter& p, ui::Rect title, float right, float y, std::string_view text, ui::Color color) {
  // The width is measured in the same family and size as the text is drawn in. With a title ending
  // at 100 and `right` at 180, a note up to 66 wide appears; a wider one is dropped rather than
  // overlapping.
  const float w = ui::line_width(p.fonts(), {ui::Family::Num, 9}, text);
  if (title.max.x + 14 + w <= right) widgets::num(p, {right, y}, ui::Anchor::right_center(), text, 9, color);
}

}  // namespace

SatLayout sat_layout(const dynamics::FrameLayout& f) {
  const float x0 = f.graph.min.x, y0 = f.graph.min.y, x1 = f.graph.max.x, y1 = f.graph.max.y;
  SatLayout l;
  auto next = [&](float left, float width) { return ui::Rect{{left, y0}, {left + width, y0 + 26}}; };
  // The 230 is exactly what follows in this row: three gaps of 6 and widths of 76, 80 and 56.
  // Changing one of those means changing this number.
  l.modes = next(x0, std::min((x1 - x0) - 230, 560.0f));
  l.classic = next(l.modes.max.x + 6, 76);
  l.auto_gain = next(l.classic.max.x + 6, 80);
  l.oversample = next(l.auto_gain.max.x + 6, 56);

  const float yt = y0 + 34, h = y1 - yt;
  // The transfer display is as wide as it is high until that would take more than 42 % of the
  // graph.
  const float xt = x0 + std::min(h, 0.42f * (x1 - x0));
  // 66 is the drive column of 50 with a gap of 8 on each side.
  const float xr = xt + 66;
  l.transfer = {{x0, yt}, {xt, y1}};
  l.drive = {{xt + 8, yt}, {xt + 58, y1}};
  l.sine = {{xr, yt}, {x1, yt + h / 2 - 4}};
  l.harmonics = {{xr, yt + h / 2 + 4}, {x1, y1}};

  const ui::Rect& s = f.strip;
  const float k = f.knob;
  l.drive_size = 1.3f * k;
  l.drive_knob = {s.min.x + 24 + 0.65f * k, s.min.y + 6 + k / 2};
  const float pl = l.drive_knob.x + 0.65f * k + 18, pt = s.min.y + 8 + k / 2 - 11;
  l.punish = {{pl, pt}, {pl + 80, pt + 22}};
  l.separator_x = l.punish.max.x + 12;
  const float a = l.punish.max.x + 18;
  l.knob_size = 0.85f * k;
  // Cells share the remaining width but are capped, so on a wide strip the knobs stay together
  // instead of spreading out.
  const float sw = std::min((s.max.x - a) / 5, l.knob_size + 62);
  // Centres the group of five cells in the space after the punish button. With `a` at 0, the
  // strip's end at 1000 and cells of 96, the group starts at 260.
  const float left = (a + s.max.x) / 2 - 2.5f * sw;
  for (size_t i = 0; i < l.knob_x.size(); ++i) l.knob_x[i] = left + sw * (float(i) + 0.5f);
  l.knob_y = s.min.y + 8 + 0.425f * k + 2;
  return l;
}

void sat_meters(SatLevels& levels, const dsp::tap::FxTap* tap) {
  const float level = std::clamp(meter_word(tap, dsp::color::saturator::meter::kInputPeak), 0.0f, 1.0f);
  // The floor of 1e-7 is -140 dB, the same value used without a tap, and keeps the logarithm
  // finite for silence.
  const float drive = tap ? 20.0f * std::log10(std::fmax(meter_word(tap, dsp::color::saturator::meter::kCurvePeak), 1e-7f)) : -140.0f;
  float& l = levels.level;
  float& d = levels.drive;
  // Rises at once and falls by 8 % of the remaining distance per call: from 1 towards 0 it reads
  // 0.92, then 0.846. The fall therefore speeds up with more calls per second.
  l = level > l ? level : l + 0.08f * (level - l);
  d = drive > d ? drive : d + 0.06f * (drive - d);
}

void sat_transfer(ui::Painter& p, ui::Rect r, const SatSettings& s, const SatResponse& f, std::string_view instance,
                  float level, ui::Color accent) {
  display(p, r, [&] {
    const float cx = (r.min.x + r.max.x) / 2, cy = (r.min.y + r.max.y) / 2;
    const float hx = r.width() / 2 - 12, hy = r.height() / 2 - 14;
    // Maps -1..1 signal values to the screen, with y turned over and the centre 6 lower to leave
    // room for the title. The clamp keeps a strongly boosted output from running far outside the
    // view.
    auto at = [&](float u, float v) { return ui::Vec2{cx + u * hx, cy + 6 - std::clamp(v, -1.25f, 1.25f) * hy}; };
    // Zero comes last so that the main axes lie over the half-level lines they cross.
    for (float g : {-0.5f, 0.5f, 0.0f}) {
      const ui::Color c = g == 0 ? palette::kLine : palette::kGridMinor;
      p.line(at(g, -1.2f), at(g, 1.2f), c, 1.0f);
      p.line(at(-1.2f, g), at(1.2f, g), c, 1.0f);
    }
    // One hash guards both curves below. The diagonal needs nothing but the view, yet it is
    // rebuilt on a settings change too.
    const uint64_t hash = transfer_hash(s, r);
    const Points diagonal = cached(slot(instance, 10), hash, [&] {
      Points out(101);
      for (size_t i = 0; i < out.size(); ++i) {
        const float u = float(i) / 50 - 1;
        out[i] = at(u, u);
      }
      return out;
    });
    const Points curve = cached(slot(instance, 11), hash, [&] {
      Points out(201);
      for (size_t i = 0; i < out.size(); ++i) {
        const float u = float(i) / 100 - 1;
        out[i] = at(u, f(u));
      }
      return out;
    });
    // The fill pairs the curve with a baseline at the same 201 positions; the cached diagonal has
    // 101 points and can't serve.
    Points under(201);
    for (size_t i = 0; i < under.size(); ++i) {
      const float u = float(i) / 100 - 1;
      under[i] = at(u, u);
    }
    if (curve.size() == under.size()) kitx::fill_between(p, curve, under, ui::at_opacity(accent, 45));
    p.polyline(diagonal, false, palette::kUnity, 1.0f);
    p.polyline(curve, false, accent, 2.2f);
    // Marks the part of the curve in use: a level of 0.5 covers inputs -0.5 to 0.5 in steps of
    // 0.025. It follows the meter, so it is computed on each draw instead of being cached.
    if (level > 0.003f) {
      std::array<ui::Vec2, 41> live;
      for (size_t i = 0; i < live.size(); ++i) {
        const float u = level * (float(i) / 20 - 1);
        live[i] = at(u, f(u));
      }
      p.polyline(live, false, ui::at_opacity(palette::kWhite, 35), 7.0f);
      p.polyline(live, false, palette::kWhite, 3.0f);
    }
    // `s.mode` indexes nine captions unchecked, so it must be 0..8, the range `sat_mode` returns.
    const ui::Rect cap =
        widgets::caps(p, {r.min.x + 8, r.min.y + 10}, ui::Anchor::left_center(), kCaps[s.mode], palette::kTextFaint);
    title_note(p, cap, r.max.x - 8, r.min.y + 10, kInOut, palette::kTextFaint);
  });
}

void sat_drive(ui::Painter& p, ui::Rect r, float drive_db, bool auto_gain, float makeup_db) {
  display(p, r, [&] {
    const float xm = (r.min.x + r.max.x) / 2;
    widgets::caps(p, {xm, r.min.y + 10}, ui::Anchor::center(), "DRIVE", palette::kTextFaint);
    const float y0 = r.min.y + 24, y1 = r.max.y - 34;
    // Maps -24..24 dB from the bottom to the top of the column, with 0 dB in the middle; values
    // beyond the range stop at the ends.
    auto y = [&](float d) { return y1 - (y1 - y0) * std::clamp((d + 24) / 48, 0.0f, 1.0f); };
    for (const Zone& z : kZones) p.rect_filled({{xm - 7, y(z.to)}, {xm + 7, y(z.from)}}, 0, ui::at_opacity(z.color, 40));
    // Zones below the drive fill completely and the one holding it fills in part: at 5 dB, CLEAN
    // and WARM are full, DRIVEN reaches from 0 to 5 and CRUSHED stays dim.
    if (drive_db > -24)
      for (const Zone& z : kZones)
        if (z.from < drive_db) p.rect_filled({{xm - 6, y(std::min(drive_db, z.to))}, {xm + 6, y(z.from)}}, 0, z.color);
    p.line({xm - 11, y(0)}, {xm + 11, y(0)}, palette::kTextDim, 1.0f);
    p.rect({{xm - 7, y0}, {xm + 7, y1}}, 2, palette::kOutline, 1.0f);

    std::string_view label = "\xE2\x80\x94";
    ui::Color color = palette::kTextFaint;
    if (drive_db > -24) {
      // A drive exactly on a border takes the upper zone's name, so 0 dB reads DRIVEN.
      const Zone& z = drive_db < -12 ? kZones[0] : drive_db < 0 ? kZones[1] : drive_db < 12 ? kZones[2] : kZones[3];
      label = z.name;
      color = z.color;
    }
    widgets::caps(p, {xm, r.max.y - 22}, ui::Anchor::center(), label, color);
    const std::string readout = auto_gain ? fmt::format("{:+.1f}", makeup_db) : std::string("AUTO OFF");
    widgets::num(p, {xm, r.max.y - 9}, ui::Anchor::center(), readout, 8.5f, palette::kTextDim);
  });
}

void sat_sine(ui::Painter& p, ui::Rect r, const SatSettings& s, const SatResponse& f, std::string_view instance,
              float level, ui::Color accent) {
  display(p, r, [&] {
    const float a = sat_amplitude(level);
    const float ws = r.width(), hs = r.height();
    // One segment per two units of width, with at least 8, so `n` is not zero when `trace` divides
    // by it.
    const size_t n = size_t(std::max(std::floor(ws / 2), 8.0f));
    auto y = [&](float v) { return (r.min.y + r.max.y) / 2 + 8 - (hs / 2 - 16) * std::clamp(v, -1.6f, 1.6f) / 1.6f; };
    p.line({r.min.x, y(0)}, {r.max.x, y(0)}, palette::kLine, 1.0f);
    // Two periods over the width: x and the unit sine at point i of n.
    auto trace = [&](auto&& value) {
      Points out(n + 1);
      for (size_t i = 0; i <= n; ++i) {
        const double t = double(i) / double(n);
        const float sv = float(std::sin(4.0 * std::numbers::pi * t));
        out[i] = {r.min.x + float(t) * ws, y(value(sv))};
      }
      return out;
    };
    const uint64_t hash = sine_hash(s, a, r);
    const Points in = cached(slot(instance, 12), hash, [&] { return trace([](float sv) { return sv; }); });
    // Dividing by `a` brings the output back to the scale of the unit sine, so a response that
    // changes nothing lies exactly on the input trace. `a` must not be 0.
    const Points out = cached(slot(instance, 13), hash, [&] { return trace([&](float sv) { return f(a * sv) / a; }); });
    if (in.size() == out.size() && in.size() >= 2) kitx::fill_between(p, out, in, ui::at_opacity(accent, 56));
    p.polyline(in, false, kSineIn, 1.0f);
    p.polyline(out, false, accent, 2.0f);
    const ui::Rect title = widgets::caps(p, {r.min.x + 8, r.min.y + 10}, ui::Anchor::left_center(),
                                         "A SINE THROUGH IT", palette::kTextFaint);
    // The note prints the level itself, while the cached traces change in half-decibel steps.
    const std::string note = level > 0.003f
                                 ? fmt::format("at the live peak, {:.1f} dB", 20.0f * std::log10(std::fmax(level, 1e-7f)))
                                 : std::string("at -6 dB");
    title_note(p, title, r.max.x - 8, r.min.y + 10, note, palette::kTextDim);
  });
}

void sat_harmonics_view(ui::Painter& p, ui::Rect r, ui::Rect sine, const SatSettings& s, const SatResponse& f,
                        std::string_view instance, float level, ui::Color accent) {
  display(p, r, [&] {
    const float a = sat_amplitude(level);
    // The sine display's rectangle goes into the hash, giving the same value as in `sat_sine` for
    // equal arguments. This display's own rectangle isn't needed, because the stored data are
    // magnitudes and the bars are placed anew on each draw.
    const Points list = cached(slot(instance, 14), sine_hash(s, a, sine), [&] {
      const std::array<double, 11> mags = sat_harmonics(f, a);
      Points out(mags.size());
      // The cache stores points, so each magnitude travels in `x` with `y` unused, and is read
      // back from there below.
      for (size_t k = 0; k < mags.size(); ++k) out[k] = {float(mags[k]), 0.0f};
      return out;
    });
    std::array<double, 11> mags{};
    for (size_t k = 0; k < mags.size() && k < list.size(); ++k) mags[k] = list[k].x;

    const float ya = r.min.y + 26, yz = r.max.y - 18;
    for (int q = 0; q < 4; ++q) {
      // Rounding and adding a half centres the one-unit line on a whole row. The four lines stand
      // for 0, -20, -40 and -60 dB.
      const float line = std::round(ya + (yz - ya) * float(q) / 3.0f) + 0.5f;
      p.line({r.min.x, line}, {r.max.x, line}, palette::kGridMinor, 1.0f);
      widgets::num(p, {r.max.x - 5, line - 6.5f}, ui::Anchor::right_center(), fmt::format("{}", -20 * q), 8.5f,
                   palette::kTextFaint);
    }
    // Ten columns share the width left after 14 on the left and 34 on the right, where the dB
    // labels stand.
    const float sw = ((r.max.x - 34) - (r.min.x + 14)) / 10, hw = std::min(0.28f * sw, 11.0f);
    const double base = std::max(mags[1], 1e-9);
    for (int k = 1; k <= 10; ++k) {
      const float xc = r.min.x + 14 + sw * (float(k) - 0.5f);
      // Levels are relative to the fundamental: a harmonic at a tenth of it is -20 dB, and its bar
      // starts a third of the way down. The floor of 1e-6 keeps the logarithm finite, and at -60
      // dB or less the bar has no height.
      const double lv = 20.0 * std::log10(std::max(mags[size_t(k)] / base, 1e-6));
      const float top = ya + (yz - ya) * std::clamp(float(-lv / 60.0), 0.0f, 1.0f);
      const ui::Color c = k == 1 ? palette::kTextDim : k % 2 == 0 ? kSatEven : accent;
      p.rect_filled({{xc - hw, top}, {xc + hw, yz}}, 2, c);
      widgets::num(p, {xc, r.max.y - 9}, ui::Anchor::center(), k == 1 ? std::string("f") : fmt::format("{}", k), 8.5f,
                   palette::kTextDim);
    }
    const dynamics::Tag tags[] = {{"EVEN", kSatEven}, {"ODD", accent}};
    dynamics::head(p, r, "HARMONICS", tags, fmt::format("THD {:.1f} %", sat_thd(mags)), palette::kTextDim);
  });
}

}  // namespace fx::color
