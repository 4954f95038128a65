#pragma once
// The pad editor's settings card: every setting of the selected pad that the editor's header,
// hit view and velocity strip do not show, on three rows of knob groups over a grid of equal
// units: pitch, level, filter and the room send; the envelope with the play mode, reverse, mute,
// solo and the choke group; the pad EQ graph with the compressor, transient shaper and
// saturation. Every control edits one pad setting through `tamblo_pad_set`; the card holds no
// state and reads every value from the pad's settings each frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/params.h"
#include "panels/kit/choice.h"
#include "panels/kitx/meters.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/eq.h"
#include "panels/tamblo/pads.h"
#include "panels/tamblo/state.h"
#include "panels/tamblo/toggle.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/widgets/text.h"

namespace panels::tamblo {

// A knob group of the card: its caption, its left edge, its width and its knobs.
struct KnobGroup {
  std::string_view caption;
  float x = 0, w = 0;
  std::span<const std::pair<size_t, std::string_view>> knobs;
};

// Where everything of the card lies for its rectangle (L, C)..(R, B).
struct SettingsLayout {
  float il = 0, ir = 0, b = 0;  // inner left and right, the card's bottom
  float y1 = 0, y2 = 0, y3 = 0;  // the three row tops
  float hr = 0;                  // row height: max((B − 6 − Y1 − 16) / 3, 78)
  float k = 0, u = 0;            // knob size and unit of rows 1 and 2
  float knob_dy = 0;             // a knob row's top below its row's top
  std::array<KnobGroup, 4> row1;
  float env_w = 0;               // the envelope group's width (5u from IL)
  float plays_x = 0, wp = 0;     // the play mode selector's left and width
  float toggle_x = 0, toggle_w = 0;
  ui::Rect mode, choke;          // the play mode selector and the choke drop-down
  float we = 0;                  // the EQ graph's extent from IL
  ui::Rect eq;                   // the EQ graph
  float x0 = 0, k2 = 0, v = 0;   // row 3's first knob group, its knob size and unit
  std::array<KnobGroup, 3> row3;
  ui::Rect meter, sat;           // the compressor meter and the character drop-down
  ui::Rect veil;                 // the raw veil over row 3
};
SettingsLayout settings_layout(ui::Rect card);

// The envelope knobs: four, and RELEASE after them for a pad that plays gated.
std::span<const std::pair<size_t, std::string_view>> envelope_knobs(bool gated);

// The choke drop-down: "Kit ({})" with the kit's group for the pad (its group 0 counted as 100)
// or "Kit (none)", "None", then "Group 1" to "Group 16"; the item of a choke setting,
// round(choke) + 1 within 0..17; the setting of an item, item − 1.
inline constexpr size_t kChokeItems = 18;
std::string choke_kit_item(std::optional<int64_t> kit);
std::array<std::string_view, kChokeItems> choke_items(std::string_view kit_item);
size_t choke_item(double choke);

// The character drop-down: "Soft", "Tape", "Tube", "Hard"; the item of a sat_type setting,
// round(sat_type) within 0..3.
inline constexpr std::array<std::string_view, 4> kSatItems{"Soft", "Tape", "Tube", "Hard"};
size_t sat_item(double sat_type);

// The text of the raw veil's badge.
inline constexpr std::string_view kRawBadge = "RAW  \u00b7  pad processing bypassed: the sample as recorded";

namespace detail {

// A one-shot "tamblo_pad_set" of one row of the pad.
template <class H>
void pad_set(H& host, std::string_view track, uint8_t note, size_t row, double value) {
  host.command("tamblo_pad_set",
               nlohmann::json{{"track", std::string(track)},
                              {"pad", unsigned(note)},
                              {"set", nlohmann::json{{std::string(dsp::tamblo::pad_row_spec(row).name), value}}}});
}

// A knob group's knobs in its column of a row at `top`.
template <class H>
void knob_group(H& host, const ui::Ui& ui, TambloUi& s, const KnobGroup& g, float top, float height,
                std::string_view track, uint8_t note, float size, ui::Color colour) {
  tb_row(host, ui, s, {{g.x, top}, {g.x + g.w, top + height}}, track, note, g.knobs, size, colour);
}

}  // namespace detail

// The settings card of the pad on `note` over `rect` (left L, top C, right R, bottom B), with the
// pad's effective and base values and the device state's raw flag; the compressor meter reads
// the pad's entry of `s.pad_gr` and the kit item of the choke list the kit's choke for the pad.
template <class H>
void tb_settings(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, uint8_t note,
                 const dsp::tamblo::PadValues& effective, const dsp::tamblo::PadValues& base, bool raw) {
  namespace r = dsp::tamblo::pad_row;
  ui::Painter& p = ui.painter();
  const SettingsLayout g = settings_layout(rect);
  const ui::Color accent = palette::kTambloAccent, faint = palette::kTextFaint, line = palette::kTambloLine;
  card(p, rect, "");
  p.line({g.il, g.y2 - 4}, {g.ir, g.y2 - 4}, line, 1.0f);
  p.line({g.il, g.y3 - 4}, {g.ir, g.y3 - 4}, line, 1.0f);

  // Row 1: pitch, amp, filter and the room send.
  for (size_t i = 0; i < g.row1.size(); ++i) {
    const KnobGroup& kg = g.row1[i];
    if (i > 0) p.line({kg.x - 6, g.y1 + 4}, {kg.x - 6, g.y1 + g.hr - 4}, line, 1.0f);
    label(p, ui::Anchor::left_center(), kg.caption, faint, {kg.x + 2, g.y1 + 5.5f});
    detail::knob_group(host, ui, s, kg, g.y1 + g.knob_dy, g.hr, track, note, g.k, accent);
  }

  // Row 2: the envelope, the play mode, the three switches and the choke group.
  const bool gated = effective[r::gated] > 0.5;
  label(p, ui::Anchor::left_center(), "ENVELOPE", faint, {g.il + 2, g.y2 + 5.5f});
  detail::knob_group(host, ui, s, KnobGroup{"ENVELOPE", g.il, g.env_w, envelope_knobs(gated)}, g.y2 + g.knob_dy, g.hr,
                     track, note, g.k, accent);
  p.line({g.plays_x - 9, g.y2 + 2}, {g.plays_x - 9, g.y2 + g.hr - 6}, line, 1.0f);
  label(p, ui::Anchor::left_center(), "PLAYS", faint, {g.plays_x - 6, g.y2 + 5.5f});
  const float half = g.mode.width() / 2;
  ui.expose("tb_mode:0", {g.mode.min, {g.mode.min.x + half, g.mode.max.y}});
  ui.expose("tb_mode:1", {{g.mode.min.x + half, g.mode.min.y}, g.mode.max});
  if (std::optional<size_t> pick =
          ::kit::segmented(ui, g.mode, std::tuple("tb_mode", int(note)), {"One-shot", "Gated"}, gated ? 1 : 0, accent))
    detail::pad_set(host, track, note, r::gated, double(*pick));
  static constexpr std::array<std::tuple<size_t, std::string_view, ui::Color>, 3> kSwitches{{
      {r::reverse, "Rev", palette::kTambloAccent},
      {r::mute, "Mute", palette::kTambloMute},
      {r::solo, "Solo", palette::kTambloSolo},
  }};
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    const auto& [row, caption, colour] = kSwitches[i];
    const float x = g.toggle_x + float(i) * (g.toggle_w + 6);
    const ui::Rect tr{{x, g.mode.min.y}, {x + g.toggle_w, g.mode.max.y}};
    ui.expose(fmt::format("tb_tog:{}:{}", note, row), tr);
    tb_toggle(host, ui, s, tr, track, note, row, caption, colour);
  }
  widgets::caps(p, {g.plays_x, g.y2 + 58}, ui::Anchor::left_center(), "CHOKE GROUP", faint);
  const tk::PadDef* pad = s.derived.manifest ? s.derived.manifest->pad(note) : nullptr;
  const std::string kit_item = choke_kit_item(pad ? pad->choke : std::nullopt);
  ui.expose("tb_choke", g.choke);
  if (std::optional<size_t> pick = ::kit::dropdown(ui, g.choke, std::tuple("tb_choke", int(note)),
                                                   choke_items(kit_item), choke_item(effective[r::choke])))
    detail::pad_set(host, track, note, r::choke, double(*pick) - 1.0);

  // Row 3: the EQ graph, the compressor with its meter, the transient shaper and the saturation;
  // grey while the kit plays its samples as recorded.
  const ui::Color knobs3 = raw ? faint : accent;
  label(p, ui::Anchor::left_center(), "EQ", faint, {g.il + 2, g.y3 + 5.5f});
  tb_eq(host, ui, g.eq, track, note, effective, base, raw);
  for (const KnobGroup& kg : g.row3) {
    p.line({kg.x - 8, g.y3 + 2}, {kg.x - 8, g.b - 10}, line, 1.0f);
    label(p, ui::Anchor::left_center(), kg.caption, faint, {kg.x - 4, g.y3 + 5.5f});
    detail::knob_group(host, ui, s, kg, g.y3 + g.knob_dy, g.hr, track, note, g.k2, knobs3);
  }
  const float gr = note < s.pad_gr.size() ? s.pad_gr[note] : 0.0f;
  kitx::gr_meter(p, g.meter, palette::kReduction, gr, 12.0f);
  widgets::caps(p, {g.meter.centre().x, g.meter.max.y + 8}, ui::Anchor::center(), "GR", faint);
  if (effective[r::comp_ratio] <= 1.001)
    widgets::caps(p, {g.row3[0].x + g.row3[0].w / 2, g.b - 14}, ui::Anchor::center(), "OFF AT RATIO 1",
                  palette::kDisabledText);
  widgets::caps(p, {g.sat.min.x + 2, g.sat.min.y - 7}, ui::Anchor::left_center(), "CHARACTER", faint);
  ui.expose("tb_sat", g.sat);
  if (std::optional<size_t> pick =
          ::kit::dropdown(ui, g.sat, std::tuple("tb_sat", int(note)), kSatItems, sat_item(effective[r::sat_type])))
    detail::pad_set(host, track, note, r::sat_type, double(*pick));

  // The raw veil: paint only, the controls under it keep working.
  if (raw) {
    p.rect_filled(g.veil, 3.0f, palette::kTambloRawVeil);
    const float w = widgets::text_width(p, kRawBadge, 11.5f) + 24;
    const ui::Vec2 c = g.veil.centre();
    const ui::Rect badge{{c.x - w / 2, c.y - 13}, {c.x + w / 2, c.y + 13}};
    p.rect_filled(badge, 3.0f, palette::kTambloButton);
    p.rect(badge, 3.0f, line, 1.0f);
    widgets::text(p, c, ui::Anchor::center(), kRawBadge, 11.5f, palette::kText);
  }
}

}  // namespace panels::tamblo
