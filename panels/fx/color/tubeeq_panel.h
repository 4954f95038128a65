#pragma once
// The editor of the device "tubeeq": one response graph with the output spectrum behind the summed
// curve and the low and high sections' own curves, four handles riding on the curve that set the
// four gains, and a two-row strip with the low section's frequency, boost and cut, the high
// section's frequencies, boost, width and cut, the tube amount and the output. The curves are the
// device's own sections at the instance's rate, cached until one of their inputs changes.
#include <string>
#include <string_view>

#include "engine/dsp/color/tubeeq_curve.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/color.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/fx/color/tubeeq_view.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace fx::color {

// The curve the panel reads this frame: the eight curve parameters, stepped and clamped as the
// device takes them.
template <class H>
dsp::color::tubeeq::Curve tube_curve(const Fx<H>& fx) {
  static constexpr std::string_view kNames[] = {"low_freq",      "low_boost_db", "low_atten_db",    "high_freq",
                                                "high_boost_db", "high_bw",      "high_atten_freq", "high_atten_db"};
  dsp::ParamMap map;
  for (std::string_view n : kNames) map.emplace(std::string(n), fx.pv(n));
  return dsp::color::tubeeq::Curve::from_params(map);
}

// A gain handle on the summed curve at `freq`: dragging it up by s × k × p points moves `name`
// by one unit (a quarter of that in the fine mode), one gesture per drag. Nothing is drawn or
// sensed while the scale has no room (p ≤ 0). Reachable as "cgrab.NAME".
template <class H>
void vgrab(Fx<H>& fx, const ui::Ui& ui, const TubeScale& sc, const kitx::FreqAxis& axis, const TubeModel& m,
           std::string_view instance, double freq, double gain, float s, float k, std::string_view name,
           std::string_view label, ui::Color color) {
  if (!(sc.p > 0)) return;
  const float x = axis.x_of(freq), y = sc.y(m.total(freq));
  const ui::Rect box = ui::Rect::centred({x, y}, 18);
  ui.expose("cgrab." + std::string(name), box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("cgrab", instance, name));
  const bool hot = resp.hovered || resp.dragged;
  if (hot) ui::set_cursor(ui::Cursor::ResizeV);
  const double per = double(s) * double(k) * double(sc.p);
  param::drag_param(fx.host, ui, resp, name,
                    [per](double start, float, float dy, bool fine) { return start - double(dy) / per * (fine ? 0.25 : 1.0); });
  tube_handle_draw(ui.painter(), sc.g, x, y, hot, s, gain, label, color);
}

template <class H>
void tubeeq_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const dsp::tap::FxTap* tap = fx.live ? meters.tap.get() : nullptr;
  const bool dimmed = model.bypass != 0;
  const std::string_view inst = model.instance_id;
  const double sr = fx.project ? fx.project->sample_rate : model::Project{}.sample_rate;
  const dsp::color::tubeeq::Curve curve = tube_curve(fx);
  const double boost = fx.pv("low_boost_db"), cut = fx.pv("low_atten_db"), hboost = fx.pv("high_boost_db"),
               hcut = fx.pv("high_atten_db"), drive = fx.pv("drive");

  const dynamics::FrameLayout fr = dynamics::frame(p, rect, 2);
  const ui::Rect& c = fr.graph;
  const ui::Rect g{{c.min.x, c.min.y + 21}, c.max};
  const TubeScale sc = tube_scale(g, std::max({0.0, boost, cut, hboost, hcut}));
  const TubeModel m(curve, sr);
  const kitx::FreqAxis axis{g, 16, 24000};

  kitx::well(p, c);
  p.push_clip(c.inset(1));
  tube_graph(p, c, sc, m, tube_hash(curve, sr, g), inst, meters, tap, fx.now, dimmed);
  const ui::Color lc = dimmed ? palette::kTextFaint : kTubeLow, hc = dimmed ? palette::kTextFaint : kTubeHigh;
  vgrab(fx, ui, sc, axis, m, inst, 0.75 * curve.low_freq, boost, 1, 1, "low_boost_db", "BOOST", lc);
  vgrab(fx, ui, sc, axis, m, inst, 3.3 * curve.low_freq, cut, -1, 0.6f, "low_atten_db", "CUT", lc);
  vgrab(fx, ui, sc, axis, m, inst, curve.high_freq, hboost, 1, 1, "high_boost_db", "BOOST", hc);
  vgrab(fx, ui, sc, axis, m, inst, std::min(0.8 * curve.high_cut_freq, 15000.0), hcut, -1, 1, "high_atten_db", "CUT",
        hc);
  tube_head(p, c, boost, cut, drive, dimmed);
  p.pop_clip();
  kitx::well_frame(p, c);

  // The strip: the low section, the separator, the high section with the tube and the output.
  const TubeStrip t = tube_strip(fr.strip, fr.knob, fr.pitch);
  p.rect_filled(t.bar, 1, ui::at_opacity(lc, 204));
  choice_cap(fx, ui, t.low_freq, "low_freq", "LOW FREQUENCY", {"20 Hz", "30", "60", "100"}, lc);
  param::knob_fmt(host, ui, "low_boost_db", "BOOST", lc, param::Formatter{}, t.low_boost.x, t.low_boost.y, t.low_knob);
  param::knob_fmt(host, ui, "low_atten_db", "CUT", lc, param::Formatter{}, t.low_cut.x, t.low_cut.y, t.low_knob);
  p.line({t.separator_x, fr.strip.min.y + 8}, {t.separator_x, fr.strip.max.y - 8}, palette::kSeparator, 1.0f);
  choice_cap(fx, ui, t.high_freq, "high_freq", "HIGH BOOST", {"3k", "4k", "5k", "8k", "10k", "12k", "16k"}, hc);
  param::knob_fmt(host, ui, "high_boost_db", "BOOST", hc, param::Formatter{}, t.high_boost.x, t.high_boost.y,
                  t.high_knob);
  param::knob_fmt(host, ui, "high_bw", "WIDTH", hc, param::Formatter{}, t.width.x, t.width.y, t.high_knob);
  choice_cap(fx, ui, t.high_atten_freq, "high_atten_freq", "HIGH CUT", {"5k", "10k", "20k"}, hc);
  param::knob_fmt(host, ui, "high_atten_db", "CUT", hc, param::Formatter{}, t.high_cut.x, t.high_cut.y, t.high_knob);
  param::knob_fmt(host, ui, "drive", "TUBE", dimmed ? palette::kTextFaint : kTubeDrive,
                  param::Formatter{[](double v) { return pct(v); }}, t.tube.x, t.tube.y, t.high_knob);
  param::knob_fmt(host, ui, "output_db", "OUTPUT", palette::kTextDim, param::Formatter{}, t.output.x, t.output.y,
                  t.high_knob);
}

// The tube EQ panel's state: none beyond the cache and the metering state's first analyser.
struct TubeEqPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    tubeeq_panel(fx, ui, rect, call.model, call.meters);
  }
};

}  // namespace fx::color
