#pragma once
// The SYNTH page of the wavetable synth's panel in a small editor window (`ondril_compact`): the
// most used controls of the patch in one of two layouts chosen by the body's height. Below 236
// points one strip of knobs (`ondril_strip`): position and detune of the active oscillator,
// cutoff and resonance of the shown filter and as many macros as fit. From 236 points cards: the
// active oscillator (or all three from 700 points of width) and the shown filter over a macro
// row, and from 700 points of width an amp row beside the macros. The view keeps nothing between
// frames; it writes only `filter_tab`, `picker` and `pick_scroll` of the panel state, every sound
// change goes through the parameter controls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/browser/picker.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/synth/synth.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"

namespace ondril::compact {

// Bodies lower than this get the strip, the others the cards.
inline constexpr float kStripBelow = 236.0f;
// From this body width the cards show all three oscillators and the amp row.
inline constexpr float kFullWidth = 700.0f;

// The active oscillator: the first of the three that is on, else the first.
uint32_t active_osc(const std::array<double, 3>& on);
template <host::PanelHost H>
uint32_t active_osc(const H& host) {
  namespace rows = dsp::ondril::rows;
  std::array<double, 3> on{};
  for (uint32_t k = 0; k < 3; ++k) on[k] = tv(host, rows::osc_row(k, rows::osc::on));
  return active_osc(on);
}

// --- the strip ---

struct StripGeom {
  float s = 0;      // knob size
  size_t n = 4;     // columns (4..8)
  float c = 0;      // column width
  float y = 0;      // the knobs' centre line
  std::optional<float> split;  // the separator's x between the sound knobs and the macros
  float x(size_t i) const { return left + c * (float(i) + 0.5f); }
  float left = 0;
};
// The strip in r, whose section body starts at `body_top`.
StripGeom strip_geom(ui::Rect r, float body_top);
// A macro's strip caption: its label upper-cased and cut to 8 characters, else "M1".."M4".
std::string strip_caption(const dsp::ParamMap& params, uint32_t macro);

template <host::PanelHost H>
void ondril_strip(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                  const model::Plugin& model) {
  namespace rows = dsp::ondril::rows;
  ui::Painter& p = u.painter();
  const ui::Rect b = style::section(p, r, "", "", style::ACCENT);
  const uint32_t k = active_osc(host);
  const uint32_t f = st.filter_tab > 0 ? 1 : 0;
  const StripGeom g = strip_geom(r, b.min.y);
  const ui::Color oc = style::OSC_COLORS[k];
  const std::pair<uint32_t, std::string_view> sound[4] = {{rows::osc_row(k, rows::osc::pos), "POSITION"},
                                                         {rows::osc_row(k, rows::osc::detune), "DETUNE"},
                                                         {rows::filter_row(f, rows::filt::cutoff), "CUTOFF"},
                                                         {rows::filter_row(f, rows::filt::res), "RES"}};
  for (size_t i = 0; i < 4; ++i)
    tk(host, u, st, live, track, model, sound[i].first, g.x(i), g.y, g.s, sound[i].second, i < 2 ? oc : style::ACCENT);
  for (size_t i = 4; i < g.n; ++i) {
    const uint32_t m = uint32_t(i - 4);
    tk(host, u, st, live, track, model, rows::macro1 + m, g.x(i), g.y, g.s, strip_caption(model.params, m), style::MACRO);
  }
  if (g.split) p.line({*g.split, r.min.y + 10}, {*g.split, r.max.y - 10}, style::LINE, 1);
}

// --- the cards ---

struct CardGeom {
  bool big = false;  // a body higher than 330 points
  float t = 0;       // the bottom row's top
  float ks = 0, ms = 0;  // card and bottom row knob sizes
  size_t cards = 1;  // oscillator cards: 1 (the active one) or 3
  std::array<ui::Rect, 3> osc{};
  ui::Rect filter, macros;
  std::optional<ui::Rect> amp;  // from 700 points of width
};
CardGeom card_geom(ui::Rect r);
// The centre of knob j of n spaced evenly about the middle of `body`, each at most size + 46 apart.
float knob_x(ui::Rect body, size_t n, size_t j, float size);

// The title of an oscillator card: "OSC {}  ·  {TABLE NAME}".
std::string osc_title(uint32_t osc, std::string_view table);
// A card's title drawn over its click area; answers the area's response.
ui::Response card_title(const ui::Ui& u, ui::Rect area, ui::Id id, std::string_view expose_as, std::string_view text);

template <host::PanelHost H>
void osc_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect q, std::string_view track,
              const model::Plugin& model, uint32_t k, float ks) {
  namespace rows = dsp::ondril::rows;
  namespace osc = rows::osc;
  static constexpr std::string_view kIds[3] = {"ondril_ctable.0", "ondril_ctable.1", "ondril_ctable.2"};
  auto row = [k](uint32_t offset) { return rows::osc_row(k, offset); };
  const bool on = tv(host, row(osc::on)) > 0.5;
  const ui::Color col = part_accent(on, style::OSC_COLORS[k]);
  ui::Painter& p = u.painter();
  const ui::Rect b = style::section(p, q, "", "", col);
  tlamp(host, u, {{q.min.x + 6, q.min.y + 6}, {q.min.x + 22, q.min.y + 22}}, model, row(osc::on), style::OSC_COLORS[k]);

  const uint32_t slot = table_slot(tv(host, row(osc::table)));
  const ui::Rect area{{q.min.x + 26, q.min.y + 5}, {q.max.x - 8, q.min.y + 23}};
  const ui::Response title =
      card_title(u, area, u.make_id("ondril_ctable", int64_t(k)), kIds[k], osc_title(k, table_name(st, slot)));
  if (title.hovered)
    ui::hover_text(u, title, fmt::format("{}\nClick to choose a wavetable", browser::slot_description(slot)));
  if (title.clicked) {
    st.picker = uint8_t(k);
    st.pick_scroll = 0.0f;
  }

  const ui::Rect display{b.min, {b.max.x, b.max.y - (ks + 34)}};
  ondril_swells(host, u, st, live, display, k, col, on);
  const float y = ks / 2 + display.max.y + 7;
  const std::pair<uint32_t, std::string_view> knobs[3] = {
      {row(osc::pos), "POSITION"}, {row(osc::unison), "UNISON"}, {row(osc::detune), "DETUNE"}};
  for (size_t j = 0; j < 3; ++j)
    tk(host, u, st, live, track, model, knobs[j].first, knob_x(b, 3, j, ks), y, ks, knobs[j].second, col);
}

template <host::PanelHost H>
void filter_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect q, std::string_view track,
                 const model::Plugin& model, float ks) {
  namespace rows = dsp::ondril::rows;
  namespace filt = rows::filt;
  static constexpr std::string_view kTitles[2] = {"FILTER 1", "FILTER 2"};
  const uint32_t f = st.filter_tab > 0 ? 1 : 0;
  auto row = [f](uint32_t offset) { return rows::filter_row(f, offset); };
  const bool fon = tv(host, row(filt::on)) > 0.5;
  ui::Painter& p = u.painter();
  const ui::Rect b = style::section(p, q, "", "", style::ACCENT);
  tlamp(host, u, {{q.min.x + 6, q.min.y + 6}, {q.min.x + 22, q.min.y + 22}}, model, row(filt::on), style::ACCENT);
  const ui::Rect area{{q.min.x + 26, q.min.y + 5}, {q.min.x + 96, q.min.y + 23}};
  const ui::Response title = card_title(u, area, u.make_id("ondril_cfilt"), "ondril_cfilt", kTitles[f]);
  ui::hover_text(u, title, "Click to show the other filter");
  if (title.clicked) st.filter_tab = uint8_t(1 - f);
  tdrop(host, u, {{std::max(q.min.x + 100, q.max.x - 80), q.min.y + 4}, {q.max.x - 8, q.min.y + 24}}, model,
        row(filt::type), style::TEXT);

  const ui::Rect curve{b.min, {b.max.x, b.max.y - (ks + 34)}};
  ondril_filter_curve(host, u, st, live, curve, f, 1);
  const ui::Color col = fon ? style::ACCENT : style::TEXT_FAINT;
  const float y = ks / 2 + curve.max.y + 7;
  tk(host, u, st, live, track, model, row(filt::cutoff), knob_x(b, 2, 0, ks), y, ks, "CUTOFF", col);
  tk(host, u, st, live, track, model, row(filt::res), knob_x(b, 2, 1, ks), y, ks, "RES", col);
}

template <host::PanelHost H>
void ondril_cards(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                  const model::Plugin& model) {
  namespace rows = dsp::ondril::rows;
  const CardGeom g = card_geom(r);
  if (g.cards == 1) {
    osc_card(host, u, st, live, g.osc[0], track, model, active_osc(host), g.ks);
  } else {
    for (uint32_t k = 0; k < 3; ++k) osc_card(host, u, st, live, g.osc[k], track, model, k, g.ks);
  }
  filter_card(host, u, st, live, g.filter, track, model, g.ks);

  ui::Painter& p = u.painter();
  const ui::Rect mc = style::section(p, g.macros, "", "MACROS", style::MACRO);
  ondril_macros(host, u, st, live, {{mc.min.x, mc.min.y - 6}, mc.max}, track, model, g.ms);
  if (!g.amp) return;
  const ui::Rect ac = style::section(p, *g.amp, "", "AMP", style::ENV);
  namespace env = rows::env;
  static constexpr std::pair<uint32_t, std::string_view> kAmp[5] = {{rows::env_row(0, env::attack), "ATTACK"},
                                                                   {rows::env_row(0, env::decay), "DECAY"},
                                                                   {rows::env_row(0, env::sustain), "SUSTAIN"},
                                                                   {rows::env_row(0, env::release), "RELEASE"},
                                                                   {rows::level_db, "LEVEL"}};
  const float s = g.ms - 4;
  for (size_t j = 0; j < 5; ++j)
    tk(host, u, st, live, track, model, kAmp[j].first, knob_x(ac, 5, j, s), s / 2 + ac.min.y + 1, s, kAmp[j].second,
       style::ENV);
}

// --- the page ---

template <host::PanelHost H>
void ondril_compact(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                    const model::Plugin& model) {
  if (r.height() < kStripBelow) return ondril_strip(host, u, st, live, r, track, model);
  ondril_cards(host, u, st, live, r, track, model);
}

}  // namespace ondril::compact
