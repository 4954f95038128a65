#pragma once
// The "MODULATION" card: the two LFOs (an activity light riding with each LFO's output, shape
// and sync choices, the rate knob while free running, the retrigger lamp) and the six rows of the
// modulation matrix (source, destination, a bipolar depth bar dragged sideways, and the switch
// that lets the mod wheel scale the row).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/kit/choice.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"

namespace zorvik {

// The card's pink and the wheel switch's copper.
inline constexpr ui::Color kModPink = ui::Color::rgb(224, 111, 143);
inline constexpr ui::Color kWheelCopper = ui::Color::rgb(201, 138, 92);

extern const std::array<std::string_view, 7> kLfoShapes;
extern const std::array<std::string_view, 14> kLfoSyncs;
extern const std::array<std::string_view, 11> kModSources;
extern const std::array<std::string_view, 9> kModDests;

struct LfoNames {
  std::string_view shape, sync, rate, retrig;
};
struct ModNames {
  std::string_view src, dst, amount, wheel;
};
extern const std::array<LfoNames, 2> kLfoNames;
extern const std::array<ModNames, 6> kModNames;

// The matrix's layout in the card's content rectangle: its top, row height and choice width.
struct MatrixLayout {
  float y0 = 0, rh = 0, sw = 0;
};
MatrixLayout matrix_layout(ui::Rect content);

// The opacity of an LFO's activity halo for its output v (-1..1; not a number reads 0).
float lfo_halo(float v);
// The depth bar's mapping: the depth at the press moved by 2 dx / W (a sixth of that with
// Shift), held to -1..1.
double depth_map(double start, float dx, float width, bool fine);
// The depth text, "{:+}%" of the depth in whole percent.
std::string depth_text(double depth);

// A choice drop-down on a parameter: a pick of another entry is sent.
template <class Host, size_t N>
void choice_drop(Host& host, const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view name,
                 const std::array<std::string_view, N>& labels) {
  const size_t selected = param::choice_index(host.model(name));
  ui.expose(name, rect);
  if (std::optional<size_t> pick =
          kit::dropdown_at(ui, rect, id, std::vector<std::string_view>(labels.begin(), labels.end()), selected);
      pick && *pick != selected)
    rset(host, name, double(*pick));
}

// The depth bar of a matrix row: a parameter drag on `name` with the learning ring and the
// parameter menu; a double click sends 0.
template <class Host>
void depth_bar(Host& host, const ui::Ui& ui, ui::Rect bar, ui::Id id, std::string_view name, bool active) {
  ui.expose(name, bar);
  const ui::Response resp = ui::sense(ui, bar, id);
  const float w = bar.width();
  const double a = param::drag_param(host, ui, resp, name, [w](double start, float dx, float, bool fine) {
    return depth_map(start, dx, w, fine);
  });
  if (resp.double_clicked) rset(host, name, 0.0);
  ui::Painter& p = ui.painter();
  const float cx = bar.centre().x;
  p.rect_filled(bar, 3, palette::kZorvikWell);
  if (a != 0) {
    const float end = cx + w * float(a) / 2;
    p.rect_filled({{std::min(cx, end), bar.min.y + 2}, {std::max(cx, end), bar.max.y - 2}}, 2,
                  active ? kModPink : palette::kZorvikDim);
  }
  p.line({cx, bar.min.y}, {cx, bar.max.y}, palette::kZorvikBorder, 1.0f);
  if (resp.hovered || resp.dragged)
    widgets::num(p, bar.centre(), ui::Anchor::center(), depth_text(a), 9, palette::kZorvikBright);
}

template <class Host>
void qw_modulation(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                   const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "MODULATION", kModPink);
  const float L = c.min.x, R = c.max.x;
  for (size_t k = 0; k < 2; ++k) {
    const LfoNames& n = kLfoNames[k];
    const float y = c.min.y + 60 * float(k), cy = y + 28;
    p.rect_filled({{L, y}, {R, y + 56}}, 5, palette::kZorvikWell);
    float v = tap ? tap->load(11 + int(k)) : 0.0f;
    if (!std::isfinite(v)) v = 0;
    p.circle_filled({L + 16, cy}, 9, alpha(kModPink, lfo_halo(v)));
    p.circle_filled({L + 16, cy - 7 * v}, 2.6f, kModPink);
    widgets::caps(p, {L + 32, y + 11}, ui::Anchor::left_center(), k == 0 ? "LFO 1" : "LFO 2", palette::kZorvikQuiet);
    choice_drop(host, ui, {{L + 32, y + 22}, {L + 102, y + 44}}, ui.make_id("qw_lfo_shape", k), n.shape, kLfoShapes);
    choice_drop(host, ui, {{L + 108, y + 22}, {L + 170, y + 44}}, ui.make_id("qw_lfo_sync", k), n.sync, kLfoSyncs);
    if (param::choice_index(host.model(n.sync)) == 0)
      rk(host, ui, model, n.rate, "RATE", kModPink, {R - 62, cy - 4}, 30, 0.0f, false);
    rlamp(host, ui, {{R - 40, cy - 9}, {R - 4, cy + 9}}, model, n.retrig, "R", kModPink);
  }

  const MatrixLayout m = matrix_layout(c);
  for (size_t i = 0; i < kModNames.size(); ++i) {
    const ModNames& n = kModNames[i];
    const float t = m.y0 + float(i) * m.rh, b = t + m.rh - 4;
    const double amount = host.model(n.amount);
    const bool active = param::choice_index(host.model(n.src)) != 0 && param::choice_index(host.model(n.dst)) != 0 &&
                        amount != 0;
    choice_drop(host, ui, {{L, t}, {L + m.sw, b}}, ui.make_id("qw_msrc", i), n.src, kModSources);
    widgets::text(p, {L + m.sw + 7, t + (m.rh - 4) / 2}, ui::Anchor::left_center(), "\xE2\x86\x92", 11,
                  active ? kModPink : palette::kZorvikDim);
    choice_drop(host, ui, {{L + m.sw + 20, t}, {L + 2 * m.sw + 20, b}}, ui.make_id("qw_mdst", i), n.dst, kModDests);
    depth_bar(host, ui, {{L + 2 * m.sw + 26, t + 3}, {R - 28, b - 3}}, ui.make_id("qw_mamt", i), n.amount, active);

    // The wheel switch: a copper lamp without its label, captioned "W" at its right.
    const ui::Rect sw{{R - 24, t}, {R, b}};
    const bool on = host.model(n.wheel) > 0.5;
    ui.expose(n.wheel, sw);
    const ui::Response r = lamp_at(ui, sw, ui.make_id("qw_mw", i), "", on, kWheelCopper);
    widgets::caps(p, {R - 6, sw.centre().y}, ui::Anchor::right_center(), "W", on ? kWheelCopper : palette::kZorvikDim);
    ui::hover_text(ui, r, "Depth follows the mod wheel");
    if (r.clicked) rset(host, n.wheel, on ? 0.0 : 1.0);
  }
}

}  // namespace zorvik
