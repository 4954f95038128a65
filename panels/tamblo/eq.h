#pragma once
// The pad EQ graph of the settings card: the pad's four EQ bands as a response curve computed
// with the engine's own biquad design at 48000 Hz, over a logarithmic frequency axis from 16 Hz
// to 24000 Hz and ±18 dB, with one handle per band dragged sideways for its frequency and up and
// down for its gain.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/biquad.h"
#include "engine/dsp/tamblo/params.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/graph.h"
#include "panels/tamblo/draw.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/drag.h"
#include "panels/widgets/text.h"

namespace panels::tamblo {

// One EQ band: its name, its frequency and gain rows, its filter kind and its Q (a fixed one, or
// the row that holds it).
struct EqBand {
  std::string_view name;
  size_t freq_row, gain_row;
  dsp::FilterKind kind;
  float q;                        // used when there is no Q row
  std::optional<size_t> q_row;
};
extern const std::array<EqBand, 4> kEqBands;

// The rate the curve is computed at.
inline constexpr float kEqRate = 48000.0f;
// Bands whose gain is at most this far from 0 dB add no section.
inline constexpr double kEqSilent = 0.005;

// A band's handle value: round(frequency) × 1000 + gain + 50; and back (the gain keeps its
// fraction, so that the rows' ±18 dB stay within 32..68 of the packed number).
double eq_pack(double hz, double db);
std::pair<double, double> eq_unpack(double packed);

// The graph's scales over its rectangle: the frequency axis from 16 Hz to 24000 Hz over the
// rectangle inset by 2 on the left and the right, and ±18 dB about its vertical centre with 6
// points kept free at the top and bottom.
struct EqScale {
  kitx::FreqAxis axis;
  float centre = 0, half = 1;  // the 0 dB line and the height of 18 dB

  explicit EqScale(ui::Rect rect);
  float x(double hz) const { return axis.x_of(std::max(hz, 1.0)); }
  double f(float x) const { return axis.f_of(x); }
  float y(double db) const { return float(centre - db / 18.0 * half); }
};

// The sections of the bands that shape the curve (gain beyond ±0.005 dB), in band order.
struct EqSections {
  std::array<dsp::Biquad, 4> s;
  size_t n = 0;
};
EqSections eq_sections(const dsp::tamblo::PadValues& v);
// The summed response of the sections at `hz` in dB, each section's power floored at 1e-12,
// clamped to ±18 dB.
double eq_response_db(const EqSections& sections, double hz);

// The number of curve intervals of a graph `width` points wide: max(floor(width) / 2, 16).
size_t eq_intervals(float width);
// The curve's n + 1 points into `out` (at least n + 1 long): evenly across the axis, each at the
// summed response. Answers the number written.
size_t eq_curve(const EqScale& scale, const EqSections& sections, size_t n, std::span<ui::Vec2> out);

// The value a handle drag of (dx, dy) from the packed `start` makes for band `band`: the
// frequency moved along the axis by dx (× 0.25 when `fine`), clamped to its row and rounded to a
// hertz; the gain moved by dy against the 18 dB height, clamped to its row; packed again.
double eq_drag(const EqScale& scale, size_t band, double start, float dx, float dy, bool fine);

// The "set" object of a band at (hz, db): its frequency row at hz, its gain row at db.
nlohmann::json eq_set(size_t band, double hz, double db);

// The EQ graph of the pad on `note` over `rect`, with the pad's effective and base values and
// the device state's raw flag (grey curve and handles).
template <class H>
void tb_eq(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, uint8_t note,
           const dsp::tamblo::PadValues& effective, const dsp::tamblo::PadValues& base, bool raw) {
  ui::Painter& p = ui.painter();
  const EqScale scale(rect);
  const ui::Color colour = raw ? palette::kTextFaint : palette::kTambloAccent;

  p.rect_filled(rect, 4.0f, palette::kTambloWell);
  scale.axis.grid(p);
  p.line({rect.min.x, scale.centre}, {rect.max.x, scale.centre}, palette::kUnity, 1.0f);

  // The curve and its fill toward the 0 dB line; the card's graphs have at most 151 points.
  const EqSections sections = eq_sections(effective);
  const size_t n = eq_intervals(rect.width());
  std::array<ui::Vec2, 513> pts_buf, base_buf;
  std::vector<ui::Vec2> pts_big, base_big;
  std::span<ui::Vec2> pts(pts_buf), under(base_buf);
  if (n + 1 > pts_buf.size()) {
    pts_big.resize(n + 1);
    base_big.resize(n + 1);
    pts = pts_big;
    under = base_big;
  }
  pts = pts.first(eq_curve(scale, sections, n, pts));
  under = under.first(pts.size());
  kitx::fill_grad(p, pts, at_k(colour, 63), at_k(colour, 5), scale.centre, under);
  p.polyline(pts, false, colour, 1.6f);

  // The handles, band by band.
  for (size_t b = 0; b < kEqBands.size(); ++b) {
    const EqBand& band = kEqBands[b];
    const double live = eq_pack(effective[band.freq_row], effective[band.gain_row]);
    // The handle sits at its drag state's value: the dragged one during a drag and while the
    // device catches up after it, else the device's.
    const ui::Id id = ui.make_id("tb_eqh", int(note), int(b));
    const widgets::DragSt* held = ui.memory().get<widgets::DragSt>(id);
    const auto [f0, g0] = eq_unpack(held ? held->value : live);
    const ui::Rect box = ui::Rect::centred({scale.x(f0), scale.y(g0)}, 16);
    ui.expose(fmt::format("tb_eqh:{}:{}", note, b), box);
    const ui::Response resp = ui::sense(ui, box, id);
    const widgets::Dragged dr = widgets::drag_state(
        ui, resp, live, [&](double start, float dx, float dy, bool fine) { return eq_drag(scale, b, start, dx, dy, fine); });
    if (auto due = dr.send()) {
      const auto [f, g] = eq_unpack(due->first);
      host.command("tamblo_pad_set", nlohmann::json{{"track", std::string(track)},
                                                    {"pad", unsigned(note)},
                                                    {"set", eq_set(b, f, std::round(g * 10.0) / 10.0)},
                                                    {"gesture", due->second}});
    }
    if (resp.double_clicked)
      host.command("tamblo_pad_set", nlohmann::json{{"track", std::string(track)},
                                                    {"pad", unsigned(note)},
                                                    {"set", eq_set(b, base[band.freq_row], base[band.gain_row])}});

    const auto [f, g] = eq_unpack(dr.shown);
    const ui::Vec2 at{scale.x(f), scale.y(g)};
    const bool active = resp.hovered || resp.dragged;
    p.circle_filled(at, active ? 5.5f : 4.5f, std::fabs(g) > 0.05 ? colour : palette::kTambloButtonHover);
    p.circle(at, active ? 5.5f : 4.5f, active ? palette::kWhite : palette::kOutline, 1.0f);
    if (active)
      widgets::num(p, {at.x, at.y - 12}, ui::Anchor{ui::Align::Center, ui::Align::End},
                   fmt::format("{} {:+.1f} dB", ::kit::fmt_hz(f), g), 9.0f, palette::kText);
    if (resp.hovered)
      ui::hover_text(ui, resp,
                     fmt::format("{}: drag to move, Shift for fine, double-click for the mix's setting", band.name));
  }

  p.rect(rect, 4.0f, palette::kOutline, 1.0f);
  p.rect(rect.inset(-1), 5.0f, palette::kEdge, 1.0f);
}

}  // namespace panels::tamblo
