#pragma once
// The amp-capture device's panel: the top bar with the rig that plays and the A/B switch, the
// source card, the capture result view, the tone section with its nine knobs and Reset, the
// capture loader and the rig list (wide layout), or the top bar, a knob band, a summary column
// and the compact chart (compact layout, below 800 x 460 points). Every change goes through the
// panel host: knob gestures, the commands "kavori_load", "kavori_set" and "kavori_ab", the
// requests "kavori_rigs", "kavori_save" and "kavori_load" of a NAM file, and one file dialog.
// Answers are taken each once, by their reply keys, on the frame after they arrive.
//
//   kavori::KavoriUi st;                                          // kept while the editor is open
//   kavori::panel(host, ui, rect, "plugin", model, st, revision);  // every frame
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/host/link.h"
#include "panels/host/panel_host.h"
#include "panels/kavori/controls.h"
#include "panels/kavori/derived.h"
#include "panels/kavori/phantom.h"
#include "panels/kavori/result.h"
#include "panels/kavori/state.h"
#include "panels/kavori/views.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/scroll.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/search.h"

namespace kavori {

// The layout's numbers.
struct Layout {
  static constexpr float kWideMinW = 800.0f, kWideMinH = 460.0f;
  static constexpr float kTopBar = 30.0f;
  static constexpr float kWideKnob = 44.0f, kCompactKnob = 36.0f;
};

// Compact below 800 points across or 460 down.
inline bool compact_layout(ui::Rect r) { return r.width() < Layout::kWideMinW || r.height() < Layout::kWideMinH; }

// The wide layout's rectangles and lines.
struct Wide {
  ui::Rect inner, bar;
  float body_top = 0, hsep = 0;           // the separator under the bar (at round + 0.5)
  float left = 0, left_right = 0;         // the left column
  float right_left = 0;                   // the right column runs to inner.max.x
  float vsep = 0;
  float tone_top = 0;
  ui::Rect result, reset;
  std::array<ui::Vec2, 9> knobs{};
  std::array<float, 2> group_seps{};      // the short separators between the knob groups
  float loader_bottom = 0;
  ui::Rect rigs;
};
Wide wide_layout(ui::Rect panel);

// The compact layout's rectangles.
struct Compact {
  ui::Rect inner, bar;
  float body_top = 0, band_top = 0;
  int knobs = 9;
  ui::Rect summary, chart;
};
Compact compact_layout_of(ui::Rect panel);

// The knobs of the wide tone section and the compact band, in order (parameter, caption).
struct KnobItem {
  std::string_view param, caption;
};
inline constexpr KnobItem kToneKnobs[9] = {{"input_db", "INPUT TRIM"}, {"gain", "GAIN"},    {"tight", "TIGHTNESS"},
                                           {"bass", "BASS"},           {"mid", "MID"},      {"treble", "TREBLE"},
                                           {"presence", "PRESENCE"},   {"cab_blend", "CABINET"},
                                           {"level_db", "OUTPUT"}};
inline constexpr KnobItem kBandKnobs[9] = {{"input_db", "INPUT"}, {"gain", "GAIN"},       {"tight", "TIGHT"},
                                           {"bass", "BASS"},      {"mid", "MID"},         {"treble", "TREBLE"},
                                           {"presence", "PRES"},  {"cab_blend", "CAB"},   {"level_db", "OUTPUT"}};
inline constexpr KnobItem kBandKnobsSix[6] = {{"gain", "GAIN"},     {"bass", "BASS"}, {"mid", "MID"},
                                              {"treble", "TREBLE"}, {"presence", "PRES"}, {"level_db", "OUTPUT"}};

// The top bar's summary line: a NAM rig's "NAM capture  ·  {file}", a captured rig's source, a
// starting rig's voicing.
std::string bar_summary(const Derived& d);
// The rig list's content height for n rows, u of them the user's.
float rigs_content(size_t n, size_t u);

inline constexpr std::string_view kDot = "  \xC2\xB7  ";  // two blanks, a middle dot, two blanks

// A separator line, 1 point in the rule colour, at a coordinate rounded plus 0.5.
inline void sep_h(ui::Painter& p, float x0, float x1, float y) { phantom::hline(p, x0, x1, y); }
inline void sep_v(ui::Painter& p, float x, float y0, float y1) { phantom::vline(p, x, y0, y1); }

// --- the top bar ---

template <host::PanelHost H>
void kv_top_bar(H& host, const ui::Ui& ui, ui::Rect bar, std::string_view track, KavoriUi& st, bool compact) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  const float cy = bar.centre().y, r = compact ? 11.0f : 16.0f;

  // The A/B switch and its hover text.
  const float w = compact ? 120.0f : 300.0f;
  const ui::Rect sw{{bar.max.x - w, bar.min.y + 3}, {bar.max.x, bar.min.y + 27}};
  const std::vector<std::string> options =
      compact ? std::vector<std::string>{"Rig", "Record"}
              : std::vector<std::string>{fmt::format("My {} through the rig", d.instrument()), "The record"};
  const size_t selected = host.model("ab") > 0.5 ? 1 : 0;
  if (std::optional<size_t> pick = phantom::seg(ui, sw, "kv_ab", options, selected, d.has_target))
    host.command("kavori_ab", nlohmann::json{{"track", std::string(track)}, {"target", *pick == 1}});
  ui::Response tip;
  tip.id = ui.make_id("kv_ab_tip");
  tip.rect = sw;
  tip.hovered = ui.input().pointer && sw.contains(*ui.input().pointer);
  ui::hover_text(ui, tip,
                 d.has_target ? "Hear the section the rig was captured from in place of your track, at the same "
                                "loudness, then switch back."
                 : d.report   ? "This rig was loaded, not captured in this project, so there is no record to compare "
                                "with."
                              : "Nothing captured yet: capture a tone to compare your track with the record.");

  // LISTEN and the note beside it; L limits the texts on the left.
  float limit = sw.min.x - 16.0f;
  if (!compact) {
    const ui::Rect listen = phantom::label(p, ui::Anchor::right_center(), "LISTEN", palette::kPhantomDim, {sw.min.x - 16, cy});
    float group = listen.min.x;
    if (!d.has_target) {
      const ui::Rect note = widgets::text(p, {listen.min.x - 18, cy}, ui::Anchor::right_center(),
                                          d.report ? "no record to compare: this rig was loaded" : "nothing to compare yet",
                                          10.5f, palette::kPhantomDim);
      group = note.min.x;
    }
    limit = group - 18.0f;
  }

  // The mark, the rig's name, its instrument and the summary.
  phantom::mark(ui, p, {{bar.min.x, cy - r}, {bar.min.x + 2 * r, cy + r}});
  const float x0 = bar.min.x + 2 * r + (compact ? 10.0f : 14.0f);
  const float size = compact ? 13.0f : 15.5f;
  const float end = std::min(x0 + (compact ? 180.0f : 340.0f), limit);
  float name_right = x0;
  if (widgets::text_width(p, d.name, size) <= end - x0) {
    name_right = widgets::text(p, {x0, cy}, ui::Anchor::left_center(), d.name, size, palette::kPhantomBright).max.x;
  } else {
    widgets::text_clipped(p, {{x0, bar.min.y}, {std::max(end, x0), bar.max.y}}, d.name, palette::kPhantomBright, size);
    name_right = std::max(end, x0);
  }
  if (compact) return;
  std::string word(d.instrument());
  for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
  const ui::Rect inst =
      phantom::label(p, ui::Anchor::left_center(), word, palette::kPhantomAccent, {name_right + 16.0f, cy + 0.5f});
  const float from = inst.max.x + 14.0f;
  if (limit - from > 80.0f)
    widgets::text_clipped(p, {{from, bar.min.y}, {limit, bar.max.y}}, bar_summary(d), palette::kPhantomDim, 11.0f);
}

// --- the rig list ---

template <host::PanelHost H>
void kv_rigs(H& host, const ui::Ui& ui, ui::Rect r, std::string_view track, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;

  // The save row.
  const ui::Rect field{{r.min.x, r.min.y}, {r.max.x - 74, r.min.y + 22}};
  ui.expose("kv_save_name", field);
  wx::text_edit(ui, field, ui.make_id("kv_save_name"), st.save_name, fmt::format("Save as: {}", d.name), 11.5f,
                palette::kPhantomDim);
  const float under = std::trunc(r.min.y + 22) + 0.5f;
  p.line({r.min.x, under}, {r.max.x - 74, under}, palette::kPhantomRule, 1.0f);
  const ui::Response save = phantom::btn(ui, {{r.max.x - 56, r.min.y}, {r.max.x, r.min.y + 22}}, "kv_save", "Save", false, true);
  ui::hover_text(ui, save,
                 "Keep this rig, with its knob settings, for any project. Saving under an existing name replaces it. "
                 "The record's audio stays with this project.");
  if (save.clicked) {
    std::string name = st.save_name;
    const size_t a = name.find_first_not_of(" \t\r\n\f\v");
    name = a == std::string::npos ? std::string() : name.substr(a, name.find_last_not_of(" \t\r\n\f\v") - a + 1);
    if (name.empty()) name = d.name;
    host.request("kv_save", "kavori_save", nlohmann::json{{"track", std::string(track)}, {"name", name}});
  }

  // The list area.
  const float lt = r.min.y + 38;
  const ui::Rect area{{r.min.x, lt}, r.max};
  if (!st.rigs) {
    widgets::text(p, area.centre(), ui::Anchor::center(), "Reading rigs\xE2\x80\xA6", 11.0f, palette::kPhantomDim);
    return;
  }
  const std::vector<RigRow>& rows = *st.rigs;
  const size_t users = size_t(std::count_if(rows.begin(), rows.end(), [](const RigRow& row) { return row.user; }));
  const float content = rigs_content(rows.size(), users);
  // The offset may run until the last row stands 12 points above the bottom.
  ui::list_scroll(ui, area, st.rig_scroll, content + 12.0f);
  float y = lt - st.rig_scroll;
  p.push_clip(area);
  for (int section = 0; section < 2; ++section) {
    const bool user = section == 0;
    phantom::label(p, ui::Anchor::left_center(), user ? "YOUR RIGS" : "STARTING RIGS", palette::kPhantomQuiet,
                   {r.min.x, y + 9});
    y += 24;
    if (user && users == 0) {
      widgets::text(p, {r.min.x, y + 7}, ui::Anchor::left_center(),
                    "None saved yet. A captured tone saved here loads in any project.", 10.5f, palette::kPhantomDim);
      y += 26;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      const RigRow& row = rows[k];
      if (row.user != user) continue;
      const float top = y;
      y += 38;
      if (top + 34 <= area.min.y || top >= area.max.y) continue;
      const ui::Rect rr{{r.min.x, top}, {r.max.x, top + 34}};
      const ui::Rect hit{{rr.min.x, std::max(rr.min.y, area.min.y)}, {rr.max.x, std::min(rr.max.y, area.max.y)}};
      ui.expose(fmt::format("kv_rig.{}", k), hit);
      const ui::Response resp = ui::sense(ui, hit, ui.make_id("kv_rig", int(k)));
      const bool active = row.name == d.name;
      if (active)
        p.rect_filled(rr, 2.0f, phantom::with_alpha(palette::kPhantomAccent, 8));
      else if (resp.hovered)
        p.rect_filled(rr, 2.0f, phantom::with_alpha(palette::kPhantomBright, 6));
      if (active) p.line({r.min.x + 0.5f, top + 6}, {r.min.x + 0.5f, top + 28}, palette::kPhantomAccent, 1.0f);
      const float cy = top + 17;
      float inst_right = r.max.x - 8;
      if (row.score) {
        const ui::Rect score = ui::text_anchored(p, ui::Anchor::right_center(), {r.max.x - 8, cy},
                                                 {ui::Family::Num, 11.5f}, palette::kPhantomBody,
                                                 fmt::format("{:.0f}", *row.score));
        const ui::Rect match = phantom::label(p, ui::Anchor::right_center(), "MATCH", palette::kPhantomQuiet,
                                              {score.min.x - 6, cy});
        inst_right = match.min.x - 10;
      }
      std::string word = row.instrument;
      for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
      const ui::Rect inst = phantom::label(p, ui::Anchor::right_center(), word, palette::kPhantomDim, {inst_right, cy});
      const float text_right = (word.empty() ? inst_right : inst.min.x) - 10;
      const float v = std::max(top, lt);
      widgets::text_clipped(p, {{r.min.x + 12, v}, {text_right, v + 19}}, row.name,
                            active ? palette::kPhantomAccent : palette::kPhantomBright, 12.0f);
      widgets::text_clipped(p, {{r.min.x + 12, v + 16}, {text_right, top + 34}}, row.detail, palette::kPhantomDim, 10.0f);
      ui::hover_text(ui, resp, "Click to load this rig into the device. One undo step.");
      if (resp.clicked)
        host.command("kavori_load", nlohmann::json{{"track", std::string(track)}, {"rig", row.name}});
    }
    y += 4;
  }
  p.pop_clip();
}

// --- the panel ---

namespace detail {

// The status line of a load's answer: its error, or "Loaded NAM capture {rig}", followed by the
// answer's warning when it has one (a capture that plays in offline renders only, or one
// levelled from part of the phrase).
template <host::PanelHost H>
void load_answer(H& host, const host::Outcome& a) {
  if (a.is_error()) {
    host.status(a.error, true);
  } else if (a.is_value()) {
    const std::string loaded = fmt::format("Loaded NAM capture {}", text_of(a.value, "rig"));
    const std::string warning = text_of(a.value, "warning");
    host.status(warning.empty() ? loaded : loaded + ": " + warning, false);
  }
}

// Steps 1 to 7 of a frame: the identity check, the derived view, and the answers and requests.
template <host::PanelHost H>
void take_answers(H& host, std::string_view track, const model::Plugin& model, KavoriUi& st, uint64_t revision) {
  if (model.instance_id != st.shown_id) {
    st.shown_id = model.instance_id;
    st.save_name.clear();
  }
  derive(st.derived, model, revision);
  if (std::optional<host::Outcome> a = host.reply("kv_rigs")) {
    st.rigs_pending = false;
    st.rigs = rig_rows(*a);
  }
  if (!st.rigs && !st.rigs_pending) {
    st.rigs_pending = true;
    host.request("kv_rigs", "kavori_rigs", nlohmann::json::object());
  }
  if (std::optional<host::Outcome> a = host.reply("kv_save")) {
    if (a->is_error()) {
      host.status(a->error, true);
    } else if (a->is_value()) {
      st.rigs.reset();
      st.save_name.clear();
      host.status(fmt::format("Saved rig {}", text_of(a->value, "save")), false);
    }
  }
  if (std::optional<host::Outcome> a = host.reply("kv_pick_nam"); a && a->is_value() && a->value.is_string())
    host.request("kv_load_nam", "kavori_load",
                 nlohmann::json{{"track", std::string(track)}, {"file", a->value}, {"instrument", st.nam_instrument}});
  if (std::optional<host::Outcome> a = host.reply("kv_load_nam")) load_answer(host, *a);
  if (std::optional<host::Outcome> a = host.reply("kv_cab")) {
    st.cab_pending = false;
    load_answer(host, *a);
  }
}

// A paragraph in the panel's proportional font; answers its height.
inline float para(ui::Painter& p, ui::Vec2 at, std::string_view text, float width, float size, ui::Color c) {
  return widgets::paragraph(p, at, text, width, size, c);
}

}  // namespace detail

template <host::PanelHost H>
void panel_wide(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Wide L = wide_layout(rect);
  const Derived& d = st.derived;
  kv_top_bar(host, ui, L.bar, track, st, false);
  sep_h(p, rect.min.x, rect.max.x, L.hsep);
  sep_v(p, L.vsep, L.hsep, rect.max.y);

  // The source card.
  const float lw = L.left_right - L.left, pw = std::min(lw, 560.0f);
  phantom::label(p, ui::Anchor::left_center(), "SOURCE", palette::kPhantomDim, {L.left, L.body_top + 6});
  float y = L.body_top + 26;
  y += detail::para(p, {L.left, y}, fmt::format("Capture the {} tone of a record", d.instrument()), pw, 15.0f,
                    palette::kPhantomBright);
  y += 10;
  y += detail::para(p, {L.left, y},
                    fmt::format("In Kestrune, drop a song on a track, drag over a few seconds where the {} is exposed, "
                                "and Kavori learns its amp and cabinet. Save the rig there and it shows up here, in "
                                "Your rigs.",
                                d.instrument()),
                    pw, 10.5f, palette::kPhantomBody);
  y += 20;
  if (!st.address_read) {
    st.address = host::link_address(host::web_address_setting());
    st.address_read = true;
  }
  const ui::Rect link = host::link(ui, {L.left, y}, host::Align::Left, "Open Kestrune, the free DAW",
                                   st.address ? *st.address : std::string(), "kv_open", palette::kPhantomAccent,
                                   palette::kPhantomBright);
  ui.expose("kv_open", link);

  // The result view between the source card and the tone section.
  sep_h(p, L.left, L.left_right, L.body_top + 130 + 20);
  kv_result(host, ui, L.result, track, st);

  // The tone section.
  sep_h(p, L.left, L.left_right, L.tone_top - 20);
  phantom::label(p, ui::Anchor::left_center(), "TONE  \xC2\xB7  ON TOP OF THE CAPTURED TONE", palette::kPhantomDim,
                 {L.left, L.tone_top + 6});
  const ui::Response reset = phantom::btn(ui, L.reset, "kv_reset", "Reset", false, true);
  ui::hover_text(ui, reset, "Back to the tone as captured. One undo step.");
  if (reset.clicked) host.command("kavori_set", nlohmann::json{{"track", std::string(track)}, {"reset", true}});
  for (size_t i = 0; i < 9; ++i)
    phantom::knob(host, ui, L.knobs[i].x, L.knobs[i].y, Layout::kWideKnob, kToneKnobs[i].param, kToneKnobs[i].caption);
  for (float x : L.group_seps) sep_v(p, x, L.knobs[0].y - 12, L.knobs[0].y + 12);

  // The capture loader and the rig list.
  const float rl = L.right_left, rw = L.inner.max.x - rl;
  phantom::label(p, ui::Anchor::left_center(), "LOAD A CAPTURE", palette::kPhantomDim, {rl, L.body_top + 6});
  const float ph = detail::para(p, {rl, L.body_top + 26},
                                "Any .nam amp, pedal or full-rig capture (Neural Amp Modeler) plays here, with the tone "
                                "knobs and cabinet around it.",
                                rw, 10.5f, palette::kPhantomBody);
  const float by = L.body_top + 26 + ph + 14;
  if (phantom::btn(ui, {{rl, by}, {rl + 170, by + 28}}, "kv_nam_plug", "Load .nam file\xE2\x80\xA6", true, true).clicked)
    pick_nam(host, st);
  sep_h(p, rl, L.inner.max.x, L.loader_bottom + 20);
  phantom::label(p, ui::Anchor::left_center(), "RIGS", palette::kPhantomDim, {rl, L.loader_bottom + 46});
  kv_rigs(host, ui, L.rigs, track, st);
}

template <host::PanelHost H>
void panel_compact(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Compact C = compact_layout_of(rect);
  const Derived& d = st.derived;
  kv_top_bar(host, ui, C.bar, track, st, true);
  sep_h(p, rect.min.x, rect.max.x, C.bar.max.y + 5);

  // The knob band.
  sep_h(p, C.inner.min.x, C.inner.max.x, C.band_top + 7);
  const std::span<const KnobItem> items =
      C.knobs == 9 ? std::span<const KnobItem>(kBandKnobs) : std::span<const KnobItem>(kBandKnobsSix);
  const float step = C.inner.width() / float(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    phantom::knob(host, ui, C.inner.min.x + step * (float(i) + 0.5f), C.band_top + 30, Layout::kCompactKnob,
                  items[i].param, items[i].caption);

  // The summary column.
  const ui::Rect s = C.summary;
  const float pw = s.width() - 8;
  p.push_clip(s);
  phantom::label(p, ui::Anchor::left_center(), d.report ? "MATCH" : "STARTING RIG", palette::kPhantomDim,
                 {s.min.x, s.min.y + 5});
  if (d.report) {
    const Report& r = *d.report;
    if (r.scored) {
      const ui::Rect score = widgets::text(p, {s.min.x - 1, s.min.y + 30}, ui::Anchor::left_center(),
                                           fmt::format("{:.0f}", r.score), 28.0f, palette::kPhantomBright);
      widgets::text(p, {score.max.x + 6, s.min.y + 36}, ui::Anchor::left_center(), "of 100", 10.0f,
                    palette::kPhantomDim);
    } else {
      widgets::text(p, {s.min.x, s.min.y + 30}, ui::Anchor::left_center(), "Not scored", 17.0f, palette::kPhantomBright);
    }
    const float h = detail::para(p, {s.min.x, s.min.y + 50}, playing(d, d.instrument()).first, pw, 11.0f,
                                 palette::kPhantomBody);
    const char* word = r.confidence < 0.45 ? "low" : r.confidence < 0.7 ? "fair" : "high";
    detail::para(p, {s.min.x, s.min.y + 54 + h}, fmt::format("confidence {}", word), pw, 10.0f, palette::kPhantomDim);
  } else {
    const bool nam = d.summary.has_value();
    const float h = detail::para(p, {s.min.x, s.min.y + 22},
                                 nam ? std::string("NAM capture") : fmt::format("{} voicing, generic cabinet.", d.voicing),
                                 pw, 11.5f, palette::kPhantomBright);
    detail::para(p, {s.min.x, s.min.y + 22 + h + 6}, nam ? *d.summary : std::string("Expand to capture a tone from a song."),
                 pw, 10.5f, palette::kPhantomDim);
  }
  p.pop_clip();
  if (C.chart.height() > 30 && C.chart.width() > 60) spectra(p, C.chart, d, true);
}

// One frame of the panel into `rect`; `revision` changes whenever the editor's copy of the
// model is rebuilt.
template <host::PanelHost H>
void panel(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const model::Plugin& model, KavoriUi& st,
           uint64_t revision) {
  detail::take_answers(host, track, model, st, revision);
  ui.request_repaint();
  ui.painter().rect_filled(rect, 0.0f, palette::kPhantomGround);
  if (compact_layout(rect))
    panel_compact(host, ui, rect, track, st);
  else
    panel_wide(host, ui, rect, track, st);
}

// The panel as a line of the panel list: its state and its drawer.
struct KavoriPanel {
  KavoriUi state;
  uint64_t frames = 0;  // the stamp of a host without a model revision: every frame is new

  // The panel needs the whole panel host (commands, requests, file dialogs); the lighter test
  // hosts of other panels draw the list without it.
  template <class H>
  void draw(fx::Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const fx::FxCall& call) {
    if constexpr (host::PanelHost<H>) {
      uint64_t revision = ++frames;
      if constexpr (requires { fx.host.revision(); }) revision = fx.host.revision();
      panel(fx.host, ui, rect, call.target, call.model, state, revision);
    }
  }
};

}  // namespace kavori
