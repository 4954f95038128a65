#pragma once
// The drum panel's pad grid and its row of pad knobs. The grid shows one bank of sixteen pads in
// a 4 × 4 card, lit by what they play, with names, notes, layer dots and badges; a click plays
// and selects a pad, a file dropped on a pad (from the system or a host's sound browser) becomes
// its sample. The knob row edits settings of one pad through `tamblo_pad_set`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/params.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/kit/knob.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/drag.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace panels::tamblo {

// The grid's slot i (0..15) in a content box: column i mod 4, row 3 − i / 4 from the top (slot 0
// bottom left), cells 6 apart.
ui::Rect pad_slot(ui::Rect content, size_t i);
// Whether `p` lies in `r`, edges included.
bool inside(ui::Rect r, ui::Vec2 p);
// The velocity of a click at height y on a pad spanning y0..y1: 40 at the bottom, 127 at the top.
int click_velocity(float y, float y0, float y1);
// The knob reference position of a pad row: its zero for the rows around zero, the top for
// decay and the low-pass (their off position), else the bottom.
double pad_reference(size_t row);
// A dragged pad value as it is sent: tune in semitones (tenths with Shift), cents and choke whole.
double pad_step(size_t row, double value, bool fine);
// The value of a pad knob dragged `dy` points (down positive) from `start`: its knob position
// moves by dy / 190 (dy / 1000 with Shift), then `pad_step`.
double pad_drag(size_t row, double start, float dy, bool fine);

// What is being dragged toward the pads this frame.
struct DropSources {
  std::optional<std::string> audio;  // a host's dragged audio file
  bool sample = false;               // a host's sample drag
  bool pending = false;              // files dropped on the view and not yet taken
  bool active = false;               // any of those (or files over the view) with a pointer
};

// One pad knob of `tb_row`.
template <class H>
void tb_knob(H& host, const ui::Ui& ui, TambloUi& s, std::string_view track, uint8_t note, size_t r,
             std::string_view caption, float x, float y, float size, ui::Color colour, float room = 1e9f) {
  const dsp::ParamSpec& row = dsp::tamblo::pad_row_spec(r);
  const Derived& d = s.derived;
  const double value = pad_effective(d, note)[r];
  const double base = pad_base(d, note)[r];
  const ui::Rect box = ui::Rect::centred({x, y}, size);
  ui.expose(fmt::format("tb_knob:{}:{}", note, r), box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("tb_knob", int(note), int(r)));
  const widgets::Dragged dr = widgets::drag_state(
      ui, resp, value, [&](double start, float, float dy, bool fine) { return pad_drag(r, start, dy, fine); });
  auto send = [&](double v, std::optional<std::string> gesture) {
    nlohmann::json set{{std::string(row.name), std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr)}};
    nlohmann::json args{{"track", std::string(track)}, {"pad", unsigned(note)}, {"set", set}};
    if (gesture) args["gesture"] = *gesture;
    host.command("tamblo_pad_set", args);
  };
  if (auto due = dr.send()) send(due->first, due->second);
  if (resp.double_clicked && std::fabs(value - base) > 1e-9) send(base, std::nullopt);

  const bool active = resp.hovered || resp.dragged;
  ui::Painter& p = ui.painter();
  ::kit::knob_draw(p, colour, active, x, y, size, float(norm_f(row, dr.shown)), float(pad_reference(r)));
  widgets::caps_within(p, {x, box.max.y + 9}, ui::Anchor::center(), caption, active ? palette::kText : palette::kTextDim,
                       room);
  // The value, like the caption, is set smaller (down to 8 points) where its slot is narrow.
  const std::string value_text = show(r, dr.shown);
  float value_size = 9.5f;
  while (value_size > 8.0f && ui::text_size(p.fonts(), {ui::Family::Num, value_size}, value_text).x > room)
    value_size -= 0.5f;
  widgets::num(p, {x, box.max.y + 22}, ui::Anchor::center(), value_text, value_size,
               active ? palette::kWhite : palette::kText);
  if (d.base.mix)
    if (auto it = d.state.pads.find(note); it != d.state.pads.end() && it->second.count(std::string(row.name)))
      p.circle_filled({box.max.x, box.min.y}, 2.5f, palette::kTambloAccent);
  ui::hover_text(ui, resp,
                 fmt::format("{}\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset", row.help));
}

// One pad's knobs (pad row index, caption) side by side over `rect`, each in a slot of at most
// size + 40 points, the slots centred. A slot narrower than the knob takes a knob 6 points
// narrower than the slot (at least 20), and captions and values keep within their slots.
template <class H>
void tb_row(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, uint8_t note,
            std::span<const std::pair<size_t, std::string_view>> knobs, float size, ui::Color colour) {
  const float L = rect.min.x, R = rect.max.x, T = rect.min.y;
  const float k = float(std::max<size_t>(knobs.size(), 1));
  const float u = std::min((R - L) / k, size + 40), start = L + ((R - L) - u * k) / 2;
  const float knob = std::max(std::min(size, u - 6), 20.0f);
  for (size_t i = 0; i < knobs.size(); ++i)
    tb_knob(host, ui, s, track, note, knobs[i].first, knobs[i].second, start + u * (float(i) + 0.5f), T + 2 + knob / 2,
            knob, colour, u - 4);
}

namespace detail {

// One pad of the grid in its slot.
template <class H>
void pad(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect r, std::string_view track, const tk::PadDef& pad,
         uint8_t selected, bool target, float cell_h) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  const uint8_t n = pad.note;
  const dsp::tamblo::PadValues e = pad_effective(s.derived, n);
  const bool solo = e[dsp::tamblo::pad_row::solo] > 0.5, mute = e[dsp::tamblo::pad_row::mute] > 0.5;
  const float v = std::clamp(s.flash.size() == 128 ? s.flash[n] : 0.0f, 0.0f, 1.0f);
  const bool dimmed = mute || (s.derived.any_solo && !solo);
  const ui::Response resp = ui::sense(ui, r, ui.make_id("tb_pad", int(n)));
  ui.expose(fmt::format("tb_pad:{}", n), r);

  p.rect_filled(r, 3.0f, ui::mix(resp.hovered ? palette::kTambloButtonHover : palette::kTambloButton, accent, 0.72f * v));
  p.rect_filled({{r.min.x + 1, r.max.y - 2}, {r.max.x - 1, r.max.y - 1}}, 0.0f, at_k(accent, dimmed ? 38 : 140));
  if (target)
    p.rect(r, 3.0f, accent, 2.0f);
  else if (n == selected)
    p.rect(r, 3.0f, palette::kTambloSelected, 1.5f);
  else
    p.rect(r, 3.0f, ui::mix(palette::kTambloLine, accent, 0.2f + 0.6f * v), 1.0f);
  const bool lit = v > 0.55f;
  widgets::text_clipped(p, {{r.min.x + 8, r.min.y + 3}, {r.max.x - 6, r.min.y + 22}}, pad.name,
                        lit ? palette::kOnAccent : dimmed ? palette::kTextFaint : palette::kText,
                        cell_h < 52 ? 10.5f : 12.0f);
  if (cell_h >= 52) {
    widgets::num(p, {r.min.x + 8, r.max.y - 13}, ui::Anchor::left_center(), fmt::format("{} {}", ::kit::note_name(n), n),
                 9.0f, lit ? palette::kOnAccent : palette::kTextFaint);
    if (!pad.layers.empty()) {
      size_t most = 0;
      for (const tk::LayerDef& l : pad.layers) most = std::max(most, l.rr.size());
      const size_t c = std::min<size_t>(most, 6), rows = std::min<size_t>(pad.layers.size(), 5);
      const ui::Color dot = lit ? at_k(palette::kOnAccent, 191) : at_k(palette::kTextFaint, 204);
      for (size_t k = 0; k < rows; ++k) {
        const size_t dots = std::min<size_t>(pad.layers[pad.layers.size() - 1 - k].rr.size(), 6);
        for (size_t j = 0; j < dots; ++j)
          p.circle_filled({r.max.x - 9 - 5 * float(c) + 5 * float(j) + 1.5f,
                           r.max.y - 13 + 2.5f * float(rows - 1) - 5 * float(k)},
                          1.5f, dot);
      }
    }
    float bx = r.max.x - 8;
    auto badge = [&](std::string_view letter, ui::Color fill) {
      const ui::Rect b{{bx - 13, r.min.y + 5}, {bx, r.min.y + 18}};
      p.rect_filled(b, 2.0f, fill);
      widgets::text(p, b.centre(), ui::Anchor::center(), letter, 9.0f, palette::kOnAccent);
      bx -= 16;
    };
    if (solo) badge("S", palette::kTambloSolo);
    if (mute) badge("M", palette::kTambloMute);
    const bool own = std::any_of(s.derived.state.samples.begin(), s.derived.state.samples.end(),
                                 [&](const tk::Assign& a) { return a.note == n; });
    if (own && r.width() > 90)
      widgets::caps(p, {r.min.x + 8, r.min.y + 30}, ui::Anchor::left_center(), "YOUR SAMPLE", at_k(accent, 230));
    if (target) widgets::caps(p, {r.centre().x, r.centre().y + 4}, ui::Anchor::center(), "DROP TO REPLACE", accent);
  }
  if (resp.clicked) {
    s.sel_pad = n;
    s.sel_hit.reset();
    if (s.hit_times.size() == 128) s.hit_times[n] = host.now();
    const std::optional<ui::Vec2> at = ui.input().pointer;
    const int velocity = at ? click_velocity(at->y, r.min.y, r.max.y) : 110;
    host.command("tamblo_audition", nlohmann::json{{"track", std::string(track)}, {"pad", unsigned(n)}, {"velocity", velocity}});
  }
  const size_t layers = pad.layers.size();
  ui::hover_text(ui, resp,
                 fmt::format("{} \u00b7 note {} \u00b7 {} layer{} \u00b7 click to play (higher on the pad = harder), "
                             "drop an audio file to replace",
                             pad.name, n, layers, layers == 1 ? "" : "s"));
}

}  // namespace detail

// The pad grid over `rect`: the card "PADS  ·  {count}" (its content box kept as `pads_area`),
// the bank selector from two banks, one bank of pads, and the drops onto them.
template <class H>
void tb_pads(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track,
             const std::vector<tk::PadDef>& pads, uint8_t selected) {
  ui::Painter& p = ui.painter();
  const ui::Rect in = card(p, rect, fmt::format("PADS  \u00b7  {}", pads.size()));
  s.pads_area = std::pair{in, host.now()};
  const size_t banks = std::max<size_t>(1, (pads.size() + 15) / 16);
  if (s.bank >= banks) s.bank = 0;
  if (banks >= 2) {
    static constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    const std::vector<std::string_view> labels(std::begin(kLetters), std::begin(kLetters) + std::min<size_t>(banks, 8));
    const ui::Rect sel{{rect.max.x - 10 - 26 * float(labels.size()), rect.min.y + 4}, {rect.max.x - 10, rect.min.y + 22}};
    const float w = sel.width() / float(labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
      ui.expose(fmt::format("tb_bank:{}", i), {{sel.min.x + w * float(i), sel.min.y}, {sel.min.x + w * float(i + 1), sel.max.y}});
    if (std::optional<size_t> pick = ::kit::segmented(ui, sel, "tb_bank", labels, s.bank, palette::kTambloAccent))
      s.bank = unsigned(*pick);
  }

  // What is being dragged: a host's sound browser, files dropped or dragged over the view.
  DropSources src;
  if (std::optional<nlohmann::json> drag = host.hook("sounds_drag", nlohmann::json::object());
      drag && drag->is_object()) {
    if (auto a = drag->find("audio"); a != drag->end() && a->is_string()) src.audio = a->template get<std::string>();
    if (auto m = drag->find("sample"); m != drag->end() && m->is_boolean()) src.sample = m->template get<bool>();
  }
  src.pending = host.pending_drop().has_value();
  const ui::Input& input = ui.input();
  const std::optional<ui::Vec2> pointer = input.pointer;
  src.active = pointer && (input.hovering_files || src.audio || src.pending || src.sample);

  const float cell_h = (in.height() - 18) / 4;
  const size_t first = size_t(s.bank) * 16;
  std::optional<uint8_t> target;
  if (src.active)
    for (size_t i = 0; i < 16 && first + i < pads.size(); ++i)
      if (inside(pad_slot(in, i), *pointer)) target = pads[first + i].note;
  for (size_t i = 0; i < 16; ++i) {
    const ui::Rect r = pad_slot(in, i);
    if (first + i >= pads.size()) {
      p.rect(r, 3.0f, palette::kTambloLine, 1.0f);
      continue;
    }
    const tk::PadDef& pd = pads[first + i];
    detail::pad(host, ui, s, r, track, pd, selected, target && *target == pd.note, cell_h);
  }

  // The drops, after the pads.
  const bool released = input.released || (!input.primary_down && !input.secondary_down);
  if (src.sample && released && target) {
    s.sel_pad = *target;
    s.sel_hit.reset();
    host.hook("sounds_use_pad", nlohmann::json{{"target", std::string(track)}, {"note", unsigned(*target)}});
  }
  std::optional<std::string> path;
  if (src.audio && released) {
    path = src.audio;
  } else if (src.pending && pointer && inside(in, *pointer)) {
    // Only the first of several files goes to the pad; the others are let go with the drop.
    if (std::optional<std::vector<std::string>> taken = host.take_drop(); taken && !taken->empty()) path = taken->front();
  }
  if (path && target) {
    host.hook("sounds_end_drag", nlohmann::json::object());
    if (!path->empty()) {
      s.sel_pad = *target;
      s.sel_hit.reset();
      host.command("tamblo_sample_assign",
                   nlohmann::json{{"track", std::string(track)}, {"pad", unsigned(*target)}, {"file", *path}});
    }
  }
}

}  // namespace panels::tamblo
