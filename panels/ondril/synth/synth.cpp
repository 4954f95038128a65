/*
 * Works out where the synth view's cards go and draws their smaller parts. The view is first split
 * into card rectangles, then each card's own geometry is derived from its rectangle, so drawing
 * and sensing can share one result. The active effects are gathered in chain order into a summary,
 * placed as wrapping chips, then painted and sensed. Clicks go back to the caller, except in the
 * modulation strip, which switches the view itself.
 */
#include "panels/ondril/synth/synth.h"

#include <cmath>

#include "panels/widgets/text.h"

namespace ondril {

using ui::Rect;
using ui::Vec2;

SynthLayout synth_layout(Rect r) {
  SynthLayout l;
  const float W = r.width(), H = r.height();
  // Three rows with two 10-point gaps. The bottom and top rows are sized first and the middle
  // takes what is left: a height of 720 gives 133 and 317, leaving 250.
  l.bottom_h = std::clamp((H - 20) * 0.19f, 112.0f, 140.0f);
  l.top_h = std::trunc((H - 20 - l.bottom_h) * 0.56f);
  l.column = std::clamp(W * 0.135f, 160.0f, 210.0f);
  const float top = r.min.y, top_end = r.min.y + l.top_h;
  // The 30 covers three gaps, two between the oscillators and one before the right column. At
  // width 1200 the column is 162, so each oscillator gets 336.
  const float osc_w = ((W - l.column) - 30) / 3;
  for (size_t i = 0; i < 3; ++i) {
    const float x = r.min.x + float(i) * (osc_w + 10);
    l.osc[i] = {{x, top}, {x + osc_w, top_end}};
  }
  const float half = top + (l.top_h - 10) / 2;
  l.sub = {{r.max.x - l.column, top}, {r.max.x, half}};
  l.noise = {{r.max.x - l.column, half + 10}, {r.max.x, top_end}};
  const float m0 = top_end + 10, m1 = r.max.y - l.bottom_h - 10;
  const float fw = (W - 20) * 0.385f, aw = (W - 20) * 0.375f;
  l.filter = {{r.min.x, m0}, {r.min.x + fw, m1}};
  l.amp = {{l.filter.max.x + 10, m0}, {l.filter.max.x + 10 + aw, m1}};
  // The last card runs to the right edge instead of using a share of its own, so rounding in the
  // first two cannot leave a ragged margin.
  l.fx = {{l.amp.max.x + 10, m0}, {r.max.x, m1}};
  const float b0 = r.max.y - l.bottom_h;
  l.macros = {{r.min.x, b0}, {r.min.x + (W - 10) * 0.42f, r.max.y}};
  l.mods = {{l.macros.max.x + 10, b0}, r.max};
  return l;
}

void flow_marks(ui::Painter& p, const SynthLayout& l, Rect r) {
  const float y = (r.min.y + (r.min.y + l.top_h)) / 2 - 30;
  // Starts at 1 because each plus sign sits in the gap to the left of its card, 5 points being
  // half that gap.
  for (size_t i = 1; i < 3; ++i) {
    const float x = l.osc[i].min.x - 5;
    p.line({x - 3, y}, {x + 3, y}, style::TEXT_FAINT, 1.2f);
    p.line({x, y - 3}, {x, y + 3}, style::TEXT_FAINT, 1.2f);
  }
  const ui::Color c = style::at_alpha(style::ACCENT, 178);
  style::flow_down(p, c, (l.filter.min.x + l.filter.max.x) / 2, r.min.y + l.top_h + 6);
  style::flow(p, c, l.filter.max.x + 6, l.filter.min.y + 14);
  style::flow(p, c, l.amp.max.x + 6, l.amp.min.y + 14);
}

// --- the oscillator card ---

OscGeom osc_geom(Rect c) {
  OscGeom g;
  g.q = c.width() / 4;
  g.k = std::clamp(g.q - 34, 40.0f, 54.0f);
  // A card of 336 by 317 has q 84 and k 50, so the limit is 250 and `second` is true; 172 points
  // are reserved and 145 remain for the display. The limit always leaves the display more than k +
  // 28 points when `second` is set.
  g.second = c.height() > 2 * g.k + 150;
  g.display = {c.min, {c.max.x, c.max.y - (28 + g.k + (g.second ? 94 : 34))}};
  g.b = g.display.max.y + 6;
  return g;
}

namespace {

constexpr std::string_view kTableIds[3] = {"ondril_table.0", "ondril_table.1", "ondril_table.2"};

}  // namespace

bool table_button(const ui::Ui& u, const OndrilUi& st, Rect card, float route_w, uint32_t osc, uint32_t slot, bool on) {
  const Rect b{{card.min.x + 100, card.min.y + 3}, {card.max.x - route_w - 16, card.min.y + 25}};
  u.expose(kTableIds[std::min(osc, 2u)], b);
  const ui::Response resp = ui::sense(u, b, u.make_id("ondril_table", int64_t(osc)));
  ui::Painter& p = u.painter();
  p.rect_filled(b, 4, resp.hovered ? style::FILL_HOT : style::FILL);
  p.rect(b, 4, style::LINE, 1);
  float name_end = b.max.x - 8;
  // The category is drawn first because its measured box tells the name where to stop. On a
  // narrower button it is left out and the name gets the room.
  if (b.width() > 170) {
    const Rect cat = style::label(p, ui::Anchor::right_center(), style::upper(browser::slot_category(slot)), style::TEXT_FAINT,
                                  {b.max.x - 8, b.centre().y});
    name_end = cat.min.x - 6;
  }
  widgets::text_clipped(p, {{b.min.x + 8, b.min.y}, {name_end, b.max.y}}, table_name(st, slot),
                        on ? style::TEXT : style::TEXT_DIM, 11.5f);
  if (resp.hovered)
    ui::hover_text(u, resp, fmt::format("{}\nClick to choose a wavetable", browser::slot_description(slot)));
  return resp.clicked;
}

void part_title(ui::Painter& p, Rect card, std::string_view title, bool on) {
  style::spaced(p, ui::Anchor::left_center(), title, on ? style::TEXT : style::TEXT_FAINT,
                {card.min.x + 50, card.min.y + 14}, 9.5f, 1.6f);
}

std::string voices_text(double unison) {
  const uint32_t n = whole(unison);
  return n > 1 ? fmt::format("{} VOICES", n) : std::string();
}

FieldLine field_line(float w) {
  FieldLine f;
  f.warp_w = w > 320 ? 100.0f : 76.0f;
  // A width of 350 gives 240 / 3 - 4 = 76, enough for captions; a width of 300 gives about 67, so
  // they are dropped.
  f.field_w = std::min((w - f.warp_w - 10) / 3 - 4, 78.0f);
  f.captions = f.field_w >= 70;
  return f;
}

// --- the filter card ---

FilterHead filter_head(Rect card) {
  FilterHead h;
  const float y = card.min.y + 14;
  float x = card.min.x + 36;
  // Each pass moves x past its tab: the lamps land at 36 and 125 from the card's left edge, the
  // tabs start at 45 and 134, and the type box at 214.
  for (size_t f = 0; f < 2; ++f) {
    h.lamp[f] = x;
    h.tab[f] = {{x + 9, y - 10}, {x + 9 + 62, y + 10}};
    x = h.tab[f].max.x + 18;
  }
  const float tw = card.width() > 470 ? 92.0f : 74.0f;
  const float t0 = h.tab[1].max.x + 18;
  h.type = {{t0, card.min.y + 3}, {t0 + tw, card.min.y + 25}};
  const float right = card.max.x - 10;
  // Balance and routing appear together or not at all. Routing shrinks before it touches the type
  // box: a card 460 wide gives it 296 to 402, less than its full 128.
  if (right - h.type.max.x > 150) {
    h.balance = Rect{{right - 42, card.min.y + 4}, {right, card.min.y + 24}};
    const float end = right - 48;
    h.routing = Rect{{std::max(end - 128, h.type.max.x + 8), card.min.y + 4}, {end, card.min.y + 24}};
  }
  return h;
}

namespace {
constexpr std::string_view kTabTexts[2] = {"FILTER 1", "FILTER 2"};
constexpr std::string_view kTabIds[2] = {"ondril_ftab.0", "ondril_ftab.1"};
}  // namespace

bool filter_tab(const ui::Ui& u, Rect tab, uint32_t f, bool shown, bool on) {
  u.expose(kTabIds[f & 1], tab);
  const ui::Response resp = ui::sense(u, tab, u.make_id("ondril_ftab", int64_t(f)));
  ui::Painter& p = u.painter();
  const float y = tab.centre().y;
  const Rect text = style::spaced(p, ui::Anchor::left_center(), kTabTexts[f & 1],
                                  shown ? style::TEXT : resp.hovered ? style::TEXT_DIM : style::TEXT_FAINT,
                                  {tab.min.x + 2, y}, 9.5f, 1.4f);
  // The underline marks the filter being shown, while its colour tells whether that filter is on.
  if (shown) p.line({text.min.x, y + 9}, {text.max.x, y + 9}, on ? style::ACCENT : style::TEXT_FAINT, 1.5f);
  return resp.clicked;
}

// --- the amp card ---

AmpRow amp_row(Rect c, float column_w) {
  AmpRow a;
  a.extra = column_w > 470 ? 3 : 1;
  // The first four positions share five units at 1.25 each and the extras take one each. With
  // width 400 and three extras a unit is 50: the four start at 31.25, the split is at 250 and the
  // extras are at 275, 325 and 375.
  const float unit = c.width() / (5.0f + float(a.extra));
  for (size_t i = 0; i < 4; ++i) a.x[i] = c.min.x + unit * 1.25f * (float(i) + 0.5f);
  a.split = c.min.x + unit * 5;
  for (size_t j = 0; j < a.extra; ++j) a.x[4 + j] = a.split + unit * (float(j) + 0.5f);
  return a;
}

std::string amp_header(double level_db, bool clip) {
  return fmt::format("{}  \u00B7  {}", dsp::ondril::patch::text(dsp::ondril::rows::level_db, level_db),
                     clip ? "soft clip on" : "soft clip off");
}

// --- the effects card ---

std::optional<uint32_t> fx_mix_row(uint32_t unit) {
  // Filled once, on the first call, so later calls do no formatting or name lookup. A unit whose
  // name finds no row keeps an empty entry.
  static const std::array<std::optional<uint32_t>, 17> rows = [] {
    std::array<std::optional<uint32_t>, 17> r;
    for (uint32_t k = 0; k < 17; ++k) r[k] = dsp::ondril::index(fmt::format("fx_{}_mix", dsp::ondril::FX_UNITS[k]));
    return r;
  }();
  return unit < 17 ? rows[unit] : std::nullopt;
}

std::string_view fx_caps(uint32_t unit) {
  // These strings must be static, since the function answers a view into them.
  static const std::array<std::string, 17> caps = [] {
    std::array<std::string, 17> c;
    for (size_t k = 0; k < 17; ++k) c[k] = style::upper(dsp::ondril::FX_UNITS[k]);
    return c;
  }();
  return unit < 17 ? std::string_view(caps[unit]) : std::string_view();
}

FxSummary fx_summary(std::span<const double, 17> on, std::span<const double, 17> pos) {
  // `fx_order` asks for positions by absolute row, so they are spread over a table counted from
  // `kFxRow`; rows not filled here read as 0.
  std::array<double, 139> by_row{};
  for (size_t k = 0; k < 17; ++k) by_row[dsp::ondril::FX_START[k] + 1] = pos[k];
  const std::array<uint32_t, 17> order =
      dsp::ondril::fx_order([&](uint32_t row) { return by_row[row - dsp::ondril::kFxRow]; });
  FxSummary s;
  for (uint32_t unit : order) {
    if (!(on[unit] > 0.5)) continue;
    s.active[s.count++] = unit;
    // Once `mixes` is full, later units are still listed as active but get no mix entry.
    if (const std::optional<uint32_t> mix = fx_mix_row(unit); mix && s.mix_count < s.mixes.size())
      s.mixes[s.mix_count++] = {unit, *mix};
  }
  return s;
}

namespace {
constexpr std::string_view kChipIds[17] = {"ondril_fxc.0",  "ondril_fxc.1",  "ondril_fxc.2",  "ondril_fxc.3",
                                           "ondril_fxc.4",  "ondril_fxc.5",  "ondril_fxc.6",  "ondril_fxc.7",
                                           "ondril_fxc.8",  "ondril_fxc.9",  "ondril_fxc.10", "ondril_fxc.11",
                                           "ondril_fxc.12", "ondril_fxc.13", "ondril_fxc.14", "ondril_fxc.15",
                                           "ondril_fxc.16"};
}  // namespace

float fx_chips(const ui::Ui& u, Rect c, const FxSummary& s, std::span<Rect, 17> out) {
  float x = c.min.x, cy = c.min.y + 10;
  for (size_t i = 0; i < s.count; ++i) {
    const float w = widgets::text_width(u.painter(), dsp::ondril::FX_UNITS[s.active[i]], 11.5f) + 18;
    // The second test keeps a chip wider than the row on its current line when it is first there,
    // avoiding a blank line. With 100-point chips in a 300-point row, the third would end at 328
    // and wraps.
    if (x + w > c.max.x && x > c.min.x) {
      x = c.min.x;
      cy += 24;
    }
    out[i] = {{x, cy - 10}, {x + w, cy + 10}};
    x += w + 14;
  }
  return cy;
}

std::optional<uint32_t> fx_chip_row(const ui::Ui& u, Rect c, const FxSummary& s, float& last_line) {
  std::array<Rect, 17> chips;
  last_line = fx_chips(u, c, s, chips);
  ui::Painter& p = u.painter();
  std::optional<uint32_t> clicked;
  for (size_t i = 0; i < s.count; ++i) {
    const uint32_t unit = s.active[i];
    const Rect b = chips[i];
    u.expose(kChipIds[unit], b);
    const ui::Response resp = ui::sense(u, b, u.make_id("ondril_fxc", int64_t(unit)));
    p.rect_filled(b, 10, resp.hovered ? style::FILL_HOT : style::at_alpha(style::ACCENT, 20));
    p.rect(b, 10, style::at_alpha(style::ACCENT, 102), 1);
    widgets::text(p, b.centre(), ui::Anchor::center(), dsp::ondril::FX_UNITS[unit], 11, style::TEXT);
    if (i + 1 < s.count) style::flow(p, style::TEXT_FAINT, b.max.x + 7, b.centre().y);
    ui::hover_text(u, resp, "Open it in the rack");
    if (resp.clicked) clicked = unit;
  }
  return clicked;
}

// --- the macros and the modulation strip ---

std::string_view cut_chars(std::string_view text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only lead bytes are counted, so the cut never splits a UTF-8 character: "aéb" cut to 2 keeps
    // three bytes.
    if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (chars == n) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string macro_caption(const dsp::ParamMap& params, uint32_t macro, float q) {
  std::string label = style::upper(dsp::ondril::patch::macro_label(params, macro));
  if (label.empty()) label = fmt::format("MACRO {}", macro + 1);
  const float most = std::trunc(q / 6.6f);
  // Allows 6.6 points per character, so a q of 80 keeps 12. The test stops a negative count from
  // being converted to an unsigned size.
  return std::string(cut_chars(label, most > 0 ? size_t(most) : 0));
}

void mod_strip(const ui::Ui& u, OndrilUi& st, const Live& live, Rect r) {
  ui::Painter& p = u.painter();
  const Rect c = style::section(p, r, "", "MODULATION  \u00B7  DRAG A SOURCE ONTO ANY KNOB", style::LFO);
  const Rect b{{r.max.x - 140, r.min.y + 4}, {r.max.x - 10, r.min.y + 24}};
  u.expose("ondril_open_mod", b);
  char buf[48];
  // Writes at most the buffer's size and adds no terminator, so the caption is the range up to
  // `end.out`.
  const auto end = fmt::format_to_n(buf, sizeof buf, "{} routings  \u203A", live.mods.size());
  const ui::Response resp = style::btn(u, b, "ondril_open_mod", std::string_view(buf, end.out), false);
  ui::hover_text(u, resp, "The whole modulation matrix, every envelope and LFO");
  if (resp.clicked) st.view = kViewMod;
  ondril_sources(u, st, live, {{c.min.x, c.min.y + 4}, {c.max.x, c.max.y + 4}}, kSynthSources);
}

}  // namespace ondril
