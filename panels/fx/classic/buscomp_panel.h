#pragma once
// The editor of the device "buscomp": threshold and make-up as hero knobs, the gain-reduction
// bar, the level history with a draggable threshold line, the ratio, attack and release
// selectors, the mix knob (a percent field in the key line on narrow panels) and the key line
// with the sidechain switch and the key high-pass. Keeps no state.
#include <array>

#include <nlohmann/json.hpp>

#include "engine/dsp/classic/bus_comp.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/classic/bottom_row.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/classic/kit.h"
#include "panels/fx/classic/panel_frame.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/sidechain/key_strip.h"
#include "panels/kit/fmt.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace fx::classic {

inline constexpr ui::Color kBusAccent = ui::Color::hex(0x5B8DEF);
inline constexpr std::array<double, 3> kBusRatioSteps = {2, 4, 10};
inline constexpr std::array<double, 6> kBusAttackSteps = {0.1, 0.3, 1, 3, 10, 30};
inline constexpr std::array<double, 4> kBusReleaseSteps = {0.1, 0.3, 0.6, 1.2};

// The history's threshold line: its height on the graph g (-48 to +6 dB), and the drag that
// moves the threshold by dy / (g height / 54) dB, a quarter of that with Shift.
float bus_thr_y(ui::Rect g, double threshold_db);
double bus_thr_drag(double start, float dy, bool fine, float graph_h);

// A pick of a one-value selector: {name: step} in one send, without a gesture.
template <class H>
void send_step(H& host, std::string_view name, double step) {
  nlohmann::json v = nlohmann::json::object();
  v[std::string(name)] = step;
  param::send_json(host, v, std::nullopt);
}

template <class H>
void buscomp_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kBusAccent);
  const bool active = fx.live && model.bypass == 0;
  const bool keyed = !model.sidechain.empty();
  const std::string_view inst = model.instance_id;
  const PanelFrame pf = panel_frame(host, ui, rect, {"threshold_db", "THRESHOLD", "HOW MUCH"},
                                    {"makeup_db", "MAKE-UP", "LEVEL OUT"}, accent, 30.0f);
  std::optional<dynamics::Tag> chip;
  if (keyed) chip = dynamics::Tag{"KEYED", sidechain::kKeyPurple};
  const ui::Rect box = gr_bar(p, pf.hero.middle, "GAIN REDUCTION", active, chip, meter_word(tap, dsp::classic::bus_meter::kReduction), 12.0f);

  // History with the threshold line.
  const ui::Rect g = history_open(p, box, tap, keyed, -48.0f);
  {
    const double t = host.model("threshold_db");
    const float y = bus_thr_y(g, t);
    const ui::Response resp = ui::sense(ui, {{g.min.x, y - 6}, {g.max.x, y + 6}}, ui.make_id("grab", inst, "bus_thr"));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeV);
    const float gh = g.height();
    const double shown = param::drag_param(
        host, ui, resp, "threshold_db", [gh](double start, float, float dy, bool fine) { return bus_thr_drag(start, dy, fine, gh); });
    dynamics::hist_thresh_line(p, g, bus_thr_y(g, shown), float(shown), accent, hot, 204);
  }
  history_close(p, box, keyed);

  // Key line: the lowest 22 points of the view before its lift.
  const ui::Rect& v0 = pf.view0;
  const float ky0 = v0.max.y - 22, cyk = v0.max.y - 11;
  sidechain::key_strip(host, fx.project, ui, {{v0.min.x, ky0}, {v0.max.x - (pf.f.wide ? 120.0f : 196.0f), v0.max.y}},
                       keyed, false);
  // Wide: the key high-pass field at the right end. Narrow: the mix field there, the high-pass
  // field left of its caption.
  float hpf_right = v0.max.x, hpf_caption = v0.max.x - 62;
  if (!pf.f.wide) {
    ui::Rect mix{{v0.max.x - 52, ky0}, v0.max};
    param::field_param(host, ui, mix, "mix", "", kit::Fmt::Pct);
    const float b = widgets::caps(p, {v0.max.x - 57, cyk}, ui::Anchor::right_center(), "MIX", palette::kTextFaint).min.x;
    hpf_right = b - 10;
    hpf_caption = b - 71;
  }
  ui::Rect hpf{{hpf_right - 56, ky0}, {hpf_right, v0.max.y}};
  param::field_param(host, ui, hpf, "sc_hpf_hz", "", kit::Fmt::Hz);
  widgets::caps(p, {hpf_caption, cyk}, ui::Anchor::right_center(), "SC HPF", palette::kTextFaint);

  // Selectors and the mix knob.
  const dynamics::FrameLayout& f = pf.f;
  const ui::Rect& k = f.strip;
  const float cy = row_centre(f), cw = f.wide ? 34.0f : 26.0f, gap = f.wide ? 16.0f : 10.0f;
  const Picked ratio = selector(ui, "bus_ratio", inst, k.min.x + 10, cy, 3 * cw, {"2", "4", "10"},
                                nearest_step(kBusRatioSteps, host.model("ratio")), accent, "RATIO");
  if (ratio.index) send_step(host, "ratio", kBusRatioSteps[*ratio.index]);
  const Picked attack = selector(ui, "bus_att", inst, ratio.rect.max.x + gap, cy, 6 * cw,
                                 {".1", ".3", "1", "3", "10", "30"}, nearest_step(kBusAttackSteps, host.model("attack_ms")),
                                 accent, "ATTACK ms");
  if (attack.index) send_step(host, "attack_ms", kBusAttackSteps[*attack.index]);
  const bool auto_rel = host.model("auto_release") > 0.5;
  const Picked release =
      selector(ui, "bus_rel", inst, attack.rect.max.x + gap, cy, 5 * cw + 14, {".1", ".3", ".6", "1.2", "Auto"},
               auto_rel ? kBusReleaseSteps.size() : nearest_step(kBusReleaseSteps, host.model("release_s")), accent,
               "RELEASE s");
  if (release.index) send_pick(host, *release.index, kBusReleaseSteps, "auto_release", "release_s");
  if (f.wide)
    param::knob_fmt(host, ui, "mix", "MIX", accent, param::Formatter{}, (release.rect.max.x + 6 + k.max.x - 4) / 2,
                    cy + 2, f.knob);
}

}  // namespace fx::classic
