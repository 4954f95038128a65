#pragma once
// The capture result view in the middle of the amp-capture panel's wide layout: the rig's chart
// on the left and, in a text column on the right, one of three faces: MATCH for a rig with a
// capture report (how close, how sure, what plays, what limits it), NAM CAPTURE for a rig that
// plays a NAM capture (its cabinet switch, another capture), START HERE otherwise (the steps to
// a captured tone and chips of the starting rigs). Report texts come from the capture process,
// outside this system: they are laid out only through the clipped label and paragraph helpers,
// and never more of them than the column has room for.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/host/panel_host.h"
#include "panels/kavori/controls.h"
#include "panels/kavori/state.h"
#include "panels/kavori/views.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace kavori {

// The result view's column: 34 % of the width clamped to 290 .. 380, at the right edge; the
// chart from the left edge to 40 points before it.
struct ResultGeometry {
  float body_top = 0, x = 0;
  ui::Rect chart;
};
ResultGeometry result_geometry(ui::Rect rect);

// The confidence word: "low" below 0.45, "fair" from 0.45, "high" from 0.7.
std::string_view confidence_word(double confidence);
// The facts line of a report: its isolation, what it was fitted with and the seconds used.
std::string facts_line(const Report& r);
// A limit's text as shown: every " (di)" removed.
std::string limit_text(std::string_view limit);
// The hover text of "{n} more": the limits from `from` on, as shown, one blank line apart.
std::string limits_from(const Report& r, size_t from);
// A starting rig's chip caption: its name without trailing " guitar", then without " bass".
std::string chip_caption(std::string_view name);
// The body of the second START HERE step.
std::string nam_step_text();

namespace result_detail {

inline void rule(ui::Painter& p, float x0, float x1, float y) { phantom::hline(p, x0, x1, y); }

template <host::PanelHost H>
void match_face(H& host, const ui::Ui& ui, ui::Rect rect, const ResultGeometry& g, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  const Report& r = *d.report;
  const float x = g.x, right = rect.max.x, cw = right - x, bt = g.body_top;
  phantom::label(p, ui::Anchor::left_center(), "HOW CLOSE", palette::kPhantomDim, {x, bt + 6});
  if (r.scored) {
    const ui::Rect n = widgets::text(p, {x - 2, bt + 40}, ui::Anchor::left_center(), fmt::format("{:.0f}", r.score), 44.0f,
                                     palette::kPhantomBright);
    widgets::text(p, {std::min(n.max.x, x - 2 + 400) + 8, bt + 50}, ui::Anchor::left_center(), "of 100", 11.0f,
                  palette::kPhantomDim);
  } else {
    widgets::text(p, {x - 1, bt + 34}, ui::Anchor::left_center(), "Not scored", 22.0f, palette::kPhantomBright);
    widgets::text(p, {x, bt + 56}, ui::Anchor::left_center(), "judge it by ear with A/B", 10.5f, palette::kPhantomDim);
  }
  const float cx = x + std::max(cw / 2, 150.0f);
  phantom::label(p, ui::Anchor::left_center(), "CONFIDENCE", palette::kPhantomDim, {cx, bt + 6});
  const double conf = std::isfinite(r.confidence) ? r.confidence : 0.0;
  phantom::progress(p, {{cx, bt + 30}, {cx + std::min(right - cx, 150.0f), bt + 36}},
                    conf < 0.45 ? palette::kPhantomLow : palette::kPhantomAccent, float(conf));
  widgets::paragraph(p, {cx, bt + 44},
                     fmt::format("{}: {:.0f} % of what was read was the {}", confidence_word(conf), conf * 100,
                                 d.instrument()),
                     right - cx, 10.5f, palette::kPhantomBody);
  rule(p, x, right, bt + 84);

  phantom::label(p, ui::Anchor::left_center(), "WHAT IS PLAYING", palette::kPhantomDim, {x, bt + 105});
  float y = bt + 118;
  // A learned amp plays (from the DI or read by the trained model): the dot glows.
  const bool learned = d.solo.has_value();
  if (learned) p.circle_filled({x + 3, y + 8.5f}, 5.0f, phantom::with_alpha(palette::kPhantomAccent, 30));
  p.circle_filled({x + 3, y + 8.5f}, 2.2f, learned ? palette::kPhantomAccent : palette::kPhantomBody);
  auto [headline, detail] = playing(d, d.instrument());
  const size_t a = detail.find_first_not_of(" \t\r\n");
  detail = a == std::string::npos ? std::string() : detail.substr(a, detail.find_last_not_of(" \t\r\n") - a + 1);
  y += widgets::paragraph(p, {x + 16, y}, headline, cw - 16, 12.5f, palette::kPhantomBright) + 4;
  y += widgets::paragraph(p, {x + 16, y}, detail, cw - 16, 10.5f, palette::kPhantomBody) + 6;
  y += widgets::paragraph(p, {x + 16, y}, facts_line(r), cw - 16, 10.0f, palette::kPhantomDim) + 14;

  if (!(y < rect.max.y - 30) || r.limits.empty()) return;
  rule(p, x, right, y);
  phantom::label(p, ui::Anchor::left_center(), "WHAT LIMITS IT", palette::kPhantomDim, {x, y + 21});
  float top = y + 34;
  for (size_t i = 0; i < r.limits.size(); ++i) {
    const std::string text = limit_text(r.limits[i]);
    const float h = advice_height(ui, text, cw - 16);
    if (top + h > rect.max.y) {
      const ui::Rect more = widgets::text(p, {x + 16, top + 6}, ui::Anchor::left_center(),
                                          fmt::format("{} more", r.limits.size() - i), 10.0f, palette::kPhantomDim);
      ui.expose("kv_limits_more", more);
      ui::Response resp;
      resp.id = ui.make_id("kv_limits_more");
      resp.rect = more;
      resp.hovered = ui.input().pointer && more.contains(*ui.input().pointer);
      if (resp.hovered) ui::hover_text(ui, resp, limits_from(r, i));
      return;
    }
    p.line({x, top + 7.5f}, {x + 6, top + 7.5f}, palette::kPhantomDim, 1.0f);
    widgets::paragraph(p, {x + 16, top}, text, cw - 16, kAdviceSize, palette::kPhantomBody);
    top += h + 7;
  }
}

template <host::PanelHost H>
void nam_face(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const ResultGeometry& g, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  const float x = g.x, cw = rect.max.x - x;
  float y = g.body_top + 2;
  y += widgets::paragraph(p, {x, y}, d.name, cw, 17.0f, palette::kPhantomBright) + 8;
  y += widgets::paragraph(p, {x, y}, *d.summary, cw, 10.5f, palette::kPhantomBody) + 10;
  y += widgets::paragraph(p, {x, y},
                          "A NAM capture plays in place of Kavori's amp. Gain drives it harder or softer, Tightness "
                          "opens a low cut ahead of it, and the tone knobs and cabinet sit after it.",
                          cw, 10.5f, palette::kPhantomDim) +
       18;
  phantom::label(p, ui::Anchor::left_center(), "CABINET AFTER THE CAPTURE", palette::kPhantomDim, {x, y + 3});
  static const std::string kOptions[] = {"Add Kavori's", "None (in the capture)"};
  const ui::Rect choice{{x, y + 16}, {x + std::min(cw, 260.0f), y + 40}};
  // The switch re-levels the rig by rendering through the capture: a request on a worker, and
  // no second one while it is out.
  if (std::optional<size_t> pick = phantom::seg(ui, choice, "kv_nam_cab", kOptions, d.cab_after ? 0 : 1, !st.cab_pending)) {
    st.cab_pending = true;
    host.request("kv_cab", "kavori_load", nlohmann::json{{"track", std::string(track)}, {"cab", *pick == 0}});
  }
  y = choice.min.y + 30;
  y += widgets::paragraph(p, {x, y}, "Amp-only and preamp captures want a cabinet; full-rig captures already have one.",
                          cw, 10.0f, palette::kPhantomDim) +
       18;
  if (phantom::btn(ui, {{x, y}, {x + 130, y + 22}}, "kv_nam_again", "Load another .nam\xE2\x80\xA6", false, true).clicked)
    pick_nam(host, st);
}

template <host::PanelHost H>
void start_face(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, const ResultGeometry& g,
                KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  const float x = g.x, right = rect.max.x, cw = right - x;
  float y = g.body_top + 2;
  y += widgets::paragraph(p, {x, y}, fmt::format("Play your {} through the tone of a record.", d.instrument()), cw,
                          17.0f, palette::kPhantomBright) +
       18;
  const std::string steps[2][3] = {
      {"1", "Capture a record's tone in Kestrune",
       fmt::format("Kestrune, the free DAW, learns the {} tone of any song; saved rigs show up here.", d.instrument())},
      {"2", "Or load a NAM capture", nam_step_text()},
  };
  for (const auto& step : steps) {
    p.circle({x + 8, y + 9}, 8.0f, phantom::with_alpha(palette::kPhantomAccent, 114), 1.0f);
    ui::text_anchored(p, ui::Anchor::center(), {x + 8, y + 9}, {ui::Family::Num, 9.5f}, palette::kPhantomAccent, step[0]);
    widgets::text(p, {x + 28, y + 9}, ui::Anchor::left_center(), step[1], 12.5f, palette::kPhantomBright);
    y += 22 + widgets::paragraph(p, {x + 28, y + 22}, step[2], cw - 28, 10.5f, palette::kPhantomBody) + 14;
  }
  rule(p, x, right, y + 4);
  phantom::label(p, ui::Anchor::left_center(), "OR PLAY A STARTING RIG", palette::kPhantomDim, {x, y + 25});
  if (!st.rigs) return;
  float cx = x, cy = y + 40;
  int number = 0;
  for (const RigRow& row : *st.rigs) {
    if (row.user || row.instrument != d.instrument()) continue;
    const std::string caption = chip_caption(row.name);
    const float w = widgets::text_width(p, caption, 11.0f) + 20;
    if (cx > x && cx + w > right) {
      cx = x;
      cy += 26;
    }
    if (cy + 22 > rect.max.y) break;
    const bool playing_now = row.name == d.name;
    const ui::Response resp = phantom::btn(ui, {{cx, cy}, {cx + w, cy + 22}}, "kv_start", number, caption, playing_now, true);
    ui::hover_text(ui, resp, row.detail);
    if (resp.clicked && !playing_now)
      host.command("kavori_load", nlohmann::json{{"track", std::string(track)}, {"rig", row.name}});
    cx += w + 6;
    ++number;
  }
}

}  // namespace result_detail

// Draws the result view of the rig into `rect`.
template <host::PanelHost H>
void kv_result(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, KavoriUi& st) {
  ui::Painter& p = ui.painter();
  const Derived& d = st.derived;
  phantom::label(p, ui::Anchor::left_center(), d.report ? "MATCH" : d.summary ? "NAM CAPTURE" : "START HERE",
                 palette::kPhantomDim, {rect.min.x, rect.min.y + 6});
  const ResultGeometry g = result_geometry(rect);
  spectra(p, g.chart, d, false);
  p.push_clip({{g.x, g.body_top}, rect.max});
  if (d.report)
    result_detail::match_face(host, ui, rect, g, st);
  else if (d.summary)
    result_detail::nam_face(host, ui, rect, track, g, st);
  else
    result_detail::start_face(host, ui, rect, track, g, st);
  p.pop_clip();
}

}  // namespace kavori
