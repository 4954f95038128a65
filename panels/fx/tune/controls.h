#pragma once
// The lower half of the pitch corrector's panel: the twelve note buttons that show and edit which
// pitch classes are targets (on, off, or bypass: left as sung), the HARD TUNE and MIDI TARGET
// switches beside them, the row of mode, key, scale, project-following and voice selectors, and
// the lower section with five knobs and, in the wide layout, eleven fields and the formant switch.
// Every choice that pins the key or the scale also switches project following off, so the device
// keeps what was shown when the project's key changes later. The controls keep nothing between
// frames beyond the toolkit's widget memory.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/scale.h"
#include "engine/dsp/tune/tune.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "panels/fx/tune/tune_panel.h"
#include "panels/kit/choice.h"
#include "panels/kit/fmt.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace fx::tune {

inline constexpr ui::Color kHardTune = palette::kReduction;  // the HARD TUNE switch
inline constexpr ui::Color kMidi = palette::kRight;          // the MIDI TARGET switch and held-note marks
inline constexpr ui::Color kButtonBlack = palette::kGridMinor;  // a black key's note button
inline constexpr ui::Color kButtonWhite = palette::kControl;    // ... and a white key's

// Where the controls go, from the panel's regions.
struct ControlLayout {
  float W = 108;    // switch width
  float Xn = 0;     // the right end of the note buttons
  float pitch = 0;  // one note button and its gap
  std::array<ui::Rect, 12> notes{};
  ui::Rect hard, midi;
  ui::Rect mode, key, scale, follow, voice;
  std::array<ui::Vec2, 5> knobs{};  // knob centres; the size is the layout's K
  std::array<ui::Rect, 11> fields{};  // wide only, caption included
  ui::Rect formant;                   // wide only
};
ControlLayout control_layout(const Layout& l);

// A note state after a click: on -> off -> bypass -> on.
uint8_t next_state(uint8_t state);

// A note button's fill for pitch class `pc` in `state` (0 off, 1 on, 2 bypass); `tonic` when pc is
// the key's pitch class; 7 % toward white while hovered.
ui::Color note_fill(int pc, uint8_t state, bool tonic, ui::Color accent, bool hovered);
// Its text colour.
ui::Color note_text(uint8_t state, ui::Color accent);

// The edits the selectors send, as JSON objects of parameter values. A note button writes the
// frame's twelve note states with the clicked one advanced, the shown key and the custom scale; a
// key pick keeps the shown scale; a scale pick keeps the shown key and, for the custom scale,
// writes the note states shown.
nlohmann::json note_edit(dsp::tune::KeyScale shown, const dsp::tune::Mask& mask, int clicked);
nlohmann::json key_edit(dsp::tune::KeyScale shown, int key);
nlohmann::json scale_edit(dsp::tune::KeyScale shown, const dsp::tune::Mask& mask, int scale);

// The value texts of RETUNE SPEED ("0 ms" below 0.05 ms, else the ms format) and VIBRATO ("keep"
// above 0.995, "flat" below 0.005, else the percent format). While HARD TUNE is on, these knobs,
// HUMANIZE and AMOUNT show what the device uses instead ("0 ms", "0 %", "100 %").
std::string speed_text(double ms);
std::string vibrato_text(double v);

// The key and scale the project names, as a following device resolves them (the own key when the
// project's does not read, chromatic when its scale does not).
dsp::tune::KeyScale project_key_scale(const model::Plugin& model, const model::Project& project);

// The test ids of the note buttons: "tune_note.0" (C) .. "tune_note.11" (B); the mode's segments
// are "mode.0" (Live) and "mode.1" (Mix), the lists "tune_key", "tune_scale" and "tune_voice",
// the follow switch "tune_follow".
inline constexpr std::array<std::string_view, 12> kNoteIds = {
    "tune_note.0", "tune_note.1", "tune_note.2", "tune_note.3", "tune_note.4",  "tune_note.5",
    "tune_note.6", "tune_note.7", "tune_note.8", "tune_note.9", "tune_note.10", "tune_note.11"};

namespace detail {

inline int pitch_class(float note) {
  return ((int(std::lround(std::clamp(note, -1200.0f, 1200.0f))) % 12) + 12) % 12;
}

template <class H>
void note_row(Fx<H>& fx, const ui::Ui& ui, const Layout& l, const ControlLayout& c, const model::Plugin& model,
              const Inputs& in) {
  namespace meter = dsp::tune::meter;
  static constexpr std::string_view kStates[3] = {"off", "on", "bypass"};
  ui::Painter& p = ui.painter();
  const dsp::tap::FxTap* t = in.tap;
  const float sung = meter_word(t, meter::kSung), target = meter_word(t, meter::kTarget);
  const bool voiced = t != nullptr && meter_word(t, meter::kSounding) > 0.5f && sung > 0;
  const int sung_pc = voiced ? pitch_class(sung) : -1;
  const int target_pc = voiced && target > 1 ? pitch_class(target) : -1;
  const uint32_t held = uint32_t(std::clamp(meter_word(t, meter::kHeldClasses), 0.0f, 4095.0f));
  std::optional<int> clicked;
  for (int i = 0; i < 12; ++i) {
    const ui::Rect r = c.notes[size_t(i)];
    const uint8_t state = std::min<uint8_t>(in.mask[size_t(i)], 2);
    const bool tonic = i == in.key.key;
    ui.expose(kNoteIds[size_t(i)], r);
    const ui::Response resp = ui::sense(ui, r, ui.make_id("tune_note", std::string_view(model.instance_id), i), ui::Focus::Take);
    if (resp.clicked && !clicked) clicked = i;
    p.rect_filled(r, 3, note_fill(i, state, tonic, in.accent, resp.hovered));
    if (state == 2) {
      const float h = r.height();
      p.push_clip(r.inset(1));
      for (float x = r.min.x - h; x < r.max.x; x += 7)
        p.line({x, r.max.y}, {x + h, r.min.y}, ui::at_opacity(palette::kTextFaint, 127), 1);
      p.pop_clip();
    }
    if (i == target_pc)
      p.rect(r, 3, palette::kWhite, 2);
    else
      p.rect(r, 3, state == 1 ? ui::mix(palette::kOutline, in.accent, 0.6f) : palette::kOutline, 1);
    const ui::Color text = note_text(state, in.accent);
    const float cx = r.centre().x;
    const std::string_view name = dsp::tune::kKeyLabels[size_t(i)];
    if (l.wide) {
      widgets::text(p, {cx, r.centre().y - 5}, ui::Anchor::center(), name, 12.5f, text);
      const std::string_view label = state == 2 ? "BYPASS" : state == 0 ? "OFF" : tonic ? "ROOT" : "ON";
      widgets::caps(p, {cx, r.max.y - 9}, ui::Anchor::center(), label, ui::at_opacity(text, 191));
    } else {
      widgets::text(p, r.centre(), ui::Anchor::center(), name, 10.5f, text);
      if (tonic && state == 1) p.circle_filled({cx, r.max.y - 4.5f}, 1.5f, text);
    }
    if (i == sung_pc) p.rect_filled({{r.min.x + 3, r.min.y + 2}, {r.max.x - 3, r.min.y + 4.5f}}, 1, kSung);
    if (held >> i & 1u) p.rect_filled({{r.min.x + 3, r.max.y - 4.5f}, {r.max.x - 3, r.max.y - 2}}, 1, kMidi);
    if (wx::keyboard_focus(resp.id)) wx::focus_ring(p, r);
    if (resp.hovered)
      ui::hover_text(ui, resp,
                     fmt::format("{}: {}. Click to switch between on (a target), off, and bypass (left as sung).", name,
                                 kStates[state]));
  }
  if (clicked) fx.fx_send(note_edit(in.key, in.mask, *clicked));

  param::toggle_param(fx.host, ui, c.hard, "hard_tune", l.wide ? "HARD TUNE" : "HARD", kHardTune);
  param::toggle_param(fx.host, ui, c.midi, "midi_target", l.wide ? "MIDI TARGET" : "MIDI", kMidi);
}

template <class H>
void control_row(Fx<H>& fx, const ui::Ui& ui, const Layout& l, const ControlLayout& c, const model::Plugin& model,
                 const Inputs& in, const model::Project& project) {
  static const std::vector<std::string> kModes = {"Live", "Mix"};
  static const auto kScaleNames = [] {
    std::array<std::string_view, dsp::tune::kScaleCount> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = dsp::tune::scales()[i].label;
    return names;
  }();
  static const auto kVoiceNames = [] {
    std::array<std::string_view, std::size(dsp::tune::kVoices)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = dsp::tune::kVoices[i].label;
    return names;
  }();
  const std::string_view inst = model.instance_id;
  param::choice_param(fx.host, ui, c.mode, "mode", kModes, kInTune);
  ui.expose("mode.0", {c.mode.min, {c.mode.centre().x, c.mode.max.y}});
  ui.expose("mode.1", {{c.mode.centre().x, c.mode.min.y}, c.mode.max});

  ui.expose("tune_key", c.key);
  if (auto pick = kit::dropdown(ui, c.key, std::tuple("tune_key", inst), dsp::tune::kKeyLabels, size_t(in.key.key)))
    fx.fx_send(key_edit(in.key, int(*pick)));
  ui.expose("tune_scale", c.scale);
  if (auto pick = kit::dropdown(ui, c.scale, std::tuple("tune_scale", inst), kScaleNames, size_t(in.key.scale)))
    fx.fx_send(scale_edit(in.key, in.mask, int(*pick)));

  const bool following = fx.pv("follow_project") > 0.5;
  ui.expose("tune_follow", c.follow);
  const ui::Response follow = kit::toggle(ui, c.follow, std::tuple("tune_follow", inst),
                                          l.wide ? "Follow project" : "Project key", following, in.accent);
  if (follow.clicked) fx.fx_send(nlohmann::json::object({{"follow_project", following ? 0 : 1}}));
  if (follow.hovered) {
    const dsp::tune::KeyScale ps = project_key_scale(model, project);
    ui::hover_text(ui, follow,
                   fmt::format("Use the project's key and scale ({} {})", dsp::tune::kKeyLabels[size_t(ps.key)],
                               dsp::tune::scales()[size_t(ps.scale)].label));
  }

  const double v = fx.pv("voice");
  const size_t voice = std::isfinite(v) ? size_t(std::clamp(std::lround(v), 0L, 3L)) : 0;
  ui.expose("tune_voice", c.voice);
  if (auto pick = kit::dropdown(ui, c.voice, std::tuple("tune_voice", inst), kVoiceNames, voice))
    fx.fx_send(nlohmann::json::object({{"voice", int(*pick)}}));
}

template <class H>
void lower_section(Fx<H>& fx, const ui::Ui& ui, const Layout& l, const ControlLayout& c, const Inputs& in) {
  ui::Painter& p = ui.painter();
  p.rect_filled(l.lower, 4, palette::kRaised);
  p.rect(l.lower, 4, palette::kOutline, 1);
  const bool hard = fx.pv("hard_tune") > 0.5;
  const auto shown = [](std::string_view fixed) {
    return param::Formatter([fixed](double) { return std::string(fixed); });
  };
  const auto pct = [](double v) { return kit::Fmt::show(kit::Fmt::Pct, v); };
  struct Knob {
    std::string_view name, caption;
    param::Formatter text;
    bool greyed;  // shows a fixed text in the faint colour while HARD TUNE is on
  };
  const Knob knobs[5] = {
      {"speed_ms", "RETUNE SPEED", hard ? shown("0 ms") : param::Formatter(speed_text), hard},
      {"humanize", "HUMANIZE", hard ? shown("0 %") : param::Formatter(pct), hard},
      {"vibrato", "VIBRATO", hard ? shown("0 %") : param::Formatter(vibrato_text), hard},
      {"formant", "FORMANT", [](double v) { return kit::Fmt::show(kit::Fmt::Semis, v); }, false},
      {"amount", "AMOUNT", hard ? shown("100 %") : param::Formatter(pct), hard},
  };
  for (size_t k = 0; k < 5; ++k)
    param::knob_fmt(fx.host, ui, knobs[k].name, knobs[k].caption, knobs[k].greyed ? palette::kTextFaint : in.accent,
                    knobs[k].text, c.knobs[k].x, c.knobs[k].y, l.K);
  if (!l.wide) return;
  struct Field {
    std::string_view name, caption;
    kit::Fmt kind;
  };
  static constexpr Field kFields[11] = {
      {"tolerance", "TOLERANCE", kit::Fmt::Cents}, {"transpose", "TRANSPOSE", kit::Fmt::Semis},
      {"fine", "FINE", kit::Fmt::Cents},           {"reference_hz", "REFERENCE", kit::Fmt::Hz},
      {"vib_depth", "ADD VIBRATO", kit::Fmt::Cents}, {"vib_rate_hz", "VIB RATE", kit::Fmt::Hz},
      {"vib_delay_ms", "VIB ONSET", kit::Fmt::Ms}, {"range_low", "LOWEST", kit::Fmt::Note},
      {"range_high", "HIGHEST", kit::Fmt::Note},   {"mix", "MIX", kit::Fmt::Pct},
      {"output_db", "OUTPUT", kit::Fmt::Db},
  };
  for (size_t j = 0; j < 11; ++j) {
    ui::Rect r = c.fields[j];
    param::field_param(fx.host, ui, r, kFields[j].name, kFields[j].caption, kFields[j].kind);
  }
  param::toggle_param(fx.host, ui, c.formant, "formant_follow", "Formant follows pitch", in.accent);
}

}  // namespace detail

template <class H>
void controls(Fx<H>& fx, const ui::Ui& ui, const Layout& l, const model::Plugin& model, const Inputs& in,
              const model::Project& project) {
  const ControlLayout c = control_layout(l);
  detail::note_row(fx, ui, l, c, model, in);
  detail::control_row(fx, ui, l, c, model, in, project);
  detail::lower_section(fx, ui, l, c, in);
}

}  // namespace fx::tune
