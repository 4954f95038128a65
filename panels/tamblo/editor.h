#pragma once
// The pad editor of the drum panel: one pad of the kit, top to bottom a header with the pad's
// name, note and choke group and its action buttons; the hit view with one recorded hit shaped
// by the pad's envelope, the draggable start marker and a time ruler; the velocity-layer strip
// with one column per layer and one cell per round robin, and the choice between cycling the
// hits and always playing one; and the settings card below. The editor keeps no state of its
// own: it reads the panel's derived view of the device state and the loaded kit, and changes the
// pad only through the drum commands.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/kit/kit.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/util/utf8.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/settings.h"
#include "panels/tamblo/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/context.h"
#include "panels/ui/cursor.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/drag.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace panels::tamblo {

// What the hit view shows of one loaded hit for the pad's settings.
struct HitSpan {
  double rate = 1;     // playback rate from tune and cents
  double attack = 0;   // seconds
  double hold = 0;     // seconds
  double start = 0;    // seconds
  double decay = 0;    // seconds; infinite when the decay is off (the sample's own tail)
  double end = 0;      // the shown end in seconds of the hit
  size_t pairs = 0;    // overview pairs shown
  size_t first = 0;    // the first of them (the last ones when the pad plays reversed)
  double span = 0;     // the shown span in seconds
  double start_at = 0;  // the start as a fraction of the shown span, 0..1

  // The envelope's gain at position x (0..1) of the view: 0 before the start, the attack's ramp,
  // then a fall of 60 dB over the decay after the hold.
  double gain(double x) const;
};

// The span shown of a hit `length` seconds long with `count` overview pairs: up to where the
// envelope has fallen well past 60 dB (at least 5 % of the hit and 2 pairs), the whole hit with
// the decay off.
HitSpan hit_span(const dsp::tamblo::PadValues& values, double length, size_t count);

// The ruler's step for a shown span: the first of 10 ms .. 2 s giving at most 9 steps, else 5 s.
double ruler_step(double span);

// The audible length: "{:.1f} ms" below 100 ms, "{:.0f} ms" below 1 s, else "{:.2f} s".
std::string sounds_text(double secs);

// The choke group the header names: the pad's setting rounded, or for −1 the kit's choke (0
// counting as 100, none as −1).
int choke_shown(double setting, std::optional<int64_t> kit_choke);

// The cell the hit view shows: the selection while it lies inside the pad, else the last layer's
// first hit (layer 0, hit 0 for a pad without layers).
std::pair<size_t, size_t> shown_cell(const tk::PadDef& pad, const std::optional<std::pair<size_t, size_t>>& selected);

// The loaded round robin of a cell of the pad on `note` (its slot by note & 0x7F), or none: no
// kit, no loaded pad on the note, or the cell outside the loaded pad.
const tk::Rr* loaded_rr(const tk::Kit* kit, uint8_t note, std::pair<size_t, size_t> cell);

// The file name (last path component) of a round robin's first file; empty without one.
std::string first_file_name(const tk::PadDef& pad, std::pair<size_t, size_t> cell);

namespace detail {

inline nlohmann::json pad_args(std::string_view track, uint8_t note) {
  return nlohmann::json{{"track", std::string(track)}, {"pad", unsigned(note)}};
}

template <class H>
void audition(H& host, TambloUi& s, std::string_view track, uint8_t note, unsigned velocity,
              std::optional<unsigned> hit = std::nullopt) {
  if (s.hit_times.size() == 128) s.hit_times[note] = host.now();
  nlohmann::json args = pad_args(track, note);
  args["velocity"] = velocity;
  if (hit) args["hit"] = *hit;
  host.command("tamblo_audition", args);
}

template <class H>
void pad_set(H& host, std::string_view track, uint8_t note, nlohmann::json set,
             std::optional<std::string> gesture = std::nullopt) {
  nlohmann::json args = pad_args(track, note);
  args["set"] = std::move(set);
  if (gesture) args["gesture"] = *gesture;
  host.command("tamblo_pad_set", args);
}

// The header over T..T + 26: name, note, group and choke, and the action buttons from the right.
template <class H>
void editor_header(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect r, std::string_view track, const tk::PadDef& pad,
                   uint8_t note, const dsp::tamblo::PadValues& v) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  const float L = r.min.x, T = r.min.y, R = r.max.x;
  const ui::Rect nr = widgets::text(p, {L + 2, T + 13}, ui::Anchor::left_center(), pad.name, 14.0f, palette::kText);
  const ui::Rect kr = widgets::num(p, {nr.max.x + 10, T + 14}, ui::Anchor::left_center(),
                                   fmt::format("{} \u00b7 {}", ::kit::note_name(note), note), 10.0f,
                                   palette::kTextFaint);
  std::string group = utf8::upper(pad.group);
  if (const int choke = choke_shown(v[dsp::tamblo::pad_row::choke], pad.choke); choke > 0)
    group += fmt::format("  \u00b7  CHOKE {}", choke);
  if (!group.empty()) widgets::caps(p, {kr.max.x + 12, T + 13}, ui::Anchor::left_center(), group, accent);

  static const std::array<std::string, 7> kAudio{"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"};
  const bool own = std::any_of(s.derived.state.samples.begin(), s.derived.state.samples.end(),
                               [&](const tk::Assign& a) { return a.note == note; });
  enum class Act { Play, Replace, AddRr, Revert, Reset };
  struct Button {
    std::string_view caption, id;
    Act act;
  };
  static constexpr Button kButtons[] = {{"Play", "play", Act::Play},
                                        {"Replace sample\u2026", "replace", Act::Replace},
                                        {"Add round robin\u2026", "addrr", Act::AddRr},
                                        {"Kit sample", "revert", Act::Revert},
                                        {"Reset pad", "reset", Act::Reset}};
  float x = R;
  for (const Button& b : kButtons) {
    if (b.act == Act::Revert && !own) continue;
    const float w = widgets::text_width(p, b.caption, 11.0f) + 18;
    const ui::Rect br{{x - w, T + 2}, {x, T + 24}};
    x -= w + 6;
    ui.expose(fmt::format("tb_btn:{}", b.id), br);
    const ui::Response resp = ui::sense(ui, br, ui.make_id("tb_btn", b.id), ui::Focus::Take);
    wx::tbtn_at(ui, br, resp, b.caption, false, accent);
    if (!resp.clicked) continue;
    switch (b.act) {
      case Act::Play:
        audition(host, s, track, note, 110);
        break;
      case Act::Replace:
      case Act::AddRr:
        s.pick_note = note;
        host.pick_file(b.act == Act::Replace ? "tb_pick_replace" : "tb_pick_rr",
                       b.act == Act::Replace ? fmt::format("A sample for {}", pad.name)
                                             : fmt::format("Another hit for {}", pad.name),
                       "Audio",
                       std::span<const std::string>(kAudio));
        break;
      case Act::Revert: {
        s.sel_hit.reset();
        nlohmann::json args = pad_args(track, note);
        args["remove"] = true;
        host.command("tamblo_sample_assign", args);
        break;
      }
      case Act::Reset: {
        nlohmann::json args = pad_args(track, note);
        args["reset"] = true;
        host.command("tamblo_pad_set", args);
        break;
      }
    }
  }
}

// The hit view in `box`: the shown hit's waveform unshaped and shaped by the envelope, the
// envelope line, the start marker and its drag, the ruler and the captions; the fallback text
// without a loaded hit.
template <class H>
void hit_view(H& host, const ui::Ui& ui, ui::Rect box, std::string_view track, const tk::PadDef& pad, uint8_t note,
              std::pair<size_t, size_t> cell, const tk::Rr* rr, const dsp::tamblo::PadValues& v, uint64_t key) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  p.rect_filled(box, 4.0f, palette::kTambloWell);
  p.push_clip(box.inset(1));
  const ui::Rect in{{box.min.x + 10, box.min.y + 16}, {box.max.x - 10, box.max.y - 16}};
  const float cy = (in.min.y + in.max.y) / 2;
  p.line({in.min.x, cy}, {in.max.x, cy}, palette::kLine, 1.0f);
  if (!rr) {
    widgets::text(p, box.centre(), ui::Anchor::center(), key != 0 ? "Loading samples\u2026" : "No sample", 12.0f,
                  palette::kTextFaint);
  } else {
    const HitSpan g = hit_span(v, rr->secs, rr->env.size());
    const std::span<const std::pair<float, float>> shown = std::span(rr->env).subspan(g.first, g.pairs);
    const float scale = 1.0f / std::max(rr->peak, 0.0001f);
    const auto flat = [](float) { return 1.0f; };
    const auto shaped = [&g](float x) { return float(g.gain(x)); };
    wave(p, in, shown, flat, at_k(accent, 40), scale);
    wave(p, in, shown, shaped, at_k(accent, 204), scale);

    std::array<ui::Vec2, 241> line;
    for (size_t i = 0; i < line.size(); ++i) {
      const float x = float(i) / 240.0f;
      line[i] = {in.min.x + x * in.width(), in.min.y + (1.0f - float(g.gain(x))) * in.height() * 0.47f};
    }
    p.polyline(line, false, accent, 1.6f);

    // The start marker, always where the effective setting puts it.
    const float mx = in.min.x + in.width() * float(g.start_at);
    p.line({mx, box.min.y + 4}, {mx, box.max.y - 4}, accent, 1.5f);
    p.triangle_filled({mx, box.min.y + 4}, {mx + 7, box.min.y + 4}, {mx, box.min.y + 11}, accent);
    const ui::Rect handle{{mx - 7, box.min.y}, {mx + 7, box.max.y}};
    ui.expose(fmt::format("tb_start:{}", note), handle);
    const ui::Response resp = ui::sense(ui, handle, ui.make_id("tb_start", int(note)));
    if (resp.hovered || resp.dragged) ui::set_cursor(ui::Cursor::ResizeH);
    const double per_point = in.width() > 0 ? g.span * 1000.0 / double(in.width()) : 0.0;
    const widgets::Dragged dr = widgets::drag_state(ui, resp, v[dsp::tamblo::pad_row::start_ms],
                                                    [&](double start, float dx, float, bool) {
                                                      return std::clamp(start + double(dx) * per_point, 0.0, 500.0);
                                                    });
    if (auto due = dr.send()) pad_set(host, track, note, nlohmann::json{{"start_ms", due->first}}, due->second);

    // The ruler.
    if (g.span > 0) {
      const double step = ruler_step(g.span);
      for (int i = 1;; ++i) {
        const double t = step * i;
        if (t >= g.span - step * 1e-9) break;
        const float x = in.min.x + float(t / g.span) * in.width();
        p.line({x, box.max.y - 6}, {x, box.max.y - 2}, palette::kTextFaint, 1.0f);
        widgets::num(p, {x + 3, box.max.y - 9}, ui::Anchor::left_center(),
                     step < 1 ? fmt::format("{:.0f} ms", t * 1000) : fmt::format("{:.0f} s", t), 8.5f,
                     palette::kTextFaint);
      }
    }

    // The captions.
    const size_t hits = cell.first < pad.layers.size() ? pad.layers[cell.first].rr.size() : 0;
    widgets::caps(p, {box.min.x + 22, box.min.y + 10}, ui::Anchor::left_center(),
                  fmt::format("LAYER {} OF {}  \u00b7  HIT {} OF {}", cell.first + 1, pad.layers.size(),
                              cell.second + 1, hits),
                  palette::kTextDim);
    widgets::num(p, {box.max.x - 10, box.min.y + 10}, ui::Anchor::right_center(),
                 fmt::format("{}  \u00b7  sounds {}", first_file_name(pad, cell),
                             sounds_text(std::max(g.end - g.start, 0.0) / g.rate)),
                 9.0f, palette::kTextFaint);
  }
  p.pop_clip();
  p.rect(box, 4.0f, palette::kOutline, 1.0f);
  p.rect({{box.min.x - 1, box.min.y - 1}, {box.max.x + 1, box.max.y + 1}}, 5.0f, palette::kEdge, 1.0f);
}

// The velocity-layer strip in `r` (72 high): its label, the hit mode, the grid of cells and the
// velocity axis.
template <class H>
void strip(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect r, std::string_view track, const tk::PadDef& pad,
           uint8_t note, std::pair<size_t, size_t> cell, const dsp::tamblo::PadValues& v) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  const float L = r.min.x, S = r.min.y, R = r.max.x, Bs = r.max.y;
  const size_t layers = pad.layers.size();
  size_t most = 0;
  for (const tk::LayerDef& l : pad.layers) most = std::max(most, l.rr.size());
  card(p, r, fmt::format("VELOCITY LAYERS  \u00b7  {} \u00d7 {} HITS", layers, most));

  const long hit = std::lround(v[dsp::tamblo::pad_row::hit]);
  const bool one = hit != 0;
  if (most >= 2) {
    const ui::Rect sel{{R - 178, S + 3}, {R - 8, S + 21}};
    const float half = sel.width() / 2;
    ui.expose("tb_hitmode:0", {sel.min, {sel.min.x + half, sel.max.y}});
    ui.expose("tb_hitmode:1", {{sel.min.x + half, sel.min.y}, sel.max});
    if (std::optional<size_t> pick = ::kit::segmented(ui, sel, std::tuple("tb_hitmode", int(note)),
                                                      {"Cycle hits", "One hit"}, one ? 1 : 0, accent)) {
      const size_t value = *pick == 0 ? 0 : std::min(cell.second + 1, most);
      pad_set(host, track, note, nlohmann::json{{"hit", double(value)}});
      if (*pick == 1) audition(host, s, track, note, 110);
    }
    ui::Response tip;
    tip.id = ui.make_id("tb_hitmode_tip", int(note));
    tip.rect = sel;
    tip.hovered = ui.input().pointer && sel.contains(*ui.input().pointer);
    ui::hover_text(ui, tip,
                   "Cycle hits: the pad plays its round robins in turn, like a drummer. One hit: it always plays the "
                   "hit you pick below (programmed beats, EDM, trap and hip-hop repeat one sample). Click a hit to "
                   "hear it.");
    widgets::caps(p, {sel.min.x - 8, (sel.min.y + sel.max.y) / 2}, ui::Anchor::right_center(),
                  one ? "CLICK A HIT TO PICK IT" : "CLICK A HIT TO HEAR IT", palette::kTextFaint);
  }

  // The grid: velocity 1..127 across, one column per layer, one row per round robin.
  const float gx0 = L + 8, gx1 = R - 8, W = gx1 - gx0, gy0 = S + 26;
  auto at = [&](double vel) { return std::clamp(gx0 + float((vel - 1) / 126.0) * W, gx0, gx1); };
  for (size_t li = 0; li < layers; ++li) {
    const tk::LayerDef& layer = pad.layers[li];
    const size_t n = std::max<size_t>(layer.rr.size(), 1);
    const unsigned lo = layer.vel[0], top = layer.vel[1];
    const float xa = at(lo - 0.5) + 1, xb = at(top + 0.5) - 1;
    const float rh = (28.0f - 2.0f * float(n - 1)) / float(n);
    const size_t played = one ? std::min(size_t(std::max(hit - 1, 0L)), n - 1) : 0;
    const float louder = 0.18f + 0.5f * float(li + 1) / float(layers);
    for (size_t hi = 0; hi < n; ++hi) {
      const float y = gy0 + float(hi) * (rh + 2);
      const ui::Rect c{{xa, y}, {xb, y + rh}};
      ui.expose(fmt::format("tb_cell:{}:{}:{}", note, li, hi), c);
      const ui::Response resp = ui::sense(ui, c, ui.make_id("tb_cell", int(note), int(li), int(hi)));
      const bool is_shown = cell == std::pair{li, hi};
      const bool active = !one || hi == played;
      const ui::Color fill = is_shown       ? ui::mix(palette::kTambloButton, accent, 0.75f)
                             : resp.hovered ? ui::mix(palette::kTambloButtonHover, accent, louder * 0.6f)
                                            : ui::mix(palette::kTambloButton, accent,
                                                      louder * 0.5f * (active ? 1.0f : 0.35f));
      p.rect_filled(c, 2.0f, fill);
      if (is_shown)
        p.rect(c, 2.0f, palette::kTambloShown, 1.0f);
      else if (one && hi == played)
        p.rect(c, 2.0f, accent, 1.0f);
      if (hi == 0 && rh >= 11 && c.width() > 54)
        widgets::num(p, {c.min.x + 6, (c.min.y + c.max.y) / 2}, ui::Anchor::left_center(),
                     fmt::format("{}\u2013{}", lo, top), 8.5f, is_shown ? palette::kOnAccent : palette::kTextDim);
      if (resp.hovered)
        ui::hover_text(ui, resp,
                       fmt::format("Layer {} (velocity {}\u2013{}), hit {} of {}: click to {} it", li + 1, lo, top,
                                   hi + 1, n, one ? "pick and hear" : "hear and show"));
      if (resp.clicked) {
        s.sel_hit = std::pair{li, hi};
        if (one) pad_set(host, track, note, nlohmann::json{{"hit", double(hi + 1)}});
        audition(host, s, track, note, std::min(top, 127u), unsigned(hi + 1));
      }
    }
  }

  // The velocity axis.
  const float ay = Bs - 10;
  widgets::num(p, {gx0, ay}, ui::Anchor::left_center(), "1", 8.0f, palette::kTextFaint);
  widgets::num(p, {gx0 + W * 31 / 126, ay}, ui::Anchor::center(), "32", 8.0f, palette::kTextFaint);
  widgets::num(p, {gx0 + W / 2, ay}, ui::Anchor::center(), "64", 8.0f, palette::kTextFaint);
  widgets::num(p, {gx0 + W * 95 / 126, ay}, ui::Anchor::center(), "96", 8.0f, palette::kTextFaint);
  widgets::num(p, {gx1, ay}, ui::Anchor::right_center(), "127", 8.0f, palette::kTextFaint);
}

}  // namespace detail

// The pad editor of the pad on `note` over `rect`, with the loaded kit when it is ready; nothing
// when no pad of the list has the note.
template <class H>
void tb_editor(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track,
               const std::vector<tk::PadDef>& pads, uint8_t note, const std::shared_ptr<const tk::Kit>& loaded) {
  const auto it = std::find_if(pads.begin(), pads.end(), [&](const tk::PadDef& p) { return p.note == note; });
  if (it == pads.end()) return;
  const tk::PadDef& pad = *it;
  const dsp::tamblo::PadValues base = pad_base(s.derived, note);
  const dsp::tamblo::PadValues effective = s.derived.state.pad_over(note, base);
  // The view shows what the voices play: values that are not numbers or lie outside their rows
  // are taken as the engine takes them.
  const dsp::tamblo::PadValues v = effective.sanitized();

  const float L = rect.min.x, T = rect.min.y, R = rect.max.x, B = rect.max.y;
  const float height = std::clamp(0.26f * (B - T), 140.0f, 240.0f);
  detail::editor_header(host, ui, s, {{L, T}, {R, T + 26}}, track, pad, note, v);
  const ui::Rect box{{L, T + 32}, {R, T + 32 + height}};
  const std::pair<size_t, size_t> cell = shown_cell(pad, s.sel_hit);
  detail::hit_view(host, ui, box, track, pad, note, cell, loaded_rr(loaded.get(), note, cell), v, s.derived.key);
  const ui::Rect strip{{L, box.max.y + 8}, {R, box.max.y + 80}};
  detail::strip(host, ui, s, strip, track, pad, note, cell, v);
  tb_settings(host, ui, s, {{L, strip.max.y + 8}, {R, B}}, track, note, effective, base, s.derived.state.raw);
}

}  // namespace panels::tamblo
