#pragma once
// The editor of the device "chorus": the delay time of its two modulated voices over two LFO
// cycles on a millisecond axis (the left voice in the accent, the right a quarter cycle later in
// the stereo right colour), each shaded against the dashed base delay, with a dot per voice at
// the live LFO phase, and the RATE, DEPTH, DELAY, FEEDBACK and MIX knobs. It is drawn anew every
// frame (two short sine curves) and keeps nothing between frames.
#include <string>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"

namespace fx::dynamics {

// The millisecond axis around base delay D with depth d: the grid step (the first of 0.5, 1, 2
// and 5 that cuts the span 2.7 d into at most 9 steps, else 10) and the ends cut toward zero to
// the step, the lower never below 0. The upper end is always at least one step above the lower:
// with a depth too small to reach a step boundary both ends would meet.
struct ChorusAxis {
  double step = 0.5, lo = 0.0, hi = 0.5;
};
ChorusAxis chorus_axis(double delay_ms, double depth_ms);

// A voice's delay at phase t (cycles) with offset o: max(D + d sin 2π(t + o), 0.5) ms.
double voice_ms(double delay_ms, double depth_ms, double t, double offset);

// The head's subtitle: "{:.2} s per cycle   ±{:.0} cents" and "   feedback on" while the
// feedback is above 0.01.
std::string chorus_subtitle(double rate_hz, double depth_ms, double feedback);

// What the display draws from the parameters and the phase.
struct ChorusInput {
  double rate_hz = 0.8, depth_ms = 3.0, delay_ms = 12.0, feedback = 0.0;
  double phase = 0.0;  // the LFO phase in cycles
  ui::Color accent = palette::kChorusAccent;
};
// The display in G: its well, head line, grid and labels, base line, the voices with their
// shading and dots, the head and the bezel.
void chorus_display(ui::Painter& p, ui::Rect g, const ChorusInput& in);

template <class H>
void chorus_panel(H& host, bool live, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                  const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kChorusAccent);
  const FrameLayout f = frame(p, rect, 1);
  ChorusInput in;
  in.rate_hz = host.model("rate_hz");
  in.depth_ms = host.model("depth_ms");
  in.delay_ms = host.model("delay_ms");
  in.feedback = host.model("feedback");
  in.phase = live && tap ? double(meter_word(tap, 0)) : 0.0;
  in.accent = accent;
  chorus_display(p, f.graph, in);

  const ui::Rect& k = f.strip;
  const float pitch = std::min((k.max.x - k.min.x) / 5.0f, f.knob + 62.0f);
  const float x0 = (k.min.x + k.max.x) / 2.0f - 2.0f * pitch, y = k.min.y + f.knob / 2.0f + 10.0f;
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"rate_hz", "RATE"}, {"depth_ms", "DEPTH"}, {"delay_ms", "DELAY"}, {"feedback", "FEEDBACK"}, {"mix", "MIX"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, x0 + pitch * float(i), y,
                    f.knob);
}

// The chorus panel's state: none.
struct ChorusPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    chorus_panel(fx.host, fx.live, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
