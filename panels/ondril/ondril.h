#pragma once
// The entry of the wavetable synth's panel: the editor calls `ondril_panel` once per frame while
// the shown device is the synth. Each call collects the answers of earlier requests, parses the
// device state again when its print changed, reads the synth's tap (voices, load, output peaks,
// the live modulation sources) into `Live`, draws the ground and the header (mark, wordmark,
// preset steps, the preset name box that opens the browser, the favourite star, level meters,
// CPU and voice readouts, the voice mode and the page tabs, the preset's category and
// description), picks the page that fills the body, draws the overlay of a dragged modulation
// source on the top layer and measures its own duration.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/synth/ondril.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/browser_view.h"
#include "panels/ondril/compact/compact.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/favourites.h"
#include "panels/ondril/fxview/fxrack.h"
#include "panels/ondril/modview/mod.h"
#include "panels/ondril/recents.h"
#include "panels/ondril/synth/synth.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"

namespace ondril {

inline constexpr std::string_view kDragLayer = "ondril_drag_src";

// The header's frame: compact below 430 points high or 780 wide.
struct HeaderGeom {
  bool compact = false;
  bool wide = false;  // content wider than 1180 points
  float m = 0, hh = 0;  // margin and header height
  float ht = 0, hb = 0, cy = 0;  // header top, bottom and centre line
  float L = 0, R = 0, W = 0;     // content left, right and width
};
HeaderGeom header_geom(ui::Rect r);
// The separator's y (on a pixel's centre) and the body below it.
float separator_y(const HeaderGeom& g);
ui::Rect body_rect(const HeaderGeom& g, ui::Rect r);

// The level meter's bar width for a peak: 46 points across -48..0 dBFS.
inline constexpr float kMeterWidth = 46.0f;
float meter_fill(float peak);
ui::Color meter_colour(float peak);
// The two meters at the header's right end.
void level_meters(ui::Painter& p, const HeaderGeom& g, std::span<const float, 2> peaks);

// The number of voice dots for the "voices" value: its whole part, 1..16.
int voice_dots(double voices);

// The tap's part of one frame: voices, load and the source values into `live`, the new peaks
// into `peaks` (a peak falls by 0.9 a frame unless the tap raised it; without a tap by 0.85,
// and the macro sources then come from the parameters).
void read_tap(dsp::tap::FxTap* tap, std::span<float, 2> peaks, std::span<const float, 4> macros, Live& live);

// The overlay of a dragged source on the top layer: the line from its start, the disc at the
// pointer and its label.
void drag_overlay(ui::Painter& top, const SrcDrag& drag, ui::Vec2 pointer);

// Ends the drags a frame saw released: a source drag (started somewhere other than (0, 0)) and
// a rack card drag end when a pointer button went up or none is down.
void end_drags(OndrilUi& st, const ui::Input& in);

// Leaves the browser for the page it was opened from and stops a playing preview.
template <host::PanelHost H>
void ondril_close_browser(H& host, OndrilUi& st) {
  st.view = st.back_view == kViewPresets ? kViewSynth : st.back_view;
  st.browser.browser_ready = false;
  if (st.browser.previewing) {
    host.command("sound_preview_stop", nlohmann::json::object());
    st.browser.previewing = false;
  }
}

// Opens the browser, or closes it when it is open.
template <host::PanelHost H>
void toggle_browser(H& host, OndrilUi& st) {
  if (st.view == kViewPresets) {
    ondril_close_browser(host, st);
    return;
  }
  st.back_view = st.view;
  st.view = kViewPresets;
  st.picker.reset();
}

// Takes the answers of the favourites and audition requests.
template <host::PanelHost H>
void poll(H& host, OndrilUi& st) {
  if (std::optional<host::Outcome> favs = host.reply(kFavsReply); favs && favs->is_value()) {
    st.browser.favs = browser::fav_names(favs->value);
    st.browser.filter_key.reset();
  }
  if (std::optional<host::Outcome> a = host.reply(kAuditionReply)) {
    st.browser.audition_pending = false;
    if (a->is_error()) {
      host.status(a->error, true);
      // Nothing plays after a refused audition, so no stop is owed when the browser closes.
      st.browser.previewing = false;
    }
  }
}

namespace detail {

inline constexpr std::string_view kStepIds[2] = {"ondril_step.0", "ondril_step.1"};
inline constexpr std::string_view kModeIds[3] = {"mode.0", "mode.1", "mode.2"};
inline constexpr std::string_view kViewIds[4] = {"ondril_views.0", "ondril_views.1", "ondril_views.2", "ondril_views.3"};
inline constexpr std::string_view kCompactIds[3] = {"ondril_views_c.0", "ondril_views_c.1", "ondril_views_c.2"};
inline constexpr std::string_view kModes[3] = {"Poly", "Mono", "Legato"};
inline constexpr std::string_view kPages[4] = {"SYNTH", "MOD", "FX", "PRESETS"};

// Reports the items of a row of n equal items across `r` under their names.
template <size_t N>
void expose_items(const ui::Ui& u, ui::Rect r, const std::string_view (&names)[N], size_t n) {
  const float w = r.width() / float(std::max<size_t>(n, 1));
  for (size_t i = 0; i < n && i < N; ++i)
    u.expose(names[i], {{r.min.x + float(i) * w, r.min.y}, {r.min.x + float(i + 1) * w, r.max.y}});
}

// The name box's width (step 9 of the frame).
float name_box_width(const HeaderGeom& g, float x, float n_reserve, float wm);

// The preset name box: its look (open, hovered) and text, answers nothing.
void name_box(ui::Painter& p, ui::Rect box, std::string_view name, bool open, bool hovered, bool compact);

// The header's left part; answers the info area's left edge A.
template <host::PanelHost H>
float header_left(H& host, const ui::Ui& u, const HeaderGeom& g, std::string_view track, OndrilUi& st,
                  const Live& live, float& wm) {
  ui::Painter& p = u.painter();
  const float s = g.compact ? 11.0f : 15.0f, cy = g.cy;
  style::mark(u, p, {{g.L, cy - s}, {g.L + 2 * s, cy + s}}, live.time * 0.35f);
  float x = g.L + 2 * s + 8;
  float n_reserve = 230.0f;
  wm = 132.0f;
  if (!g.compact && g.wide) {
    const ui::Rect word = style::spaced(p, ui::Anchor::left_center(), "ONDRIL", style::TEXT, {x, cy}, 11.0f, 3.2f);
    x = word.max.x + 16;
    n_reserve = 320.0f;
    wm = 168.0f;
  }

  // The preset steps.
  for (int k = 0; k < 2; ++k) {
    const float x0 = x + 27.0f * float(k);
    const ui::Rect b{{x0, cy - 12}, {x0 + 24, cy + 12}};
    u.expose(kStepIds[k], b);
    const ui::Response resp = style::btn(u, b, std::tuple("ondril_step", int64_t(k)), k == 0 ? "\u2039" : "\u203A", false);
    ui::hover_text(u, resp, k == 0 ? "Previous preset" : "Next preset");
    if (resp.clicked)
      if (const std::optional<std::string_view> name = step_preset(st.derived.preset, k == 0 ? -1 : 1))
        host.command("synth_patch", nlohmann::json{{"track", std::string(track)}, {"preset", std::string(*name)}});
  }

  // The preset name box, which opens and closes the browser.
  const float wb = name_box_width(g, x, n_reserve, wm);
  const ui::Rect box{{x + 56, cy - 13}, {x + 56 + wb, cy + 13}};
  u.expose("ondril_preset", box);
  const ui::Response nb = ui::sense(u, box, u.make_id("ondril_preset"));
  name_box(p, box, st.derived.preset, st.view == kViewPresets, nb.hovered, g.compact);
  ui::hover_text(u, nb, "Browse presets: search, favourites, audition with the arrow keys");
  if (nb.clicked) toggle_browser(host, st);

  // The favourite star.
  const ui::Rect star_box{{box.max.x + 17 - 11, cy - 11}, {box.max.x + 17 + 11, cy + 11}};
  u.expose("ondril_fav", star_box);
  const ui::Response sr = ui::sense(u, star_box, u.make_id("ondril_fav"));
  const bool fav = st.browser.is_fav(st.derived.preset);
  style::star(p, fav, fav ? style::MACRO : sr.hovered ? style::TEXT_DIM : style::TEXT_FAINT, box.max.x + 17, cy, 7);
  if (sr.hovered) ondril_fav_load(host, st);
  ui::hover_text(u, sr, fav ? "Remove from favourites" : "Add to favourites");
  if (sr.clicked) ondril_set_fav(host, st, st.derived.preset, !fav);
  return star_box.max.x + 12;
}

// The CPU and voice readouts, right-aligned at e; answers the new right edge.
float readouts(ui::Painter& p, const HeaderGeom& g, float e, const Live& live, double voices);

// The preset's category and description (or "YOUR PRESET") between a and e.
void info_area(ui::Painter& p, const HeaderGeom& g, float a, float e, std::string_view preset);

// The header's right part, from the right end leftwards.
template <host::PanelHost H>
void header_right(H& host, const ui::Ui& u, const HeaderGeom& g, OndrilUi& st, const Live& live,
                  std::span<const float, 2> peaks, float a, float wm) {
  ui::Painter& p = u.painter();
  const float cy = g.cy;
  level_meters(p, g, peaks);
  float e = g.R - 58;
  if (g.compact) {
    if (g.W > 560 && st.view != kViewPresets) {
      const ui::Rect r{{e - 156, cy - 12}, {e, cy + 12}};
      expose_items(u, r, kCompactIds, 3);
      const size_t sel = st.view == kViewMod || st.view == kViewFx ? st.view : 0;
      if (const std::optional<size_t> t = style::tabs(u, r, "ondril_views_c", std::span(kPages, 3), sel, {})) {
        st.view = uint8_t(*t);
        st.picker.reset();
      }
      e -= 166;
    }
  } else {
    if (g.wide) e = readouts(p, g, e, live, host.model("voices"));
    // The voice mode.
    static const uint32_t mode_row = *dsp::ondril::index("mode");
    const ui::Rect mr{{e - wm, cy - 12}, {e, cy + 12}};
    u.expose("mode", mr);
    expose_items(u, mr, kModeIds, 3);
    const double mode = tv(host, mode_row);
    const size_t sel = std::isfinite(mode) ? size_t(std::max(std::round(mode), 0.0)) : 0;
    if (const std::optional<size_t> m = style::seg(u, mr, "ondril_mode", kModes, sel, style::ACCENT))
      tset(host, mode_row, double(*m));
    // The page tabs.
    const float f = mr.min.x - 20;
    const float w = g.wide ? std::clamp(f - a - 140, 230.0f, 320.0f) : std::clamp(f - a - 8, 150.0f, 230.0f);
    const ui::Rect tr{{f - w, cy - 12}, {f, cy + 12}};
    expose_items(u, tr, kViewIds, 4);
    // The tabs answer clicks on the other tabs only; PRESETS, selected while the browser is
    // open, closes it through a hit area of its own, taken before the tabs so it wins the click.
    if (st.view == kViewPresets) {
      const ui::Rect presets{{tr.min.x + 0.75f * w, tr.min.y}, tr.max};
      if (ui::sense(u, presets, u.make_id("ondril_views_close")).clicked) ondril_close_browser(host, st);
    }
    if (const std::optional<size_t> t = style::tabs(u, tr, "ondril_views", kPages, st.view, {})) {
      if (*t == kViewPresets) {
        toggle_browser(host, st);
      } else {
        if (st.view == kViewPresets) ondril_close_browser(host, st);
        st.view = uint8_t(*t);
        st.picker.reset();
      }
    }
    e = tr.min.x - 18;
  }
  info_area(p, g, a, e, st.derived.preset);
}

// The page in the body.
template <host::PanelHost H>
void page(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect body, std::string_view track,
          const model::Plugin& model, bool compact) {
  if (st.view == kViewPresets) return ondril_browser(host, u, st, body, track, model, compact);
  if (st.picker) return browser::ondril_picker(host, u, st, body, track, model, *st.picker);
  if (st.view == kViewMod) return modview::ondril_mod(host, u, st, live, body, track, model);
  if (st.view == kViewFx) return fxview::ondril_fxrack(host, u, st, live, body, track, model);
  if (compact) return compact::ondril_compact(host, u, st, live, body, track, model);
  ondril_synth(host, u, st, live, body, track, model);
}

}  // namespace detail

// One frame of the panel into `rect`: `track` names the instance in the panel's commands,
// `model` is the host's snapshot of the device for this frame, `peaks` the two level values the
// editor keeps with the panel between frames.
template <host::PanelHost H>
void ondril_panel(H& host, const ui::Ui& u, ui::Rect rect, std::string_view track, const model::Plugin& model,
                  std::span<float, 2> peaks, OndrilUi& st) {
  const auto start = std::chrono::steady_clock::now();
  poll(host, st);
  rederive(st.derived, model);
  ondril_recent_track(host, st);

  const std::array<float, 4> macros = {float(host.model("macro1")), float(host.model("macro2")),
                                       float(host.model("macro3")), float(host.model("macro4"))};
  Live live;
  const std::shared_ptr<dsp::tap::FxTap> tap = host.tap();
  read_tap(tap.get(), peaks, macros, live);
  live.mods = dsp::ondril::mod_rows(model.params);
  live.time = float(std::floor(host.now() * 20.0) / 20.0);
  live.live = true;

  ui::Painter& p = u.painter();
  style::ground(p, rect);
  const HeaderGeom g = header_geom(rect);
  float wm = 0;
  const float a = detail::header_left(host, u, g, track, st, live, wm);
  detail::header_right(host, u, g, st, live, std::span<const float, 2>(peaks), a, wm);
  style::hline(p, style::LINE, g.L, g.R, separator_y(g) - 0.5f);  // on the pixel row separator_y names

  detail::page(host, u, st, live, body_rect(g, rect), track, model, g.compact);

  const ui::Input& in = u.input();
  if (st.src_drag && in.pointer && (st.src_drag->start.x != 0 || st.src_drag->start.y != 0))
    drag_overlay(p.top_layer(kDragLayer), *st.src_drag, *in.pointer);
  end_drags(st, in);

  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  st.timing.record(true, st.layers, float(std::max(ms, 0.0)));
}

}  // namespace ondril
