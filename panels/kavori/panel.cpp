/*
 * Computes what the panel shows without drawing it: rows for the rig lists read from JSON, the
 * rectangles of the wide and compact layouts, and the report's facts, limits and captions as text.
 * The JSON path runs from a host answer through rig_rows and rig_row to text_of, with missing or
 * mistyped fields giving empty text or defaults rather than errors. Both layouts begin from the
 * same split into margins and top bar. The functions keep no state, so a result depends on the
 * arguments alone.
 */
#include "panels/kavori/panel.h"

#include <tuple>
#include <utility>

namespace kavori {

std::string text_of(const nlohmann::json& row, std::string_view key) {
  if (!row.is_object()) return {};
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace {

bool has_text(const nlohmann::json& row, std::string_view key) {
  if (!row.is_object()) return false;
  const auto it = row.find(key);
  return it != row.end() && it->is_string();
}

}  // namespace

// A NAM name wins for both kinds of rig; after that a user rig prefers its source to its voicing.
// With neither a NAM name nor a source, a voicing of "high_gain" reads "high gain voicing".
std::string rig_detail(const nlohmann::json& row, bool user) {
  if (has_text(row, "nam")) return "NAM capture: " + text_of(row, "nam");
  if (!user) return text_of(row, "about");
  if (has_text(row, "source")) return "captured from " + text_of(row, "source");
  std::string voicing = text_of(row, "voicing");
  std::replace(voicing.begin(), voicing.end(), '_', ' ');
  return voicing + " voicing";
}

RigRow rig_row(const nlohmann::json& row, bool user) {
  RigRow r;
  r.user = user;
  r.name = text_of(row, "name");
  r.instrument = text_of(row, "instrument");
  r.detail = rig_detail(row, user);
  if (row.is_object())
    if (const auto it = row.find("score"); it != row.end() && it->is_number()) r.score = it->get<double>();
  return r;
}

std::vector<RigRow> rig_rows(const host::Outcome& answer) {
  std::vector<RigRow> rows;
  if (!answer.is_value() || !answer.value.is_object()) return rows;
  // User rigs are put first. A key that is missing or not an array is skipped without losing the
  // other list.
  for (const auto& [key, user] : {std::pair{"user_rigs", true}, std::pair{"starting_rigs", false}}) {
    const auto it = answer.value.find(key);
    if (it == answer.value.end() || !it->is_array()) continue;
    for (const nlohmann::json& row : *it) rows.push_back(rig_row(row, user));
  }
  return rows;
}

// The panel less its margins, and the top bar across the top of it.
std::pair<ui::Rect, ui::Rect> inner_and_bar(ui::Rect panel, float mx, float my) {
  const ui::Rect inner{{panel.min.x + mx, panel.min.y + my}, {panel.max.x - mx, panel.max.y - my}};
  return {inner, {inner.min, {inner.max.x, inner.min.y + Layout::kTopBar}}};
}

Wide wide_layout(ui::Rect panel) {
  Wide L;
  std::tie(L.inner, L.bar) = inner_and_bar(panel, 26, 16);
  L.body_top = L.bar.max.y + 22;
  L.hsep = L.bar.max.y + 11;
  const float iw = L.inner.width();
  const float rw = std::clamp(0.26f * iw, 330.0f, 400.0f);
  L.right_left = L.inner.max.x - rw;
  L.left = L.inner.min.x;
  L.left_right = L.right_left - 52;
  L.vsep = (L.left_right + L.right_left) / 2;
  L.tone_top = L.inner.max.y - 96;
  L.result = {{L.left, L.body_top + 130 + 40}, {L.left_right, L.tone_top - 40}};
  L.reset = {{L.left_right - 56, L.tone_top - 3}, {L.left_right, L.tone_top + 16}};
  const float lw = L.left_right - L.left;
  // The nine slots share the width less two gaps of 30. A width of 960 gives slots of 100 that
  // fill it; 1320 would give 140, so they stop at 132 and the 1248-wide run starts 36 in.
  const float slot = std::min((lw - 60) / 9, 132.0f);
  float x = L.left + (lw - (9 * slot + 60)) / 2;
  for (size_t i = 0; i < 9; ++i) {
    L.knobs[i] = {x + slot / 2, L.tone_top + 43};
    x += slot;
    if (i == 2 || i == 6) {
      L.group_seps[i == 2 ? 0 : 1] = x + 15;
      x += 30;
    }
  }
  const float body_h = L.inner.max.y - L.body_top;
  L.loader_bottom = L.body_top + std::min(130.0f, 0.6f * body_h);
  L.rigs = {{L.right_left, L.loader_bottom + 62}, L.inner.max};
  return L;
}

Compact compact_layout_of(ui::Rect panel) {
  Compact C;
  std::tie(C.inner, C.bar) = inner_and_bar(panel, 14, 8);
  C.body_top = C.bar.max.y + 10;
  // The bottom band is 80 high unless that would leave the body under 60; then the band's top
  // moves down: with the bottom at 200 and the body at 100 it starts at 160, not 120.
  C.band_top = std::max(C.inner.max.y - 80, C.body_top + 60);
  C.knobs = C.inner.width() > 520 ? 9 : 6;
  const float sw = std::clamp(0.34f * C.inner.width(), 150.0f, 230.0f);
  C.summary = {{C.inner.min.x, C.body_top}, {C.inner.min.x + sw, C.band_top}};
  C.chart = {{C.summary.max.x + 18, C.body_top + 4}, {C.inner.max.x, C.band_top}};
  return C;
}

std::string bar_summary(const Derived& d) {
  if (d.summary) return fmt::format("NAM capture{}{}", kDot, d.file);
  if (d.report) {
    if (d.solo == true) return fmt::format("Learned amp{}captured from {}", kDot, d.report->source);
    return fmt::format("{} voicing{}captured from {}", d.voicing, kDot, d.report->source);
  }
  return fmt::format("{} voicing{}a starting rig, nothing captured yet", d.voicing, kDot);
}

// An empty list keeps the height of one row, and having no user rigs adds 26: no rigs at all gives
// 38 + 48 + 26 = 112.
float rigs_content(size_t n, size_t u) { return float(std::max<size_t>(n, 1)) * 38 + 48 + (u == 0 ? 26 : 0); }

}  // namespace kavori

namespace kavori {

ResultGeometry result_geometry(ui::Rect rect) {
  ResultGeometry g;
  g.body_top = rect.min.y + 22;
  g.x = rect.max.x - std::clamp(0.34f * rect.width(), 290.0f, 380.0f);
  g.chart = {{rect.min.x, g.body_top}, {g.x - 40, rect.max.y}};
  return g;
}

// The bounds belong to the upper word: 0.45 is "fair" and 0.7 is "high".
std::string_view confidence_word(double c) { return c < 0.45 ? "low" : c < 0.7 ? "fair" : "high"; }

std::string facts_line(const Report& r) {
  std::vector<std::string> parts;
  if (r.isolation == "model")
    parts.emplace_back("isolated by the separation model");
  else if (r.isolation == "exposed")
    parts.emplace_back("taken as it is");
  else if (!r.isolation.empty())
    parts.push_back("isolated by " + r.isolation);
  parts.emplace_back(r.fitted_with == "di" ? "fitted with your DI" : "fitted with built-in string signals");
  parts.push_back(fmt::format("{:.1f} s used", r.used_seconds));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(kDot) : std::string()) + parts[i];
  return out;
}

std::string limit_text(std::string_view limit) {
  std::string s(limit);
  // Searches from the start after each erase until none is left; 5 is the length of the mark with
  // its leading space.
  for (size_t at; (at = s.find(" (di)")) != std::string::npos;) s.erase(at, 5);
  return s;
}

std::string limits_from(const Report& r, size_t from) {
  std::string out;
  for (size_t j = from; j < r.limits.size(); ++j) out += (j > from ? "\n\n" : "") + limit_text(r.limits[j]);
  return out;
}

// The guitar ending goes first, so "Electric bass guitar" loses both words and reads "Electric";
// the leading space in each ending keeps a plain "bass" whole.
std::string chip_caption(std::string_view name) {
  while (name.ends_with(" guitar")) name.remove_suffix(7);
  while (name.ends_with(" bass")) name.remove_suffix(5);
  return std::string(name);
}

std::string nam_step_text() {
  return "Any .nam amp, pedal or full-rig capture plays here, with the tone knobs around it: \"Load .nam "
         "file\xE2\x80\xA6\" under Load a capture, top right.";
}

}  // namespace kavori
