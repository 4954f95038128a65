#pragma once
// The chord panel's control row: the VOICING, PLAYING and ARPEGGIATOR cards. Every control is
// bound to a parameter of the device and changes it as a one-shot parameter change (knobs and
// switches make their own gestures); none sends a JSON command.
#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/lumare/library.h"
#include "panels/host/panel_host.h"
#include "panels/kit/choice.h"
#include "panels/lumare/controls_model.h"
#include "panels/lumare/draw.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/widgets/text.h"

namespace lumare {

namespace detail {

// A caption in text dim, left-aligned and vertically centred at the point.
inline void caption(ui::Painter& p, float x, float y, std::string_view text) {
  widgets::caps(p, {x, y}, ui::Anchor::left_center(), text, palette::kTextFaint);
}

// Reports the n equal segments of a segmented choice as "name.i".
inline void expose_segments(const ui::Ui& ui, std::string_view name, ui::Rect r, size_t n) {
  const float w = r.width() / float(n);
  for (size_t i = 0; i < n; ++i)
    ui.expose(fmt::format("{}.{}", name, i), {{r.min.x + w * float(i), r.min.y}, {r.min.x + w * float(i + 1), r.max.y}});
}

// A segmented choice bound to one parameter: its index is the rounded value; a change is one
// value through the host's send.
template <host::PanelHost H, class Labels>
void param_segments(H& host, const ui::Ui& ui, ui::Rect r, std::string_view name, const Labels& labels, ui::Color accent) {
  expose_segments(ui, name, r, labels.size());
  if (auto pick = kit::segmented(ui, r, std::tuple("seg", "plugin", name), labels,
                                 rounded_index(host.model(name), labels.size()), accent))
    host::send_one(host, name, double(*pick), std::nullopt);
}

inline const std::array<std::string_view, 20>& pattern_labels() {
  static const std::array<std::string_view, 20> labels = [] {
    std::array<std::string_view, 20> l{};
    for (size_t i = 0; i < l.size(); ++i) l[i] = library::RHYTHMS[i].label;
    return l;
  }();
  return labels;
}

}  // namespace detail

template <host::PanelHost H>
void lm_voicing(H& host, const ui::Ui& ui, ui::Rect rect) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "VOICING", palette::kLumareTeal);
  const float cx0 = c.min.x, cy0 = c.min.y, cw = c.width();
  const float v = (cw - 12) / 2, m = cx0 + v;
  const ui::Color teal = palette::kLumareTeal;

  detail::caption(p, cx0, cy0 + 4, "STYLE");
  const ui::Rect style{{cx0, cy0 + 12}, {m, cy0 + 32}};
  ui.expose("lm_style", style);
  if (auto pick = kit::dropdown(ui, style, "lm_style", kStyleLabels, rounded_index(host.model("voicing"), kStyleLabels.size())))
    param::send_json(host, nlohmann::json{{"voicing", double(*pick)}}, std::nullopt);

  detail::caption(p, m + 12, cy0 + 4, "BASS");
  const ui::Rect bass{{m + 12, cy0 + 12}, {m + 12 + v, cy0 + 32}};
  detail::expose_segments(ui, "lm_bass", bass, kBassLabels.size());
  if (auto pick = kit::segmented(ui, bass, "lm_bass", kBassLabels, bass_index(host.model("bass")), teal))
    param::send_json(host, nlohmann::json{{"bass", double(*pick) - 1}}, std::nullopt);

  detail::caption(p, cx0, cy0 + 42, "COMPLEXITY");
  detail::param_segments(host, ui, {{cx0, cy0 + 50}, {m, cy0 + 70}}, "complexity", kComplexityLabels, teal);

  detail::caption(p, m + 12, cy0 + 42, "ON TOP");
  const ui::Rect top{{m + 12, cy0 + 50}, {m + 12 + 0.55f * v, cy0 + 70}};
  ui.expose("lm_top", top);
  if (auto pick = kit::dropdown(ui, top, "lm_top", kTopLabels, top_index(host.model("top"))))
    param::send_json(host, nlohmann::json{{"top", kTopValues[*pick]}}, std::nullopt);
  const float lx = m + 12 + 0.55f * v + 6;
  param::toggle_param(host, ui, {{lx, cy0 + 50}, {lx + 0.45f * v - 6, cy0 + 70}}, "lead", "Lead", teal);

  // The two knobs sit below the row above them (which ends at cy0 + 70) with their caption and
  // value inside the card: 44 points where the card is tall enough, smaller down to 26.
  const float knob = std::clamp(c.max.y - cy0 - 101, 26.0f, 44.0f), ky = cy0 + 74 + knob / 2;
  param::knob_fmt(host, ui, "voices", "VOICES", teal, voices_text, cx0 + 0.25f * cw, ky, knob);
  param::knob_fmt(host, ui, "register", "REGISTER", teal, register_text, cx0 + 0.75f * cw, ky, knob);
}

template <host::PanelHost H>
void lm_playing(H& host, const ui::Ui& ui, ui::Rect rect) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "PLAYING", palette::kLumareOrange);
  const float cx0 = c.min.x, cy0 = c.min.y, cw = c.width(), h = cw / 2;
  const ui::Color orange = palette::kLumareOrange;
  detail::caption(p, cx0, cy0 + 4, "STRUM");
  detail::param_segments(host, ui, {{cx0, cy0 + 12}, {cx0 + h, cy0 + 32}}, "strum_dir", kStrumLabels, orange);
  param::toggle_param(host, ui, {{cx0 + h + 8, cy0 + 12}, {c.max.x, cy0 + 32}}, "latch", "Hold / latch", orange);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKnobs = {
      {{"strum_ms", "STRUM"}, {"velocity", "VELOCITY"}, {"accent", "ACCENT"}, {"humanize_ms", "HUMAN T"},
       {"humanize_vel", "HUMAN V"}}};
  for (size_t i = 0; i < kKnobs.size(); ++i) {
    const float x = cx0 + cw / 5 * (float(i) + 0.5f);
    const param::Formatter f = kKnobs[i].first == "velocity" ? param::Formatter(velocity_text) : param::Formatter{};
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, orange, f, x, cy0 + 62, 48);
  }
}

template <host::PanelHost H>
void lm_arpeggiator(H& host, const ui::Ui& ui, ui::Rect rect) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "ARPEGGIATOR", palette::kLumarePink);
  const float cx0 = c.min.x, cy0 = c.min.y, cw = c.width();
  const ui::Color pink = palette::kLumarePink;
  detail::param_segments(host, ui, {{cx0, cy0 + 4}, {c.max.x, cy0 + 24}}, "arp", kArpLabels, pink);

  const ui::Rect rate{{cx0, cy0 + 30}, {cx0 + 0.3f * (cw - 8), cy0 + 50}};
  ui.expose("lm_rate", rate);
  if (auto pick = kit::dropdown(ui, rate, "lm_rate", kRateLabels, rate_index(host.model("arp_rate"))))
    param::send_json(host, nlohmann::json{{"arp_rate", kRateBeats[*pick]}}, std::nullopt);
  const ui::Rect pat{{rate.max.x + 6, cy0 + 30}, {c.max.x, cy0 + 50}};
  ui.expose("lm_pat", pat);
  const auto& patterns = detail::pattern_labels();
  if (auto pick = kit::dropdown(ui, pat, "lm_pat", patterns, rounded_index(host.model("arp_pattern"), patterns.size())))
    param::send_json(host, nlohmann::json{{"arp_pattern", double(*pick)}, {"arp", kRhythmArp}}, std::nullopt);

  param::knob_fmt(host, ui, "arp_octaves", "OCTAVES", pink, octaves_text, cx0 + 0.3f * cw, cy0 + 72, 44);
  param::knob_fmt(host, ui, "arp_gate", "GATE", pink, gate_text, cx0 + 0.7f * cw, cy0 + 72, 44);
  if (host.model("arp") < 0.5) p.rect_filled({{cx0, cy0 + 27}, c.max}, 3.0f, palette::kLumareVeil);
}

// The three cards in their rectangles (VOICING, PLAYING, ARPEGGIATOR).
template <host::PanelHost H>
void lm_controls(H& host, const ui::Ui& ui, const std::array<ui::Rect, 3>& cards) {
  lm_voicing(host, ui, cards[0]);
  lm_playing(host, ui, cards[1]);
  lm_arpeggiator(host, ui, cards[2]);
}

}  // namespace lumare
