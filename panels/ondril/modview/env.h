#pragma once
// The envelope editor of the modulation page: the card (`ondril_env_card`: tabs "AMP ENV" ..
// "ENV 4" with their activity, the routing note, the graph and eight knobs) and the graph
// (`ondril_env_graph`: the envelope's shape as a cached layer, the live level bar and the points
// that drag the times and the sustain). The synth page draws a small graph of the amp envelope
// without the hold point. Every edit is a parameter value sent through the panel host.
#include <array>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/modview/cards.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/param/drag_param.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"

namespace ondril::modview {

// The first of an envelope's eight rows; the envelope is read as at most 3.
inline uint32_t env_row(uint64_t e, uint32_t offset) {
  return dsp::ondril::rows::env_row(tab_of(e), offset);
}

// An envelope's eight values in row order: attack, hold, decay (ms), sustain, release (ms),
// attack, decay and release curves.
using EnvValues = std::array<float, 8>;

// The graph's geometry in a rectangle.
struct EnvGeom {
  ui::Rect plot;              // the plot area: the rectangle inset 14 across and 12 down
  float PW = 0, PH = 0;       // its width and height
  float attack = 0, hold = 0, decay = 0, release = 0;  // segment widths
  float x_a = 0, x_h = 0, x_d = 0, x_s = 0, x_r = 0;    // segment ends
  float y_s = 0;              // the sustain level's y
};
// A time segment's width: a quarter of the plot per full row taper, never below 2% of it.
float env_seg(uint32_t row, float pw, float value);
EnvGeom env_geom(ui::Rect r, uint64_t e, const EnvValues& v);
float env_y(const EnvGeom& g, float level);
// The segment shape: t where |c| < 0.001, else (1 - e^(-6ct)) / (1 - e^(-6c)).
float env_shape(float c, float t);
// The curve: 25 attack points, the hold's end, 25 decay points, the plateau's end, 25 release points.
inline constexpr size_t kEnvPoints = 77;
std::array<ui::Vec2, kEnvPoints> env_points(const EnvGeom& g, const EnvValues& v);
// The cached picture: the plateau marker, the fill under the curve and its glow.
void env_layer(style::Shapes& shapes, const EnvGeom& g, const EnvValues& v);

// A handle of the graph: a point, or the sustain bar.
struct EnvHandle {
  uint32_t segment = 0;  // 0 attack, 1 hold, 2 decay, 3 sustain, 4 release: the row offset
  ui::Vec2 at;
  bool bar = false;
  ui::Rect hit;
};
// The handles in drawing order; the hold point only in the big graph.
size_t env_handles(const EnvGeom& g, bool big, std::array<EnvHandle, 5>& out);

// The drawing of the frame's parts: background, cached layer, live bar and the plot's frame.
void env_picture(const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, uint64_t e, bool big, const EnvGeom& g,
                 const EnvValues& v);
// One handle drawn, hot while hovered or dragged.
void env_handle_look(ui::Painter& p, const EnvGeom& g, const EnvHandle& h, bool hot);

// The envelope's graph with its draggable points in `r`.
template <host::PanelHost H>
void ondril_env_graph(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                      const model::Plugin& model, uint64_t envelope, bool big) {
  (void)track;
  const uint32_t e = tab_of(envelope);
  EnvValues v;
  for (uint32_t k = 0; k < 8; ++k) v[k] = float(tv(host, env_row(e, k)));
  const EnvGeom g = env_geom(r, e, v);
  env_picture(u, st, live, r, e, big, g, v);

  std::array<EnvHandle, 5> handles;
  const size_t n = env_handles(g, big, handles);
  for (size_t i = 0; i < n; ++i) {
    const EnvHandle& h = handles[i];
    const uint32_t row = env_row(e, h.segment);
    const std::string_view name = dsp::ondril::PARAMS[row].name;
    char idbuf[32];
    const auto end = fmt::format_to_n(idbuf, sizeof idbuf, "ondril_envh.{}.{}.{}", e, h.segment, big ? 1 : 0);
    u.expose(std::string_view(idbuf, end.out), h.hit);
    const ui::Response resp =
        ui::sense(u, h.hit, u.make_id("ondril_envh", model.instance_id, int64_t(e), int64_t(h.segment), int64_t(big)));
    const float pw = g.PW, ph = g.PH;
    const double value = param::drag_param(host, u, resp, name, [&](double start, float dx, float dy, bool fine) {
      const double m = fine ? 0.2 : 1.0;
      if (h.bar) return start - m * double(dy) / double(ph);
      const float n = std::clamp(dsp::ondril::to_norm(row, float(start)) + float(m) * dx / (pw / 4), 0.0f, 1.0f);
      return double(from_norm(row, n));
    });
    if (resp.double_clicked) tset(host, row, dsp::ondril::PARAMS[row].def);
    env_handle_look(u.painter(), g, h, resp.hovered || resp.dragged);
    if (resp.hovered && !resp.dragged)
      ui::hover_text(u, resp,
                     fmt::format("{}: {}\nDrag \u00B7 Shift for fine \u00B7 double-click to reset",
                                 dsp::ondril::PARAMS[row].help, dsp::ondril::patch::text(row, value)));
  }
}

// The knob size of an envelope card whose body is h points tall.
inline float env_knob_size(float h) { return std::clamp(h * 0.17f, 32.0f, 42.0f); }

inline constexpr std::string_view kEnvTabs[4] = {"AMP ENV", "ENV 2", "ENV 3", "ENV 4"};
inline constexpr std::string_view kEnvKnobs[8] = {"ATTACK", "HOLD", "DECAY", "SUSTAIN", "RELEASE",
                                                  "A CURVE", "D CURVE", "R CURVE"};

// The envelope card in `r`: tabs, routing note, the big graph and the eight knobs.
template <host::PanelHost H>
void ondril_env_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                     const model::Plugin& model) {
  const uint32_t e = tab_of(st.env_tab);
  std::array<float, 4> levels{};
  if (live.live)
    for (size_t k = 0; k < 4; ++k) levels[k] = live.vals[k + 1];
  ui::Rect body;
  const CardFrame f{.outer = r, .id = "ondril_env", .instance = model.instance_id, .captions = kEnvTabs,
                    .levels = levels, .selected = e, .share = 0.6f, .most = 300.0f, .source = e + 1,
                    .amp = e == 0, .accent = style::ENV};
  if (const std::optional<size_t> t = card_frame(u, live, f, body)) st.env_tab = *t;

  const float ks = env_knob_size(body.height());
  const ui::Rect graph{body.min, {body.max.x, body.max.y - (ks + 34)}};
  ondril_env_graph(host, u, st, live, graph, track, model, e, true);
  const float cy = graph.max.y + 6 + ks / 2;
  const float w = body.width() / 8;
  for (uint32_t i = 0; i < 8; ++i) {
    const bool curve = i >= 5;
    tk(host, u, st, live, track, model, env_row(e, i), body.min.x + w * (float(i) + 0.5f), cy,
       curve ? std::trunc(ks * 0.78f) : ks, kEnvKnobs[i], curve ? style::TEXT_DIM : style::ENV);
  }
}

}  // namespace ondril::modview
