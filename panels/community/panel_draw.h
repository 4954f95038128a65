/*
 * Draws a panel and handles its input in one pass. Panel::draw turns the clamped canvas size and
 * the target rectangle into a Frame, paints the ground, then sends each widget by its type to its
 * drawing code. The functions in detail place themselves through that Frame and read values from
 * the host; the controls also send changes back to it. Pictures come through Panel::texture, and a
 * knob, slider or toggle without one is drawn as plain shapes. The code needs Panel to be
 * complete, so panel.h includes it after the class.
 */
#pragma once
// Panel::draw: the canvas scaled uniformly into the editor's rectangle and centred, its fill and
// background picture, then every widget in list order. Controls read and write their parameters
// through the panel host: knobs and sliders through the parameter drag, toggles and choices by
// one-shot sends. Included by panel.h; nothing is kept between frames but the texture cache and
// what the toolkit keeps under the widget ids.
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "panels/community/color.h"
#include "panels/community/panel_frame.h"
#include "panels/kit/fmt.h"
#include "panels/kit/knob.h"
#include "panels/kit/choice.h"
#include "panels/param/drag_param.h"
#include "panels/param/position.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/param/maps.h"
#include "panels/widgets/text.h"

namespace community {

namespace detail {


// "{name}: {value text}\n{help}".
inline std::string hover_of(const dsp::ParamSpec& row, std::string_view name, double v) {
  return fmt::format("{}: {}\n{}", name, kit::fmt_param(row, v), row.help);
}

// Position of 0 on a row that spans it, else 0.
inline float origin_of(const dsp::ParamSpec& row) {
  // A row that only touches 0, such as 0..10 or -10..0, counts as not spanning it.
  return row.min < 0 && row.max > 0 ? float(param::norm_of(row, 0.0)) : 0.0f;
}

// Draws nothing for a parameter the host has no row for. The drag runs before any drawing, so the
// knob shows the value that drag returned.
template <class Host>
void knob(Panel& panel, Host& host, const ui::Ui& ui, const Frame& f, const Widget::Knob& k) {
  auto row = host.spec(k.param);
  if (!row) return;
  const dsp::ParamSpec spec = *row;
  const float d = k.size * f.s;
  const ui::Vec2 m = f.at(k.x, k.y);
  const ui::Rect box{m, {m.x + d, m.y + d}};
  const ui::Vec2 c = box.centre();
  // The id rests on the parameter's name, not on the widget's place in the list.
  const ui::Response resp = ui::sense(ui, box, ui.make_id("kst-knob", "plugin", k.param));
  // Compiled in only for hosts that have expose_rect; others need not declare it.
  if constexpr (requires { host.expose_rect(k.param, box); }) host.expose_rect(k.param, box);
  const double before = host.model(k.param);
  const double v = param::drag_param(host, ui, resp, k.param, param::maps::knob(spec));
  // A knob that was within 1e-9 of its default before the drag sends nothing. `v` was fetched
  // before this send, so the drawing below still uses it.
  if (resp.double_clicked && std::fabs(before - spec.def) > 1e-9) param::send_one(host, k.param, spec.def, std::nullopt);
  const double u = param::norm_of(spec, v);
  const bool hot = resp.hovered || resp.dragged;

  std::optional<ui::Texture> tex;
  if (k.image) tex = panel.texture(ui.textures(), *k.image);
  if (tex)
    knob_picture(ui.painter(), *tex, box, k.frames, u, ui::pixels_per_point());
  else
    kit::knob_draw(ui.painter(), color(k.color, f.accent), hot, c.x, c.y, d, float(u), origin_of(spec));
  if (k.label)
    widgets::caps(ui.painter(), {c.x, box.max.y + f.gap}, ui::Anchor::center(), *k.label, (hot ? palette::kText : palette::kTextDim));
  ui::hover_text(ui, resp, hover_of(spec, k.param, v));
}

template <class Host>
void slider(Panel& panel, Host& host, const ui::Ui& ui, const Frame& f, const Widget::Slider& sl) {
  auto row = host.spec(sl.param);
  if (!row) return;
  const dsp::ParamSpec spec = *row;
  const ui::Rect box = f.box(sl.x, sl.y, sl.w, sl.h);
  const float bw = box.width(), bh = box.height();
  // A square counts as vertical.
  const bool vertical = sl.h >= sl.w;
  const float cross = vertical ? bw : bh;
  // At least 1, so that a slider of no length does not pass a zero travel to the map.
  const float travel = std::max(vertical ? bh : bw, 1.0f);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("kst-slider", "plugin", sl.param));
  if constexpr (requires { host.expose_rect(sl.param, box); }) host.expose_rect(sl.param, box);
  const double v = param::drag_param(host, ui, resp, sl.param, param::maps::slider(spec, vertical, travel));
  // Unlike the knob, it sends the default without comparing first.
  if (resp.double_clicked) param::send_one(host, sl.param, spec.def, std::nullopt);
  const float u = float(param::norm_of(spec, v));
  const ui::Color fill = color(sl.color, f.accent);
  const bool hot = resp.hovered || resp.dragged;
  ui::Painter& p = ui.painter();

  const ui::Vec2 c = box.centre();
  // 22% of the cross size, but no thinner than 3: a cross of 20 gives 4.4, one of 10 gives 3.
  const float t = std::max(0.22f * cross, 3.0f);
  const ui::Rect track = vertical ? ui::Rect{{c.x - t / 2, box.min.y}, {c.x + t / 2, box.max.y}}
                                  : ui::Rect{{box.min.x, c.y - t / 2}, {box.max.x, c.y + t / 2}};
  p.rect_filled(track, 2, ui::Color{0, 0, 0, 150});
  // y grows downwards, so a vertical slider fills up from max.y: with bh 200 and u 0.25 the fill
  // starts 50 above the bottom edge.
  const ui::Rect filled = vertical ? ui::Rect{{track.min.x, box.max.y - bh * u}, {track.max.x, track.max.y}}
                                   : ui::Rect{{track.min.x, track.min.y}, {box.min.x + bw * u, track.max.y}};
  p.rect_filled(filled, 2, fill);
  const ui::Vec2 thumb = vertical ? ui::Vec2{c.x, box.max.y - bh * u} : ui::Vec2{box.min.x + bw * u, c.y};

  std::optional<ui::Texture> tex;
  if (sl.thumb) tex = panel.texture(ui.textures(), *sl.thumb);
  if (tex) {
    // As wide as the slider's cross size, with the picture's proportions kept: cross 20 and a 40
    // by 60 picture give a height of 30.
    const float tw = cross, th = cross * float(tex->height) / float(std::max(tex->width, 1));
    p.image(*tex, {{thumb.x - tw / 2, thumb.y - th / 2}, {thumb.x + tw / 2, thumb.y + th / 2}}, {{0, 0}, {1, 1}}, palette::kWhite, 0);
  } else {
    p.circle_filled(thumb, cross / 2, hot ? palette::kWhite : palette::kText);
    p.circle(thumb, cross / 2, ui::Color{0, 0, 0, 160}, 1);
  }
  ui::hover_text(ui, resp, hover_of(spec, sl.param, v));
}

template <class Host>
void toggle(Panel& panel, Host& host, const ui::Ui& ui, const Frame& f, const Widget::Toggle& tg) {
  const ui::Rect box = f.box(tg.x, tg.y, tg.w, tg.h);
  const bool on = host.model(tg.param) > 0.5;
  // Each state has its own picture. If the current one is missing or fails to load, that state
  // alone falls back to the kit's toggle.
  const std::optional<std::string>& pic = on ? tg.on : tg.off;
  std::optional<ui::Texture> tex;
  if (pic) tex = panel.texture(ui.textures(), *pic);
  ui::Response resp;
  if (tex) {
    resp = ui::sense(ui, box, ui.make_id("kst-toggle", "plugin", tg.param));
    ui.painter().image(*tex, box, {{0, 0}, {1, 1}}, palette::kWhite, 0);
  } else {
    resp = kit::toggle(ui, box, std::tuple("kst-toggle", "plugin", std::string_view(tg.param)), tg.label.value_or(""), on,
                       f.accent);
  }
  if (resp.clicked) param::send_one(host, tg.param, on ? 0.0 : 1.0, std::nullopt);
}

template <class Host>
void choice(Host& host, const ui::Ui& ui, const Frame& f, const Widget::Choice& ch) {
  const ui::Rect box = f.box(ch.x, ch.y, ch.w, ch.h);
  const size_t k = param::choice_index(host.model(ch.param));
  // The index itself is the parameter's value: the third option sends 2.0.
  if (std::optional<size_t> i = kit::segmented(ui, box, std::tuple("kst-choice", "plugin", std::string_view(ch.param)), ch.options, k,
                                                     f.accent))
    param::send_one(host, ch.param, double(*i), std::nullopt);
}

template <class Host>
void value(Host& host, const ui::Ui& ui, const Frame& f, const Widget::Value& vw) {
  auto row = host.spec(vw.param);
  const double v = host.model(vw.param);
  // Without a row the number is still shown, formatted with no row to go by.
  anchored_text(ui.painter(), f.at(vw.x, vw.y), ui::Family::Num, vw.size * f.s, color(vw.color, palette::kText),
                row ? kit::fmt_param(*row, v) : kit::fmt_param("", v), vw.align);
}

template <class Host>
void stages(Panel& panel, Host& host, const ui::Ui& ui, const Frame& f, const Widget::Stages& st) {
  auto row = host.spec(st.param);
  // An empty list must stop here, because images[m.under] below needs an element.
  if (!row || st.images.empty()) return;
  const ui::Rect box = f.box(st.x, st.y, st.w, st.h);
  const StageMix m = stage_mix(st.images.size(), param::norm_of(*row, host.model(st.param)));
  if (auto t = panel.texture(ui.textures(), st.images[m.under])) ui.painter().image(*t, box, {{0, 0}, {1, 1}}, palette::kWhite, 0);
  if (m.over) {
    // Colours are premultiplied, so fading takes all four channels down together: alpha 128 tints
    // by {128, 128, 128, 128}.
    if (auto t = panel.texture(ui.textures(), st.images[*m.over]))
      ui.painter().image(*t, box, {{0, 0}, {1, 1}}, ui::Color{m.alpha, m.alpha, m.alpha, m.alpha}, 0);
  }
}

}  // namespace detail

template <class Host>
void Panel::draw(Host& host, const ui::Ui& ui, ui::Rect rect) {
  const Frame f = frame_of(size(), rect, spec_.accent);
  ui::Painter& p = ui.painter();
  // Paired with pop_clip() at the end; a return added in between would leave the clip in place.
  p.push_clip(f.canvas);
  // Painted first, so it shows where the background is absent, transparent or not loaded.
  p.rect_filled(f.canvas, 0, color(spec_.color, palette::kPanelGround));
  if (spec_.background) {
    if (auto t = texture(ui.textures(), *spec_.background)) p.image(*t, f.canvas, {{0, 0}, {1, 1}}, palette::kWhite, 0);
  }
  for (const Widget& w : spec_.widgets) {
    // A widget kind with no branch here still compiles and draws nothing, so a new kind needs its
    // own.
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Widget::Knob>) detail::knob(*this, host, ui, f, x);
          else if constexpr (std::is_same_v<T, Widget::Slider>) detail::slider(*this, host, ui, f, x);
          else if constexpr (std::is_same_v<T, Widget::Toggle>) detail::toggle(*this, host, ui, f, x);
          else if constexpr (std::is_same_v<T, Widget::Choice>) detail::choice(host, ui, f, x);
          else if constexpr (std::is_same_v<T, Widget::Label>)
            anchored_text(p, f.at(x.x, x.y), ui::Family::Ui, x.size * f.s, color(x.color, palette::kText), x.text,
                          x.align);
          else if constexpr (std::is_same_v<T, Widget::Value>) detail::value(host, ui, f, x);
          else if constexpr (std::is_same_v<T, Widget::Image>) {
            if (auto t = texture(ui.textures(), x.src)) p.image(*t, f.box(x.x, x.y, x.w, x.h), {{0, 0}, {1, 1}}, palette::kWhite, 0);
          } else if constexpr (std::is_same_v<T, Widget::Stages>) detail::stages(*this, host, ui, f, x);
        },
        w.v);
  }
  p.pop_clip();
}

}  // namespace community
