#pragma once
// Band editing on the EQ graph and the four band operations the graph, the band menu and the
// control strip share: `eq_set` (band fields as parameter values), `eq_set_type`, `eq_remove_band`
// and `eq_add_band` (a request to the engine, which turns on the first free band).
//
// `edit` runs once a frame between the graph widget's sensing and the graph's painting: the
// answer of an add, drags of a band or dynamic handle (Shift fine, Ctrl for Q, Alt to listen),
// double-click to add or reset, click and right-click selection, scroll-wheel Q and the cursor.
// Every edit reaches the host as one gesture: a drag's values, its last ones included, go out
// under one gesture name and every parameter it sent is ended in the frame the drag ends; the
// Q of a scroll-wheel run is ended once the wheel has rested for half a second.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/commands/outcome.h"
#include "engine/dsp/eq/band.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/hit.h"
#include "panels/fx/eq/state.h"
#include "panels/fx/fx.h"
#include "panels/ui/cursor.h"
#include "panels/ui/response.h"
#include "panels/widgets/gesture.h"

namespace fx::eq {

inline constexpr std::string_view kAddReply = "eq_band_add";
inline constexpr double kSendEvery = 0.033;   // seconds between the sends of a drag
inline constexpr double kScrollRest = 0.5;    // seconds after which a scroll-wheel run ends
inline constexpr double kDeleteWithin = 0.25;  // seconds after the last hover Delete still acts

// The class of a band type: a change of class gives the band the new type's default Q.
int type_class(dsp::eq::BandType t);
bool is_cut(dsp::eq::BandType t);

// v truncated toward zero to a multiple of `step`.
double truncate_to(double v, double step);
// A dragged frequency: clamped to 10 .. 30000 Hz and truncated to 0.1 Hz below 100, 1 Hz below
// 1000, 10 Hz below 10000 and 100 Hz above.
double drag_freq(double hz);
// The frequency of an add: clamped likewise and rounded (halves away from zero) to 100 Hz from
// 10000, 10 Hz from 1000, 1 Hz from 100 and 0.1 Hz below.
double add_freq(double hz);
// The type a double-click adds at a frequency: low cut below 30 Hz, low shelf below 90, bell up
// to 9000, high shelf up to 16000, high cut above.
dsp::eq::BandType type_at(double hz);
// The answer of an add: the selected band index for a band number 1 .. 24, none for anything
// else.
std::optional<uint32_t> added_band(const nlohmann::json& answer);

// Puts band `band`'s field `field` (0 .. 9) with `value` into `object`, replacing an entry of the
// same name; a value that is not a finite number goes in as null (which `param::send_json`
// drops). Nothing for a band outside 0 .. 23 or a field outside 0 .. 9.
void eq_put_field(uint32_t band, nlohmann::json& object, int field, double value);

using FieldValue = std::pair<int, double>;

// Sends band fields as parameter values: under `gesture` when one is named, else each value as a
// one-shot edit. Nothing for a band index of 24 or more.
template <class H>
void eq_set(Fx<H>& fx, uint32_t band, std::initializer_list<FieldValue> changes,
            std::optional<std::string> gesture = std::nullopt) {
  if (band >= uint32_t(dsp::eq::kBands)) return;
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [f, v] : changes) eq_put_field(band, object, f, v);
  fx.fx_send(object, std::move(gesture));
}

// A new type for a band as one one-shot edit: the type; the new type's default Q when its class
// differs; slope 24 when a cut replaces a type that is not a cut. Nothing when the type stays.
template <class H>
void eq_set_type(Fx<H>& fx, uint32_t band, const dsp::eq::BandCfg& cfg, dsp::eq::BandType type) {
  if (type == cfg.type || band >= uint32_t(dsp::eq::kBands)) return;
  namespace f = dsp::eq::field;
  nlohmann::json object = nlohmann::json::object();
  eq_put_field(band, object, f::type, double(type.index()));
  if (type_class(type) != type_class(cfg.type)) eq_put_field(band, object, f::q, type.default_q());
  if (is_cut(type) && !is_cut(cfg.type)) eq_put_field(band, object, f::slope, 24.0);
  fx.fx_send(object);
}

// Removes a band: one-shot on, bypass and dynamic range 0 (and `solo_band` 0 when the band is
// the one listened to); its other values stay. The band is no longer selected.
template <class H>
void eq_remove_band(Fx<H>& fx, EqPanel& st, uint32_t band) {
  if (band >= uint32_t(dsp::eq::kBands)) return;
  namespace f = dsp::eq::field;
  nlohmann::json object = nlohmann::json::object();
  eq_put_field(band, object, f::on, 0.0);
  eq_put_field(band, object, f::bypass, 0.0);
  eq_put_field(band, object, f::dyn_range, 0.0);
  if (std::lround(fx.pv("solo_band")) == long(band) + 1) object["solo_band"] = 0.0;
  fx.fx_send(object);
  if (st.selected == band) st.selected.reset();
}

// The arguments of an add request (see `eq_add_band`).
nlohmann::json add_args(std::string_view target, const model::Plugin& model, dsp::eq::BandType type, double freq,
                        double gain);

// Asks the engine for a new band of `type` at `freq` (and `gain` for the gain types); the answer
// arrives under the reply key "eq_band_add" and is taken at the start of a later frame.
template <class H>
void eq_add_band(Fx<H>& fx, std::string_view target, const model::Plugin& model, dsp::eq::BandType type,
                 double freq, double gain) {
  fx.host.request(kAddReply, "eq_band_add", add_args(target, model, type, freq, gain));
}

// The drag's parameters that carry an open gesture, as bits of `Drag::sent`.
namespace sent {
enum : uint8_t { freq = 1, gain = 2, q = 4, dyn_range = 8, solo = 16 };
}

// Sends what the drag holds pending under its gesture name and remembers what it sent.
template <class H>
void send_pending(Fx<H>& fx, Drag& d) {
  if (d.pending.empty()) return;
  namespace f = dsp::eq::field;
  const int k = int(d.band);
  if (d.pending.contains(dsp::eq::band_name(k, f::freq))) d.sent |= sent::freq;
  if (d.pending.contains(dsp::eq::band_name(k, f::gain))) d.sent |= sent::gain;
  if (d.pending.contains(dsp::eq::band_name(k, f::q))) d.sent |= sent::q;
  if (d.pending.contains(dsp::eq::band_name(k, f::dyn_range))) d.sent |= sent::dyn_range;
  if (d.pending.contains("solo_band")) d.sent |= sent::solo;
  fx.fx_send(d.pending, widgets::gesture_name(d.gesture));
  d.pending = nlohmann::json::object();
}

// Ends the gesture of every parameter the drag sent.
template <class H>
void end_sent(Fx<H>& fx, const Drag& d) {
  namespace f = dsp::eq::field;
  const int k = int(d.band);
  if (d.sent & sent::freq) fx.host.end(dsp::eq::band_name(k, f::freq));
  if (d.sent & sent::gain) fx.host.end(dsp::eq::band_name(k, f::gain));
  if (d.sent & sent::q) fx.host.end(dsp::eq::band_name(k, f::q));
  if (d.sent & sent::dyn_range) fx.host.end(dsp::eq::band_name(k, f::dyn_range));
  if (d.sent & sent::solo) fx.host.end("solo_band");
}

// Ends the drag: listening off, the last pending values sent, every gesture it opened ended.
// `keep_pending` false drops the values not yet sent (the band went away under the drag).
template <class H>
void finish_drag(Fx<H>& fx, EqPanel& st, bool keep_pending) {
  Drag& d = *st.drag;
  if (!keep_pending) d.pending = nlohmann::json::object();
  if (d.listening) d.pending["solo_band"] = 0.0;
  send_pending(fx, d);
  end_sent(fx, d);
  st.drag.reset();
}

// Ends the Q gesture of a scroll-wheel run that has rested (or any run, with `now_too`).
template <class H>
void end_scroll(Fx<H>& fx, EqPanel& st, bool now_too) {
  if (!st.scroll_band || (!now_too && fx.now - st.last_scroll <= kScrollRest)) return;
  fx.host.end(dsp::eq::band_name(int(*st.scroll_band), dsp::eq::field::q));
  st.scroll_band.reset();
}

// Step 1: the answer of an add, at the start of the frame.
template <class H>
void take_add_answer(Fx<H>& fx, EqPanel& st) {
  std::optional<commands::Outcome> answer = fx.host.reply(kAddReply);
  if (!answer) return;
  if (answer->is_error()) {
    fx.host.status(answer->error, true);
    st.selected.reset();
    return;
  }
  st.selected = added_band(answer->value);
}

// What the graph's editing needs of the frame: the snapshot, the graph rectangle and its axes,
// the band under the pointer and the call's target and model.
struct EditFrame {
  const Snapshot& snap;
  ui::Rect graph;
  const kitx::FreqAxis& axis;
  const GainAxis& gain;
  std::optional<uint32_t> hover;
  std::string_view target;
  const model::Plugin& model;
};

// Steps 4 to 11 of a frame (the hover and `last_hover` of step 3 come first, in the panel).
template <class H>
void edit(Fx<H>& fx, EqPanel& st, const ui::Ui& u, const ui::Response& w, const EditFrame& e) {
  namespace f = dsp::eq::field;
  const ui::Input& in = u.input();
  const Snapshot& s = e.snap;
  const double now = fx.now;

  // A band the host turned off under a running drag ends the drag.
  if (st.drag && !s.bands[st.drag->band].on) finish_drag(fx, st, false);

  // 4. Drag start on the dynamic handle, else on a band handle.
  if (w.drag_started && in.primary_down && in.press_origin) {
    if (st.drag) finish_drag(fx, st, true);
    const ui::Vec2 at = *in.press_origin;
    DragMode mode = DragMode::Dynamic;
    std::optional<uint32_t> band = eq_hit_dynamic(s, e.axis, e.gain, st.selected, at);
    if (!band) {
      mode = DragMode::Band;
      band = eq_hit_band(s, e.axis, e.gain, st.selected, at);
    }
    if (band) {
      const dsp::eq::BandCfg& b = s.bands[*band];
      st.selected = band;
      Drag d;
      d.band = *band;
      d.gesture = widgets::next_gesture();
      d.last_send = 0.0;
      d.origin = at;
      d.start_pos = {freq_x(e.axis, b.freq),
                     mode == DragMode::Dynamic ? dynamic_y(b, s.scale, e.gain) : handle_y(b, s.scale, e.gain)};
      d.start = b;
      d.mode = mode;
      st.drag = std::move(d);
    }
  }

  // 5. Drag update.
  if (st.drag && w.dragged && in.pointer) {
    Drag& d = *st.drag;
    const int k = int(d.band);
    const double fine = in.shift ? 0.25 : 1.0;
    const double dy = fine * double(in.pointer->y - d.origin.y);
    const float ny = std::clamp(float(double(d.start_pos.y) + dy), e.graph.min.y, e.graph.max.y);
    const bool scaled = s.scale > 0.01;
    if (d.mode == DragMode::Band && in.ctrl) {
      const double q = std::clamp(d.start.q * std::exp(-0.012 * dy), 0.05, 40.0);
      eq_put_field(d.band, d.pending, f::q, truncate_to(q, 0.01));
    } else if (d.mode == DragMode::Band) {
      const float x = std::clamp(float(double(d.start_pos.x) + fine * double(in.pointer->x - d.origin.x)),
                                 e.graph.min.x, e.graph.max.x);
      eq_put_field(d.band, d.pending, f::freq, drag_freq(e.axis.f_of(x)));
      if (!d.start.type.gainless() && scaled) {
        const double g = std::clamp(e.gain.db(ny) / s.scale, -30.0, 30.0);
        eq_put_field(d.band, d.pending, f::gain, truncate_to(g, 0.1));
      }
      if (in.alt && !d.listening) {
        d.listening = true;
        d.pending["solo_band"] = double(k + 1);
      }
    } else if (scaled) {
      const double r = std::clamp(e.gain.db(ny) / s.scale - d.start.gain, -30.0, 30.0);
      eq_put_field(d.band, d.pending, f::dyn_range, truncate_to(r, 0.1));
    }
    if (!d.pending.empty() && now - d.last_send >= kSendEvery) {
      send_pending(fx, d);
      d.last_send = now;
    }
    u.request_repaint();
  }

  // 6. Drag end.
  if (st.drag && (w.drag_stopped || (!w.drag_started && !w.dragged))) finish_drag(fx, st, true);

  if (w.double_clicked && in.pointer) {
    // 7. Double-click: a gain band's gain back to 0, or a new band where there is none.
    if (const auto hit = eq_hit_band(s, e.axis, e.gain, st.selected, *in.pointer)) {
      const dsp::eq::BandCfg& b = s.bands[*hit];
      if (!b.type.gainless() && std::fabs(b.gain) > 1e-9) eq_set(fx, *hit, {{f::gain, 0.0}});
    } else {
      const double hz = e.axis.f_of(in.pointer->x);
      double g = s.scale > 0.01 ? e.gain.db(in.pointer->y) / s.scale : 0.0;
      if (std::fabs(g) < 0.04 * double(st.range_db)) g = 0.0;
      eq_add_band(fx, e.target, e.model, type_at(hz), hz, g);
    }
    st.in_double_click = true;
  } else if (w.clicked && !st.in_double_click) {
    // 8. Click: the band under the pointer becomes the selection.
    st.selected = in.pointer ? eq_hit_band(s, e.axis, e.gain, st.selected, *in.pointer) : std::nullopt;
  } else if (!in.primary_down) {
    // The toolkit reports a double-click at its second press and a click at its release; that
    // release belongs to the double-click (and must not undo the selection its add made).
    st.in_double_click = false;
  }

  // 9. Right-click: the band menu's record.
  if (w.secondary_clicked && in.pointer) {
    st.menu_band = eq_hit_band(s, e.axis, e.gain, st.selected, *in.pointer);
    st.menu_freq = e.axis.f_of(in.pointer->x);
    st.menu_gain = s.scale > 0.01 ? e.gain.db(in.pointer->y) / s.scale : 0.0;
    if (st.menu_band) st.selected = st.menu_band;
  }

  // 10. Scroll-wheel Q of the band under the pointer, else the selected one; one gesture while
  // the changes follow within half a second.
  end_scroll(fx, st, false);
  const double wheel = in.smooth_scroll.y;
  const std::optional<uint32_t> target = e.hover ? e.hover : st.selected;
  if (wheel != 0.0 && std::isfinite(wheel) && w.hovered && target && *target < uint32_t(dsp::eq::kBands)) {
    if (now - st.last_scroll > kScrollRest) {
      end_scroll(fx, st, true);
      st.scroll_gesture = widgets::next_gesture();
    }
    st.last_scroll = now;
    const double q = s.bands[*target].q;
    const double q2 = truncate_to(std::clamp(q * std::exp(0.006 * wheel), 0.05, 40.0), 0.01);
    if (std::fabs(q2 - q) > 1e-9) {
      if (st.scroll_band && *st.scroll_band != *target) end_scroll(fx, st, true);
      eq_set(fx, *target, {{f::q, q2}}, widgets::gesture_name(st.scroll_gesture));
      st.scroll_band = *target;
    }
  }

  // 11. Cursor.
  if (st.drag) {
    ui::set_cursor(ui::Cursor::Grabbing);
  } else if (e.hover && in.pointer) {
    const bool on_dynamic = eq_hit_dynamic(s, e.axis, e.gain, st.selected, *in.pointer).has_value();
    ui::set_cursor(on_dynamic ? ui::Cursor::ResizeV : ui::Cursor::OpenHand);
  }
}

// The Delete key (the editor calls it when Delete is pressed and no text field holds the
// keyboard): removes the selected band when the device is the EQ and the graph was hovered (or
// held a drag) within the last 0.25 s. Builds the drawer from the arguments and releases the
// project reference on every path; answers whether a band was removed.
template <class H>
bool eq_delete_selected(H& host, EqPanel& st, FxUi& ui, std::string_view target, const model::Plugin& model,
                        bool live, std::shared_ptr<const model::Project> project, double position) {
  (void)target;
  Fx<H> fx{host.now(), host, std::move(project), ui, position, live};
  const bool go = st.selected && *st.selected < uint32_t(dsp::eq::kBands) && model.device_id == "eq" &&
                  fx.now - st.last_hover <= kDeleteWithin;
  if (go) eq_remove_band(fx, st, *st.selected);
  fx.project.reset();
  return go;
}

}  // namespace fx::eq
