#pragma once
// The SYNTH page of the wavetable synth's panel (`ondril_synth`): the whole voice as a signal
// flow on one screen. Along the top the three wavetable oscillators and the sub and noise
// column; in the middle the filter card (one of the two filters at a time), the amp card with
// the amp envelope and the effects card (`ondril_fx_card`, a summary of the rack); along the
// bottom the four macro knobs (`ondril_macros`) and the strip of modulation sources. Every
// control is bound to one parameter row; the wavetable buttons open the picker, the effects card
// and the routings button switch to the FX and MOD pages.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/browser/picker.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/modview/env.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace ondril {

// --- layout ---

struct SynthLayout {
  float bottom_h = 0, top_h = 0, column = 0;
  std::array<ui::Rect, 3> osc;
  ui::Rect sub, noise, filter, amp, fx, macros, mods;
};
SynthLayout synth_layout(ui::Rect r);
// The "+" marks between the oscillators and the chevrons into and between the middle cards.
void flow_marks(ui::Painter& p, const SynthLayout& l, ui::Rect r);

// --- the oscillator card ---

// An oscillator card's body: quarter, knob size, whether the second knob row fits, the display
// and the line below it.
struct OscGeom {
  float q = 0, k = 0;
  bool second = false;
  ui::Rect display;
  float b = 0;  // the display's bottom + 6
};
OscGeom osc_geom(ui::Rect content);
// The card's accent: its colour while on, else `TEXT_FAINT`.
inline ui::Color part_accent(bool on, ui::Color colour) { return on ? colour : style::TEXT_FAINT; }
// The wavetable button of a card whose right-hand route drop-down is `route_w` wide; answers
// whether it was clicked.
bool table_button(const ui::Ui& u, const OndrilUi& st, ui::Rect card, float route_w, uint32_t osc, uint32_t slot, bool on);
// The card's header line: the lamp's box and the title.
void part_title(ui::Painter& p, ui::Rect card, std::string_view title, bool on);
inline ui::Rect lamp_box(ui::Rect card, float centre) {
  const float y = card.min.y + 14;
  return {{card.min.x + centre - 9, y - 9}, {card.min.x + centre + 9, y + 9}};
}
// The text of the unison count above 1: "{} VOICES".
std::string voices_text(double unison);
// The bottom line's three fields and their captions: the slots' rectangles (field and caption).
struct FieldLine {
  float warp_w = 0, field_w = 0;
  bool captions = false;
};
FieldLine field_line(float w);

template <host::PanelHost H>
void osc_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect card, std::string_view track,
              const model::Plugin& model, uint32_t o) {
  namespace rows = dsp::ondril::rows;
  namespace osc = rows::osc;
  auto row = [o](uint32_t offset) { return rows::osc_row(o, offset); };
  const bool on = tv(host, row(osc::on)) > 0.5;
  const ui::Color colour = style::OSC_COLORS[o];
  const ui::Color accent = part_accent(on, colour);
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, card, "01", "", accent);
  tlamp(host, u, lamp_box(card, 38), model, row(osc::on), colour);
  static constexpr std::string_view kTitles[3] = {"OSC 1", "OSC 2", "OSC 3"};
  part_title(p, card, kTitles[o], on);
  const float route_w = card.width() > 330 ? 80.0f : 64.0f;
  if (table_button(u, st, card, route_w, o, table_slot(tv(host, row(osc::table))), on)) {
    st.picker = uint8_t(o);
    st.pick_scroll = 0.0f;
  }
  tdrop(host, u, {{card.max.x - 10 - route_w, card.min.y + 3}, {card.max.x - 10, card.min.y + 25}}, model, row(osc::route),
        style::TEXT);

  const OscGeom g = osc_geom(c);
  ondril_swells(host, u, st, live, g.display, o, accent, on);
  const std::string voices = voices_text(tv(host, row(osc::unison)));
  if (!voices.empty())
    style::label(p, ui::Anchor::right_center(), voices, style::at_alpha(accent, 229),
                 {g.display.max.x - 8, g.display.min.y + 10});

  const float y1 = g.b + g.k / 2 + 2;
  const float small = std::trunc(0.8f * g.k);
  tk(host, u, st, live, track, model, row(osc::pos), c.min.x + g.q / 2, y1, g.k, "POSITION", accent);
  tk(host, u, st, live, track, model, row(osc::unison), c.min.x + 1.5f * g.q, y1, small, "UNISON", accent);
  tk(host, u, st, live, track, model, row(osc::detune), c.min.x + 2.5f * g.q, y1, small, "DETUNE", accent);
  tk(host, u, st, live, track, model, row(osc::level), c.min.x + 3.5f * g.q, y1, small, "LEVEL", accent);
  if (g.second) {
    static constexpr std::pair<uint32_t, std::string_view> kRow2[5] = {
        {osc::width, "WIDTH"}, {osc::blend, "BLEND"}, {osc::warp_amt, "WARP"}, {osc::pan, "PAN"}, {osc::phase, "PHASE"}};
    const float pitch = std::min(c.width() / 5, 74.0f);
    const float first = (c.min.x + c.max.x) / 2 - pitch * 2;
    for (size_t i = 0; i < 5; ++i)
      tk(host, u, st, live, track, model, row(kRow2[i].first), first + pitch * float(i), g.b + g.k + 53, 28, kRow2[i].second,
         style::at_alpha(accent, 216));
  }

  // The bottom line: octave, semitones and fine tune, and the warp mode.
  const FieldLine f = field_line(c.width());
  const float top = c.max.y - 22;
  tdrop(host, u, {{c.max.x - f.warp_w, top}, {c.max.x, c.max.y}}, model, row(osc::warp), style::TEXT);
  static constexpr std::pair<uint32_t, std::string_view> kFields[3] = {{osc::octave, "OCT"}, {osc::semi, "SEMI"},
                                                                      {osc::fine, "FINE"}};
  for (size_t i = 0; i < 3; ++i) {
    const float x = c.min.x + (f.field_w + 4) * float(i);
    float fx = x;
    if (f.captions) {
      style::label(p, ui::Anchor::left_center(), kFields[i].second, style::TEXT_FAINT, {x, top + 11});
      fx = x + 32;
    }
    tnum(host, u, {{fx, top + 2}, {x + f.field_w, c.max.y - 2}}, model, row(kFields[i].first));
  }
}

// --- the sub and noise cards ---

template <host::PanelHost H>
void source_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect card, std::string_view track,
                 const model::Plugin& model, bool sub) {
  namespace rows = dsp::ondril::rows;
  const uint32_t on_row = sub ? rows::sub_on : rows::noise_on;
  const bool on = tv(host, on_row) > 0.5;
  const ui::Color accent = part_accent(on, sub ? style::HIGHLIGHT : style::TEXT_DIM);
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, card, "01", "", accent);
  tlamp(host, u, lamp_box(card, 38), model, on_row, sub ? style::HIGHLIGHT : style::TEXT);
  part_title(p, card, sub ? "SUB" : "NOISE", on);
  tdrop(host, u, {{card.min.x + (sub ? 86.0f : 100.0f), card.min.y + 3}, {card.max.x - 10, card.min.y + 25}}, model,
        sub ? rows::sub_shape : rows::noise_type, style::TEXT);
  const float k = std::clamp(c.height() - 62, 26.0f, 40.0f);
  const std::pair<uint32_t, std::string_view> knobs[2] = {
      {sub ? rows::sub_level : rows::noise_level, "LEVEL"},
      {sub ? rows::sub_octave : rows::noise_color, sub ? "OCTAVE" : "COLOUR"}};
  tk_row(host, u, st, live, {{c.min.x, c.min.y + 2}, c.max}, track, model, k, knobs, accent);
  if (c.height() > k + 60) {
    style::label(p, ui::Anchor::left_center(), "TO", style::TEXT_FAINT, {c.min.x, c.max.y - 10});
    tdrop(host, u, {{c.min.x + 26, c.max.y - 20}, c.max}, model, sub ? rows::sub_route : rows::noise_route, style::TEXT);
  }
}

// --- the filter card ---

// The tab line's pieces from the card's left edge: the two lamps' centres and tabs.
struct FilterHead {
  std::array<float, 2> lamp{};
  std::array<ui::Rect, 2> tab;
  ui::Rect type;
  std::optional<ui::Rect> balance, routing;  // only with more than 150 points to spare
};
FilterHead filter_head(ui::Rect card);
// One filter tab drawn and sensed; answers whether it was clicked.
bool filter_tab(const ui::Ui& u, ui::Rect tab, uint32_t f, bool shown, bool on);

template <host::PanelHost H>
void filter_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect card, std::string_view track,
                 const model::Plugin& model) {
  namespace rows = dsp::ondril::rows;
  namespace filt = rows::filt;
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, card, "02", "", style::ACCENT);
  const FilterHead h = filter_head(card);
  const uint32_t shown = st.filter_tab > 0 ? 1 : 0;
  for (uint32_t f = 0; f < 2; ++f) {
    const uint32_t on_row = rows::filter_row(f, filt::on);
    const float y = card.min.y + 14;
    const bool on = tlamp(host, u, {{h.lamp[f] - 9, y - 9}, {h.lamp[f] + 9, y + 9}}, model, on_row, style::ACCENT);
    if (filter_tab(u, h.tab[f], f, f == shown, on)) st.filter_tab = uint8_t(f);
  }
  tdrop(host, u, h.type, model, rows::filter_row(shown, filt::type), style::TEXT);
  if (h.balance) {
    tnum_pct(host, u, *h.balance, model, rows::filter_balance);
    static constexpr std::string_view kRouting[2] = {"Serial", "Parallel"};
    const double v = tv(host, rows::routing);
    const size_t sel = v >= 0.5 ? 1 : 0;
    u.expose(dsp::ondril::PARAMS[rows::routing].name, *h.routing);
    if (const std::optional<size_t> pick = style::seg(
            u, *h.routing, std::tuple("ondril_routing", std::string_view(model.instance_id)), kRouting, sel, style::ACCENT))
      tset(host, rows::routing, double(*pick));
  }
  const float k = std::clamp(c.height() * 0.24f, 40.0f, 56.0f);
  const ui::Rect curve{c.min, {c.max.x, c.max.y - (k + 36)}};
  ondril_filter_curve(host, u, st, live, curve, shown, 0);
  const bool on = tv(host, rows::filter_row(shown, filt::on)) > 0.5;
  const ui::Color accent = part_accent(on, style::ACCENT);
  const float y = curve.max.y + 7 + k / 2;
  const float pitch = c.width() * 1.5f / 7;
  auto row = [shown](uint32_t offset) { return rows::filter_row(shown, offset); };
  tk(host, u, st, live, track, model, row(filt::cutoff), c.min.x + pitch / 2, y, k, "CUTOFF", accent);
  tk(host, u, st, live, track, model, row(filt::res), c.min.x + 1.5f * pitch, y, k, "RESONANCE", accent);
  const float small = std::trunc(0.62f * k), sp = c.width() / 7;
  static constexpr std::pair<uint32_t, std::string_view> kSmall[4] = {
      {filt::drive, "DRIVE"}, {filt::keytrack, "KEY"}, {filt::morph, "MORPH"}, {filt::mix, "MIX"}};
  for (size_t i = 0; i < 4; ++i)
    tk(host, u, st, live, track, model, row(kSmall[i].first), c.min.x + 2 * pitch + sp * (float(i) + 0.5f),
       y + (k - small) / 2, small, kSmall[i].second, accent);
}

// --- the amp card ---

// The knob row's centres: the four envelope knobs' shares of 1.25 and the further knobs' of 1.
struct AmpRow {
  size_t extra = 1;  // 1 (LEVEL), or 3 with VELOCITY and GLIDE in a column wider than 470
  std::array<float, 7> x{};
  float split = 0;  // the separator's x
};
AmpRow amp_row(ui::Rect content, float column_w);
// The header's text: the level and the soft clip's state.
std::string amp_header(double level_db, bool clip);

template <host::PanelHost H>
void amp_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect card, std::string_view track,
              const model::Plugin& model) {
  namespace rows = dsp::ondril::rows;
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, card, "03", "AMP", style::ENV);
  const std::string head = amp_header(tv(host, rows::level_db), tv(host, rows::soft_clip) > 0.5);
  widgets::text(p, {card.max.x - 60, card.min.y + 14}, ui::Anchor::right_center(), head, 9.5f, style::TEXT_FAINT);
  tlatch(host, u, {{card.max.x - 54, card.min.y + 5}, {card.max.x - 10, card.min.y + 23}}, model, rows::soft_clip, "CLIP",
         style::ACCENT);
  const float k = std::clamp(c.height() * 0.22f, 36.0f, 46.0f);
  const ui::Rect graph{c.min, {c.max.x, c.max.y - (k + 36)}};
  modview::ondril_env_graph(host, u, st, live, graph, track, model, 0, false);
  const AmpRow a = amp_row(c, card.width());
  namespace env = rows::env;
  static constexpr std::pair<uint32_t, std::string_view> kEnv[4] = {
      {env::attack, "ATTACK"}, {env::decay, "DECAY"}, {env::sustain, "SUSTAIN"}, {env::release, "RELEASE"}};
  const float y = graph.max.y + 7 + k / 2;
  for (size_t i = 0; i < 4; ++i)
    tk(host, u, st, live, track, model, rows::env_row(0, kEnv[i].first), a.x[i], y, k, kEnv[i].second, style::ENV);
  p.line({a.split, graph.max.y + 12}, {a.split, graph.max.y + k + 28}, style::LINE, 1);
  static constexpr std::pair<uint32_t, std::string_view> kMore[3] = {
      {rows::level_db, "LEVEL"}, {rows::velocity_amp, "VELOCITY"}, {rows::glide_ms, "GLIDE"}};
  for (size_t i = 0; i < a.extra; ++i)
    tk(host, u, st, live, track, model, kMore[i].first, a.x[4 + i], y + (k - 32) / 2, 32, kMore[i].second, style::TEXT_DIM);
}

// --- the effects card ---

// The rack as the card shows it: the units that are on, in rack order, and the mix rows of the
// first four of them that have one.
struct FxSummary {
  std::array<uint32_t, 17> active{};
  size_t count = 0;
  std::array<std::pair<uint32_t, uint32_t>, 4> mixes{};  // (unit, mix row)
  size_t mix_count = 0;
};
FxSummary fx_summary(std::span<const double, 17> on, std::span<const double, 17> pos);
// The mix row of a unit ("fx_{}_mix"), or none.
std::optional<uint32_t> fx_mix_row(uint32_t unit);
// The chips' boxes flowing across the content; answers the last line's centre.
float fx_chips(const ui::Ui& u, ui::Rect content, const FxSummary& s, std::span<ui::Rect, 17> out);
// The chips drawn and sensed; answers the unit clicked.
std::optional<uint32_t> fx_chip_row(const ui::Ui& u, ui::Rect content, const FxSummary& s, float& last_line);
// The units' short names in capitals, as the mix knobs' captions.
std::string_view fx_caps(uint32_t unit);

template <host::PanelHost H>
void ondril_fx_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect card, std::string_view track,
                    const model::Plugin& model) {
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, card, "04", "EFFECTS", style::ACCENT);
  const ui::Rect rack{{card.max.x - 92, card.min.y + 4}, {card.max.x - 10, card.min.y + 24}};
  u.expose("ondril_open_fx", rack);
  const ui::Response open = style::btn(u, rack, "ondril_open_fx", "Rack  \u203A", false);
  ui::hover_text(u, open, "Every effect in the rack, its order and controls");
  if (open.clicked) st.view = kViewFx;

  std::array<double, 17> on{}, pos{};
  for (uint32_t k = 0; k < 17; ++k) {
    on[k] = tv(host, dsp::ondril::kFxRow + dsp::ondril::FX_START[k]);
    pos[k] = tv(host, dsp::ondril::kFxRow + dsp::ondril::FX_START[k] + 1);
  }
  const FxSummary s = fx_summary(on, pos);
  if (s.count == 0) {
    widgets::text(p, {c.min.x, c.min.y + 14}, ui::Anchor::left_center(), "Dry: no effects are on.", 11, style::TEXT_DIM);
    widgets::text(p, {c.min.x, c.min.y + 46}, ui::Anchor::left_center(), "Open the rack to add some.", 11,
                  style::TEXT_FAINT);
    return;
  }
  float line = 0;
  if (const std::optional<uint32_t> unit = fx_chip_row(u, c, s, line)) {
    st.fx_sel = *unit;
    st.view = kViewFx;
  }
  const float start = line + 20;
  const float remaining = c.max.y - start;
  if (s.mix_count > 0 && remaining > 60) {
    style::label(p, ui::Anchor::left_center(), "MIX", style::TEXT_FAINT, {c.min.x, start + 2});
    const float size = std::clamp(remaining - 44, 28.0f, 48.0f);
    std::array<std::pair<uint32_t, std::string_view>, 4> items;
    for (size_t i = 0; i < s.mix_count; ++i) items[i] = {s.mixes[i].second, fx_caps(s.mixes[i].first)};
    tk_row(host, u, st, live, {{c.min.x, start + 12}, c.max}, track, model, size,
           std::span<const std::pair<uint32_t, std::string_view>>(items.data(), s.mix_count), style::ACCENT);
  }
  if (s.mix_count == 0 || c.max.y - (start + 90) > 14) {
    char buf[48];
    const auto end = fmt::format_to_n(buf, sizeof buf, "{} more in the rack, off", 17 - s.count);
    widgets::text(p, {c.min.x, c.max.y - 6}, ui::Anchor::left_center(), std::string_view(buf, end.out), 10.5f,
                  style::TEXT_FAINT);
  }
}

// --- the macros and the modulation strip ---

// At most n characters (code points) of a UTF-8 text.
std::string_view cut_chars(std::string_view text, size_t n);
// A macro's caption: its label upper-cased, else "MACRO {}", cut to trunc(q / 6.6) characters.
std::string macro_caption(const dsp::ParamMap& params, uint32_t macro, float q);
inline float macro_knob_size(float content_h) { return std::clamp(content_h - 30, 34.0f, 62.0f); }

template <host::PanelHost H>
void ondril_macros(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                   const model::Plugin& model, float size) {
  const float q = r.width() / 4;
  for (uint32_t i = 0; i < 4; ++i) {
    const std::string caption = macro_caption(model.params, i, q);
    tk(host, u, st, live, track, model, dsp::ondril::rows::macro1 + i, r.min.x + q * (float(i) + 0.5f),
       r.min.y + size / 2 + 2, size, caption, style::MACRO);
  }
}

inline constexpr std::array<uint32_t, 16> kSynthSources = {2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 9, 10, 12, 11, 14};

// The modulation strip: the routings button and the source chips.
void mod_strip(const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r);

// --- the page ---

template <host::PanelHost H>
void ondril_synth(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                  const model::Plugin& model) {
  const SynthLayout l = synth_layout(r);
  for (uint32_t o = 0; o < 3; ++o) osc_card(host, u, st, live, l.osc[o], track, model, o);
  source_card(host, u, st, live, l.sub, track, model, true);
  source_card(host, u, st, live, l.noise, track, model, false);
  flow_marks(u.painter(), l, r);
  filter_card(host, u, st, live, l.filter, track, model);
  amp_card(host, u, st, live, l.amp, track, model);
  ondril_fx_card(host, u, st, live, l.fx, track, model);
  const ui::Rect mc = style::section(u.painter(), l.macros, "", "MACROS", style::MACRO);
  const ui::Rect raised{{mc.min.x, mc.min.y - 6}, mc.max};
  ondril_macros(host, u, st, live, raised, track, model, macro_knob_size(raised.height()));
  mod_strip(u, st, live, l.mods);
}

}  // namespace ondril
