/*
 * Draws the kit bus and mic mixer cards and, in the same pass, turns drags, clicks and
 * double-clicks into messages to the host. A kit knob looks its row up by name, reads its value
 * through the Base and converts a drag with the Base again before sending it as a parameter. A mic
 * knob starts from the base values with the user's overrides and sends a command instead. Neither
 * knob writes to the panel state: the value is read again at the next draw, and what is drawn and
 * what is sent during a drag both come from the drag helper.
 */
#pragma once
// The drum panel's kit bus card and mic mixer card (the wide layout's left column, under the pad
// grid). The kit bus knobs are host parameters of the device shown and edited relative to the
// kit's produced mix (`Base::param` / `Base::user_for`); the mic settings are part of the device
// state and go out as `tamblo_mic_set`.
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/params.h"
#include "engine/dsp/tamblo/sampler/kit_bus.h"
#include "engine/model/plugin.h"
#include "panels/kit/choice.h"
#include "panels/kit/knob.h"
#include "panels/kitx/meters.h"
#include "panels/param/menu.h"
#include "panels/param/position.h"
#include "panels/param/widgets.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/drag.h"
#include "panels/widgets/maps.h"
#include "panels/widgets/text.h"

namespace panels::tamblo {

// The value text of a kit bus knob.
using ValueText = std::string (*)(double);

// The kit bus knobs' value texts.
std::string bus_db_text(double x);       // LEVEL and the bus EQ: "0.0 dB", "+1.5 dB"
std::string bus_amount_text(double x);   // GLUE, PARALLEL, CLIP, ROOM: "off", "40 %"
std::string bus_percent_text(double x);  // SIZE: "35 %"
std::string bus_tail_text(double x);     // TAIL: "0.80 s"
std::string bus_loosen_text(double x);   // LOOSEN: "off", "4.0 ms"
// The stored value is multiplied by 24 for display, so 0.5 reads "±12".
std::string bus_vary_text(double x);     // VARY VEL: "off", "±12"
std::string bus_xfade_text(double x);    // X-FADE: "hard", "8 vel"
std::string bus_voices_text(double x);   // VOICES: "32"

// The index of the kit-level row named `name`, or none.
std::optional<size_t> kit_row_index(std::string_view name);
// A mic's effective level, pan and mute: its base values (the Base's, else zeros) with the
// user's overrides.
dsp::tamblo::MicValues mic_effective(const Derived& d, std::string_view mic);

// One knob of a kit-level parameter row, shown and edited relative to the kit's produced mix.
// Nothing for a name that is none of the 16 kit rows.
template <class H>
void tb_kit_knob(H& host, const ui::Ui& ui, TambloUi& s, const model::Plugin& model, std::string_view name,
                 std::string_view caption, float cx, float cy, float size, ui::Color colour, ValueText text) {
  // The index found here serves the row's spec, the Base and the test for the arc's origin below.
  const std::optional<size_t> index = kit_row_index(name);
  if (!index) return;
  const dsp::ParamSpec& row = dsp::tamblo::KIT_PARAMS[*index];
  const dsp::tamblo::Base& base = s.derived.base;
  // The Base works out the value to show from the host parameters, and a dragged value goes back
  // through `user_for`, so both directions must stay in the Base's terms.
  const double v = base.param(model.params, *index);
  const ui::Rect box = ui::Rect::centred({cx, cy}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("tb_kit", name));
  // The drag moves the knob position and not the value, so it follows the row's curve. Up is a
  // negative dy, hence the minus: 19 points up add 19 / 190 = 0.1 of the travel, or 0.019 in fine
  // mode.
  const widgets::Dragged d = widgets::drag_state(ui, resp, v, [&](double start, float, float dy, bool fine) {
    return param::denorm_of(row, param::norm_of(row, start) - double(dy) / (fine ? 1000.0 : 190.0));
  });
  if (auto due = d.send())
    param::send_json(host, nlohmann::json{{std::string(name), base.user_for(*index, due->first)}}, due->second);
  // Closes the edit under the same name the values were sent with, once the drag stops.
  if (resp.drag_stopped) host.end(name);
  param::learn_menu(host, ui, resp, name);
  // Writes the row's default without `user_for`, because it is already a user value: the one the
  // dot below treats as unchanged.
  if (resp.double_clicked) param::send_json(host, nlohmann::json{{std::string(name), row.def}}, std::nullopt);

  const bool active = resp.hovered || resp.dragged;
  namespace k = dsp::tamblo::sampler::kit_row;
  // For these dB rows the arc starts at the position of 0 dB, so cut and boost point opposite
  // ways; the other rows fill from the start of the travel.
  const bool from_zero = *index == k::level_db || *index == k::bus_low_db || *index == k::bus_mid_db ||
                         *index == k::bus_presence_db || *index == k::bus_air_db;
  ui::Painter& p = ui.painter();
  ::kit::knob_draw(p, colour, active, cx, cy, size, float(param::norm_of(row, d.shown)),
                   from_zero ? float(param::norm_of(row, 0.0)) : 0.0f);
  widgets::caps(p, {cx, box.max.y + 9}, ui::Anchor::center(), caption, active ? palette::kText : palette::kTextDim);
  widgets::num(p, {cx, box.max.y + 22}, ui::Anchor::center(), text(d.shown), 9.5f,
               active ? palette::kWhite : palette::kText);
  // With a mix present, a dot marks a parameter moved from its default. A parameter missing from
  // the model counts as unmoved, and the 1e-6 tolerance keeps a rounding error from lighting the
  // dot.
  if (base.mix)
    if (auto it = model.params.find(name); it != model.params.end() && std::fabs(it->second - row.def) > 1e-6)
      p.circle_filled({box.max.x, box.min.y}, 2.5f, palette::kTambloAccent);
  ui::hover_text(ui, resp,
                 fmt::format("{}\nDrag up/down \u00b7 Shift for fine \u00b7 double-click for the mix's value", row.help));
}

// One knob of a mic's level (kind 0) or pan (kind 1), sent as `tamblo_mic_set`.
template <class H>
void tb_mic_knob(H& host, const ui::Ui& ui, TambloUi& s, std::string_view track, std::string_view mic, size_t kind,
                 float cx, float cy, float size, std::string_view caption) {
  // `kind` indexes the row spec, the effective values and the base values alike, so all three must
  // keep the same order.
  const dsp::ParamSpec& row = dsp::tamblo::mic_row_spec(kind);
  const dsp::tamblo::MicValues e = mic_effective(s.derived, mic);
  const ui::Rect box = ui::Rect::centred({cx, cy}, size);
  ui.expose(fmt::format("tb_mic:{}:{}", mic, kind), box);
  // The id holds both mic and kind, so the level and pan knobs of one mic keep separate drags.
  const ui::Response resp = ui::sense(ui, box, ui.make_id("tb_mic", mic, int(kind)));
  const widgets::Dragged d =
      widgets::drag_state(ui, resp, e[kind], widgets::maps::scaled(widgets::maps::Scale::Linear, row.min, row.max, 190));
  // The row's own name is the key of the value. JSON has no number for NaN or infinity, so such a
  // value goes out as null.
  auto send = [&](double x, std::optional<std::string> gesture) {
    nlohmann::json args{{"track", std::string(track)}, {"mic", std::string(mic)}};
    args[std::string(row.name)] = std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr);
    if (gesture) args["gesture"] = *gesture;
    host.command("tamblo_mic_set", args);
  };
  if (auto due = d.send()) send(due->first, due->second);
  // A reset sends the mic's base value itself, as a single change without a gesture name.
  if (resp.double_clicked) send(s.derived.base.mic(mic)[kind], std::nullopt);

  const bool active = resp.hovered || resp.dragged;
  // The arc starts where 0 falls in the range: a row from −1 to 1 would put it at 0.5, the middle
  // of the travel.
  const double span = row.max - row.min;
  ui::Painter& p = ui.painter();
  ::kit::knob_draw(p, e.muted() ? palette::kTextFaint : palette::kTambloAccent, active, cx, cy, size,
                   float((d.shown - row.min) / span), float((0.0 - row.min) / span));
  widgets::caps(p, {cx, box.max.y + 9}, ui::Anchor::center(), caption, palette::kTextDim);
  // Pan borrows the pad row's text, so −0.4 reads "L40"; the level reads like a bus dB value.
  const std::string value = kind == dsp::tamblo::mic_row::pan ? show(dsp::tamblo::pad_row::pan, d.shown)
                                                              : bus_db_text(d.shown);
  widgets::num(p, {cx, box.max.y + 22}, ui::Anchor::center(), value, 9.5f, active ? palette::kWhite : palette::kText);
  ui::hover_text(ui, resp, fmt::format("{}\nDrag up/down \u00b7 double-click to reset", row.help));
}

// The kit bus card over (L, t)..(L + c, t + 250); `gr_db` is the tap's kit bus reduction in dB.
template <class H>
void tb_kit_bus(H& host, const ui::Ui& ui, TambloUi& s, const model::Plugin& model, std::string_view track, float L,
                float c, float t, float gr_db) {
  (void)track;
  ui::Painter& p = ui.painter();
  // In raw mode the knobs of the first two rows turn faint except LEVEL, but they are still drawn
  // and can still be dragged.
  const bool raw = s.derived.state.raw;
  const ui::Color accent = palette::kTambloAccent, k = raw ? palette::kTextFaint : accent;
  card(p, {{L, t}, {L + c, t + 250}}, raw ? "KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)" : "KIT BUS");
  const float il = L + 8, ir = L + c - 8, iw = ir - il;

  struct Knob {
    std::string_view name, caption;
    ValueText text;
  };
  // The names must match kit rows exactly, since `tb_kit_knob` draws nothing for an unknown one
  // and its column would stay empty.
  static constexpr Knob kRow1[] = {{"level_db", "LEVEL", &bus_db_text},      {"glue", "GLUE", &bus_amount_text},
                                   {"parallel", "PARALLEL", &bus_amount_text}, {"bus_drive", "CLIP", &bus_amount_text},
                                   {"room", "ROOM", &bus_amount_text},        {"room_size", "SIZE", &bus_percent_text},
                                   {"room_decay_s", "TAIL", &bus_tail_text}};
  // The right 24 points stay free for the reduction meter, and the rest splits into seven columns
  // with a knob at the centre of each. With iw = 304 a column is 40 wide and the first centre lies
  // at il + 20. The 7 has to follow the length of the table.
  for (size_t i = 0; i < std::size(kRow1); ++i)
    tb_kit_knob(host, ui, s, model, kRow1[i].name, kRow1[i].caption, il + (float(i) + 0.5f) * (iw - 24) / 7, t + 41,
                30, i == 0 ? accent : k, kRow1[i].text);
  kitx::gr_meter(p, {{ir - 10, t + 26}, {ir - 2, t + 64}}, palette::kReduction, gr_db, 12.0f);
  widgets::caps(p, {ir - 6, t + 73}, ui::Anchor::center(), "GR", palette::kTextFaint);
  p.line({il, t + 90}, {ir, t + 90}, palette::kTambloLine, 1.0f);

  static constexpr Knob kRow2[] = {{"bus_low_db", "LOW 90", &bus_db_text},
                                   {"bus_mid_db", "MID 450", &bus_db_text},
                                   {"bus_presence_db", "PRES 3.5K", &bus_db_text},
                                   {"bus_air_db", "AIR 10K", &bus_db_text}};
  // Four columns of 15 % fill the left 60 % of the inner width; the round robin choice starts 10
  // points after them.
  for (size_t i = 0; i < std::size(kRow2); ++i)
    tb_kit_knob(host, ui, s, model, kRow2[i].name, kRow2[i].caption, il + (float(i) + 0.5f) * 0.15f * iw, t + 111, 26,
                k, kRow2[i].text);
  const float rx = il + 0.6f * iw + 10;
  widgets::caps(p, {rx, t + 100}, ui::Anchor::left_center(), "ROUND ROBINS", palette::kTextFaint);
  const ui::Rect rr{{rx, t + 110}, {ir, t + 132}};
  ui.expose("rr_mode", rr);
  ui.expose("rr_mode:0", {rr.min, {rr.centre().x, rr.max.y}});
  ui.expose("rr_mode:1", {{rr.centre().x, rr.min.y}, rr.max});
  // A mode that is not finite or not above 0 selects the first option. The test comes before the
  // cast because turning NaN or a negative number into `size_t` is undefined.
  const double mode = host.model("rr_mode");
  const size_t selected = std::isfinite(mode) && mode > 0 ? size_t(std::round(mode)) : 0;
  // The picked index, 0 or 1, is itself the parameter value.
  if (std::optional<size_t> pick =
          ::kit::segmented(ui, rr, std::tuple("seg", "plugin", "rr_mode"), {"Cycle", "Random"}, selected, accent))
    param::send_json(host, nlohmann::json{{"rr_mode", double(*pick)}}, std::nullopt);
  p.line({il, t + 156}, {ir, t + 156}, palette::kTambloLine, 1.0f);

  // These knobs go through the general parameter knob, which is handed neither the panel state nor
  // the Base, unlike the two rows above. Their colour does not change in raw mode either.
  static constexpr Knob kRow3[] = {{"humanize_ms", "LOOSEN", &bus_loosen_text},
                                   {"humanize_vel", "VARY VEL", &bus_vary_text},
                                   {"layer_xfade", "X-FADE", &bus_xfade_text},
                                   {"polyphony", "VOICES", &bus_voices_text}};
  for (size_t i = 0; i < std::size(kRow3); ++i) {
    // Copies the function pointer, so the closure holds it by value and does not refer to the loop
    // variable.
    const ValueText text = kRow3[i].text;
    param::knob_fmt(host, ui, kRow3[i].name, kRow3[i].caption, palette::kTextDim, [text](double x) { return text(x); },
                    il + (float(i) + 0.5f) * iw / 4, t + 177, 24);
  }
}

// The mic mixer card over (L, u)..(L + c, B), for kits of two or more mics: per mic its name,
// its mute switch and its level and pan knobs.
template <class H>
void tb_mic_mixer(H& host, const ui::Ui& ui, TambloUi& s, const model::Plugin& model, std::string_view track, float L,
                  float c, float u, float B) {
  (void)model;
  // Without a manifest there is no mic list, so not even the card is drawn.
  if (!s.derived.manifest) return;
  const std::vector<std::string>& mics = s.derived.manifest->mics;
  ui::Painter& p = ui.painter();
  card(p, {{L, u}, {L + c, B}}, fmt::format("MIC MIXER  \u00b7  {} MICS ON EVERY PAD", mics.size()));
  // Leaves before the column width is divided by the number of mics; an empty list still shows the
  // card and its title.
  if (mics.empty()) return;
  const float il = L + 8, ir = L + c - 8, iw = ir - il;
  const float cw = iw / float(mics.size()), r = u + 24, avail = B - 6 - r;
  // The knob takes 30 % of the column, at most 38 points and at most the height left after 58
  // points for the name row and the texts, but 22 as a floor even where less room is left. With cw
  // = 150 and avail = 90 the limits are 45, 38 and 32, so ks is 32 and the centre lies at r + 42.
  const float ks = std::max(std::min({cw * 0.3f, 38.0f, avail - 58}), 22.0f), y = r + 26 + ks / 2;
  for (size_t i = 0; i < mics.size(); ++i) {
    const std::string& name = mics[i];
    const float x = il + float(i) * cw;
    if (i > 0) p.line({x, r + 2}, {x, r + avail - 2}, palette::kTambloLine, 1.0f);
    // The user's override is included here, and the click below sends the opposite as an absolute
    // state, not as a request to toggle.
    const bool muted = mic_effective(s.derived, name).muted();
    widgets::text(p, {x + 10, r + 8}, ui::Anchor::left_center(), name, 11.5f, muted ? palette::kTextFaint : palette::kText);
    const ui::Rect m{{x + cw - 30, r}, {x + cw - 8, r + 17}};
    ui.expose(fmt::format("tb_micmute:{}", name), m);
    const ui::Response resp = ::kit::toggle(ui, m, std::tuple("tb_micmute", name), "M", muted, palette::kTambloMute);
    ui::hover_text(ui, resp, "Mute this mic on every pad");
    if (resp.clicked)
      host.command("tamblo_mic_set", nlohmann::json{{"track", std::string(track)}, {"mic", name}, {"mute", !muted}});
    // Both knobs share one centre line, but pan is a fifth smaller: with ks = 30 it is 24 wide and
    // its texts sit 3 points higher.
    tb_mic_knob(host, ui, s, track, name, dsp::tamblo::mic_row::level_db, x + 0.3f * cw, y, ks, "LEVEL");
    tb_mic_knob(host, ui, s, track, name, dsp::tamblo::mic_row::pan, x + 0.72f * cw, y, 0.8f * ks, "PAN");
  }
}

}  // namespace panels::tamblo
