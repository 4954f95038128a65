#pragma once
// The editor of the basic synth "synth": three boxes side by side (the oscillator's waveform, or
// a live scope of the output while voices sound, with the voice count and the waveform choice;
// the amplitude envelope with the loudest voice's level; the filter's low-pass response with a
// handle that drags cutoff sideways and resonance up and down) over a row of seven knobs. It
// keeps nothing between frames.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/synth/synth.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/choice.h"
#include "panels/kitx/freq_axis.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace fx::dynamics {

inline constexpr ui::Color kSynthAccent = palette::kBandLow;  // the synth's rose red
inline constexpr ui::Color kSynthFilter = palette::kRight;    // the filter view's cyan

// The three boxes across the view, each a third of it less the 8-point gaps.
struct SynthLayout {
  ui::Rect osc, env, filter;
  float cw = 0.0f;  // the column width
};
SynthLayout synth_layout(ui::Rect view);

// The waveform choice's labels: the long ones on columns wider than 230 points.
std::vector<std::string_view> wave_labels(float cw);
// `wave` as the shape drawn: rounded half away from zero, held to 0..3 (0 for not a number).
int wave_shape(double wave);

// The envelope view of attack, decay, sustain and release (ms, sustain 0..1) over `plot`: the
// shown sustain stretch max(A + D + R, 200) / 4 ms, the whole time axis and the 51 points of
// the shape (start, attack peak, 24 decay points, sustain end, 24 release points).
struct EnvView {
  float stretch = 0.0f, total = 0.0f;
  std::vector<ui::Vec2> points;
  float x(float t_ms, ui::Rect plot) const { return plot.min.x + t_ms / total * plot.width(); }
};
EnvView env_view(float attack_ms, float decay_ms, float sustain, float release_ms, ui::Rect plot);

// The filter box's frequency axis, its 0 dB line and the height of d dB above it.
kitx::FreqAxis filter_axis(ui::Rect box);
float filter_zero_y(ui::Rect box);
float filter_db_y(ui::Rect box, float db);
// The handle's centre for a cutoff (Hz) and a Q.
ui::Vec2 filter_handle(ui::Rect box, double cutoff, double q);
// The handle's mappings: the cutoff follows the pointer along the axis from the start value's
// x; Q = start × e^(-0.012 dy), upward movement raising it.
double handle_cutoff(ui::Rect box, double start, float dx);
double handle_q(double start, float dy);

// "{n} / 16 voices" with the count in its shortest form (a word that is not a number reads 0).
std::string voices_text(float sounding);

// The oscillator box's view (centre line, the static shape or the live scope of the newest
// 2048 samples of ring 0) and its caption with the voice count; answers whether the live view
// was drawn. Into a painter clipped by the caller.
bool osc_view(ui::Painter& p, ui::Rect box, int wave, const dsp::tap::FxTap* tap, bool live, ui::Color accent);
// The envelope box's shape, letters, segment lines and, while live, the level meter (`level`
// clamped to 0..1).
void env_box(ui::Painter& p, ui::Rect box, const EnvView& env, ui::Rect plot, bool live, float level,
             ui::Color accent);
// The filter box's grid, 0 dB line, response at `sample_rate` and caption.
void filter_box(ui::Painter& p, ui::Rect box, float cutoff, float q, float sample_rate);
// A synth box's fill, and its two outlines at the end.
void synth_box_open(ui::Painter& p, ui::Rect box);
void synth_box_close(ui::Painter& p, ui::Rect box);

// The plot of the envelope box.
inline ui::Rect env_plot(ui::Rect e) { return {{e.min.x + 12, e.min.y + 28}, {e.max.x - 12, e.max.y - 20}}; }

template <class H>
void synth_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kSynthAccent);
  const std::string_view inst = model.instance_id;
  const FrameLayout f = frame(p, rect, 1);
  const SynthLayout l = synth_layout(f.graph);

  // Oscillator.
  {
    const ui::Rect& o = l.osc;
    synth_box_open(p, o);
    p.push_clip(o.inset(1));
    osc_view(p, o, wave_shape(host.model("wave")), tap, fx.live, accent);
    const ui::Rect sel{{o.min.x + 8, o.max.y - 28}, {o.max.x - 8, o.max.y - 8}};
    ui.expose("wave", sel);
    if (auto pick = kit::segmented(ui, sel, std::tuple("seg", "plugin", "wave"), wave_labels(l.cw),
                                   param::choice_index(host.model("wave")), accent))
      param::send_one(host, "wave", double(*pick), std::nullopt);
    p.pop_clip();
    synth_box_close(p, o);
  }

  // Envelope.
  {
    const ui::Rect& e = l.env;
    const ui::Rect plot = env_plot(e);
    synth_box_open(p, e);
    p.push_clip(e.inset(1));
    const EnvView env = env_view(float(host.model("attack_ms")), float(host.model("decay_ms")),
                                 float(host.model("sustain")), float(host.model("release_ms")), plot);
    env_box(p, e, env, plot, fx.live, meter_word(tap, dsp::synth::meter::kPeak), accent);
    p.pop_clip();
    synth_box_close(p, e);
  }

  // Filter with its handle: one drag moves the cutoff with the horizontal travel and the
  // resonance with the vertical one, each in a gesture of its own.
  {
    const ui::Rect& fb = l.filter;
    const double cutoff = host.model("cutoff"), q = host.model("resonance");
    synth_box_open(p, fb);
    p.push_clip(fb.inset(1));
    filter_box(p, fb, float(cutoff), float(q),
               float(fx.project ? fx.project->sample_rate : model::Project{}.sample_rate));
    const ui::Vec2 at = filter_handle(fb, cutoff, q);
    const ui::Rect area = ui::Rect::centred(at, 18);
    ui.expose("filter_handle", area);  // its own test id: "cutoff" and "resonance" name their knobs
    const ui::Response cut = ui::sense(ui, area, ui.make_id("grab", inst, "cut"));
    ui::Response res = cut;
    res.id = ui.make_id("grab", inst, "res");
    res.secondary_clicked = false;  // one menu, the cutoff's; the resonance knob has its own
    const bool hot = cut.hovered || cut.dragged;
    if (hot) ui::set_cursor(cut.dragged ? ui::Cursor::Grabbing : ui::Cursor::OpenHand);
    param::drag_param(host, ui, cut, "cutoff",
                      [fb](double start, float dx, float, bool) { return handle_cutoff(fb, start, dx); });
    param::drag_param(host, ui, res, "resonance", [](double start, float, float dy, bool) { return handle_q(start, dy); });
    handle_dot(p, kSynthFilter, hot, at.x, at.y);
    p.pop_clip();
    synth_box_close(p, fb);
  }

  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"attack_ms", "ATTACK"}, {"decay_ms", "DECAY"},        {"sustain", "SUSTAIN"}, {"release_ms", "RELEASE"},
      {"cutoff", "CUTOFF"},    {"resonance", "RESONANCE"}, {"gain_db", "LEVEL"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row(f.strip, std::size(kKnobs), f.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, f.knob);
}

// The synth panel's state: it keeps none of its own.
struct SynthPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    synth_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
