#pragma once
// The editor of the device "reverb": the reverb's answer to a click (the reverb view, kept in the
// view cache with its decay estimates) under the algorithm selector, the output meter and the
// ducking while live, the time ruler, the heading with the decay in two bands and the pre-delay,
// the DECAY, PRE-DELAY and MIX knobs with the pre-delay's tempo-sync selector, and a row of nine
// tone and space knobs. It keeps nothing between frames.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/space/figures.h"
#include "engine/dsp/space/reverb.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space/echo_panel.h"
#include "panels/fx/space/kit.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/fx/space/reverb_view.h"
#include "panels/kit/choice.h"
#include "panels/kitx/meters.h"
#include "panels/theme/palette.h"

namespace fx::space {

// The time ruler under the reverb view: a label every grid step from 0 up to (not including)
// the span's end, "{:.1} s" while the step is under a second, else whole seconds.
void time_ruler(ui::Painter& p, ui::Rect view, float y, float span);
// The ruler's label of `t` seconds at a grid step of `step`.
std::string time_label(float t, float step);
// "pre-delay {:.0} ms".
std::string predelay_note(float pre_secs);

// A knob of the reverb's second row: its label and the short one used when the knobs stand
// under 78 points apart; `unused_in_classic` greys it for the classic algorithm.
struct VerbKnob {
  KnobDesc knob;
  std::string_view short_label;
  bool unused_in_classic = false;
};
inline constexpr VerbKnob kVerbRow2[] = {
    {{"size", "SIZE", Taper::Linear, pct}, "SIZE"},
    {{"damping", "DAMPING", Taper::Linear, pct}, "DAMP"},
    {{"low_cut", "LOW CUT", Taper::Log, hz}, "LO CUT"},
    {{"high_cut", "HIGH CUT", Taper::Log, hz}, "HI CUT"},
    {{"mod_depth", "MOVEMENT", Taper::Linear, pct}, "MOVE", true},
    {{"mod_rate", "SPEED", Taper::Log, speed_fmt}, "SPEED", true},
    {{"early", "EARLY", Taper::Linear, early_fmt}, "EARLY", true},
    {{"width", "WIDTH", Taper::Linear, verb_width_fmt}, "WIDTH"},
    {{"duck", "DUCK", Taper::Linear, pct}, "DUCK"},
};

template <class H>
void verb_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kVerbAccent);
  const std::string_view inst = model.instance_id;
  const SpaceAreas a = lay(p, rect);
  const ui::Rect& d = a.graph;
  kitx::well(p, d);
  const bool small = d.max.y - d.min.y < 170.0f;

  VerbInput in;
  for (size_t i = 0; i < kVerbParams.size(); ++i) in.values[i] = fx.pv(kVerbParams[i]);
  in.values[14] = panel_bpm(fx.project.get(), fx.position);
  const bool classic = dsp::space::algo_of(in.values[6]) == 0;

  // The algorithm selector over the width.
  const float t = small ? 5.0f : 26.0f;
  const ui::Rect sel{{d.min.x + 8.0f, d.min.y + t}, {d.max.x - 8.0f, d.min.y + t + 20.0f}};
  std::array<std::string_view, 6> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kAlgoNames[size_t(kAlgoOrder[i])];
  expose_segments(ui, sel, "verb_algo", names.size());
  if (std::optional<size_t> pick =
          kit::segmented(ui, sel, std::tuple("verb_algo", inst), names, algo_position(in.values[6]), accent))
    fx.fx_send({{"algo", double(kAlgoOrder[*pick])}});

  // The view, cached with its estimates, and its live overlay.
  const ui::Rect v{{d.min.x + 10.0f, sel.max.y + (small ? 6.0f : 10.0f)}, {d.max.x - 34.0f, d.max.y - 16.0f}};
  in.display = d;
  in.view = v;
  in.accent = accent;
  in.sample_rate = float(fx.project ? fx.project->sample_rate : model::Project{}.sample_rate);
  const bool live = fx.live && tap;
  std::array<float, 4> newest{};
  if (live)
    if (const dsp::tap::TapRing* ring = tap->ring(1)) ring->read_newest(newest);
  const float level = tail_level_db(newest);
  const Estimates e = verb_view(
      p, pixels_per_point(), inst, in,
      [&] {
        dsp::ParamMap m;
        for (size_t i = 0; i < kVerbParams.size(); ++i) m[std::string(kVerbParams[i])] = in.values[i];
        return m;
      },
      live ? std::optional<VerbLive>(VerbLive{meter_word(tap, dsp::space::reverb_meter::kPhase), level})
           : std::nullopt);
  const float ducking = live ? meter_word(tap, dsp::space::reverb_meter::kDucking) : 0.0f;
  if (live) level_bar(p, {{d.max.x - 26.0f, v.min.y}, {d.max.x - 20.0f, v.max.y}}, level, accent);

  time_ruler(p, v, d.max.y - 8.0f, verb_span(e));
  if (!small)
    for (int db : {-20, -40}) {
      const float y = v.min.y + (v.max.y - v.min.y) * float(db) / -60.0f;
      widgets::num(p, {v.min.x + 20.0f, y - 6.0f}, ui::Anchor::right_center(), fmt::format("{}", db), 8.5f,
                   palette::kTextFaint);
    }

  // The heading.
  const std::string lows = secs(e.lo), highs = secs(e.hi);
  if (small) {
    const std::string hi_text = "HIGHS " + highs;
    // In the view's top right corner: the selector takes the display's top edge.
    const ui::Rect drawn = widgets::text(p, {v.max.x - 4.0f, v.min.y + 6.0f}, ui::Anchor::right_center(), hi_text,
                                         9.0f, accent);
    widgets::text(p, {drawn.min.x - 10.0f, v.min.y + 6.0f}, ui::Anchor::right_center(), "LOWS " + lows, 9.0f,
                  palette::kRight);
  } else {
    const std::string lo_tag = "lows " + lows, hi_tag = "highs " + highs;
    const Tag tags[] = {{lo_tag, palette::kRight}, {hi_tag, accent}};
    const bool ducks = ducking > 0.3f;
    head(p, d, "DECAY", tags, ducks ? ducking_note(ducking) : predelay_note(e.pre),
         ducks ? palette::kReduction : palette::kTextDim);
  }

  // Row 1: DECAY, PRE-DELAY and MIX, then the pre-delay's tempo sync.
  const ui::Rect& r1 = a.row1;
  const float w1 = r1.max.x - r1.min.x;
  const float pitch = std::min((w1 - std::min((a.wide ? 0.34f : 0.4f) * w1, 300.0f) - 20.0f) / 3.0f, a.knob1 + 90.0f);
  const float y1 = r1.min.y + a.knob1 / 2.0f + 6.0f;
  auto at = [&](int i) { return r1.min.x + 10.0f + pitch * (float(i) + 0.5f); };
  if (classic)
    sknob(fx, ui, model, "size", "DECAY (SIZE)", accent, at(0), y1, a.knob1, Taper::Linear, pct, true);
  else
    sknob(fx, ui, model, "decay_s", "DECAY", accent, at(0), y1, a.knob1, Taper::Log, secs, true);
  if (in.values[8] > 0.0)
    note_knob(fx, ui, model, "predelay_sync", "PRE-DELAY", accent, at(1), y1, a.knob1,
              note_values(kPredelayNotes, kPredelayMaxBeats));
  else
    sknob(fx, ui, model, "predelay_ms", "PRE-DELAY", accent, at(1), y1, a.knob1, Taper::Squared, ms, true);
  sknob(fx, ui, model, "mix", "MIX", accent, at(2), y1, a.knob1, Taper::Linear, pct, true);
  const float x = r1.min.x + 10.0f + 3.0f * pitch;
  widgets::caps(p, {x + 11.0f, r1.min.y + 7.0f}, ui::Anchor::left_center(), "PRE-DELAY SYNC", palette::kTextFaint);
  sync_select(fx, ui, model, {{x + 10.0f, r1.min.y + 16.0f}, {r1.max.x - 10.0f, r1.max.y - 8.0f}}, kPredelayMaxBeats,
              "predelay_sync", kPredelayNotes, accent, Extra{"predelay_ms", std::clamp(double(e.pre) * 1000.0, 0.0, 500.0)});

  // Row 2: nine small knobs, short labels when close.
  const ui::Rect& r2 = a.row2;
  const float n = float(std::size(kVerbRow2));
  const float q = std::min((r2.max.x - r2.min.x) / n, a.knob2 + 70.0f);
  const float first = (r2.min.x + r2.max.x) / 2.0f - q * n / 2.0f + q / 2.0f;
  const float y2 = r2.min.y + a.knob2 / 2.0f + 6.0f;
  for (size_t i = 0; i < std::size(kVerbRow2); ++i) {
    const VerbKnob& k = kVerbRow2[i];
    sknob(fx, ui, model, k.knob.name, q < 78.0f ? k.short_label : k.knob.label,
          classic && k.unused_in_classic ? palette::kTextFaint : accent, first + q * float(i), y2, a.knob2, k.knob.taper,
          param::Formatter(k.knob.format), false);
  }
}

// The reverb panel's state: none.
struct VerbPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    verb_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::space
