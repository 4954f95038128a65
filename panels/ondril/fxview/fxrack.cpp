/*
 * Works out the parts of the effect page that do not touch the host: captions, rectangles, chain
 * orders and the rows of each unit, plus the painting of a tile. The page templates read the
 * host's values, pass them in here, then draw the result or send it as a command. An order lists
 * unit indexes by rack position; an edit returns a new order or none and leaves the given one
 * untouched. Captions, unit rows and id names are tables built on first use and not changed
 * afterwards, so views and references into them stay valid from frame to frame.
 */
#include "panels/ondril/fxview/fxrack.h"

namespace ondril::fxview {

namespace {

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends(std::string_view s, std::string_view suffix) {
  // The length check comes first because the subtraction would wrap for a name shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The unit a rack row belongs to.
uint32_t unit_of(uint32_t row) {
  // Takes the first unit whose end lies past the row; rows beyond the last end count as unit 16.
  uint32_t unit = 0;
  while (unit + 1 < 17 && end_row(unit) <= row) ++unit;
  return unit;
}

constexpr uint32_t kRackRows = 139;

}  // namespace

std::string make_caption(std::string_view name, std::string_view unit) {
  // For "fx_eq_low_db" and unit "eq" the name shrinks to "eq_low_db", "_low_db", "low_db" and
  // "low", giving "LOW". An empty unit is skipped below, since it matches any name and removing
  // nothing would loop forever.
  if (starts(name, "fx_")) name.remove_prefix(3);
  while (!unit.empty() && starts(name, unit)) name.remove_prefix(unit.size());
  while (starts(name, "_")) name.remove_prefix(1);
  for (std::string_view suffix : {"_ms", "_db", "_hz", "_s"})
    while (ends(name, suffix)) name.remove_suffix(suffix.size());
  std::string out(name);
  for (char& ch : out) {
    if (ch == '_') ch = ' ';
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  }
  return out;
}

std::string_view caption(uint32_t row) {
  static const std::array<std::string, kRackRows> captions = [] {
    std::array<std::string, kRackRows> c;
    for (uint32_t i = 0; i < kRackRows; ++i) {
      const uint32_t row = dsp::ondril::kFxRow + i;
      c[i] = make_caption(dsp::ondril::PARAMS[row].name, dsp::ondril::FX_UNITS[unit_of(row)]);
    }
    return c;
  }();
  if (row < dsp::ondril::kFxRow || row >= dsp::ondril::kFxRow + kRackRows) return {};
  return captions[row - dsp::ondril::kFxRow];
}

Band band_of(float W) {
  if (W / 17 >= 74) return {17, 80};
  return {9, 130};
}

ui::Rect tile_rect(ui::Rect content, size_t per_row, size_t k) {
  const float n = float(per_row);
  // Tiles share the width left after the 10-point gaps: 890 points with 9 per row give (890 - 80)
  // / 9 = 90 each, so tile 10 starts 100 right and 50 down.
  const float w = (content.width() - (10 * n - 10)) / n;
  const float x = content.min.x + (w + 10) * float(k % per_row);
  const float y = content.min.y + 50 * float(k / per_row);
  return {{x, y}, {x + w, y + 42}};
}

size_t position_of(const Order& order, uint32_t unit) {
  return size_t(std::find(order.begin(), order.end(), unit) - order.begin());
}

std::optional<Order> dropped(const Order& order, uint32_t dragged, uint32_t target) {
  if (dragged == target || dragged >= 17 || target >= 17) return std::nullopt;
  std::array<uint32_t, 16> rest{};
  size_t n = 0, t = 0;
  for (const uint32_t unit : order)
    if (unit != dragged) {
      if (unit == target) t = n;
      rest[n++] = unit;
    }
  if (n != 16) return std::nullopt;
  // `t` indexes the list without the dragged unit. In the order 0..16, dragging 2 onto 5 finds 5
  // at index 4 and inserts at 5, just after it; dragging 5 onto 2 inserts at 2, just before it.
  if (position_of(order, dragged) < position_of(order, target)) ++t;
  t = std::min(t, n);
  Order out{};
  size_t j = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == t) out[j++] = dragged;
    if (i < n) out[j++] = rest[i];
  }
  return out;
}

std::optional<Order> moved(const Order& order, size_t k, bool later) {
  if (k >= 17 || (later && k == 16) || (!later && k == 0)) return std::nullopt;
  Order out = order;
  std::swap(out[k], out[later ? k + 1 : k - 1]);
  return out;
}

nlohmann::json order_args(const Order& order, std::string_view track) {
  nlohmann::json names = nlohmann::json::array();
  for (const uint32_t unit : order) names.push_back(std::string(dsp::ondril::FX_UNITS[unit]));
  return nlohmann::json{{"fx_order", std::move(names)}, {"track", std::string(track)}};
}

uint32_t shown_unit(std::optional<uint32_t> sel, const Order& order, const std::array<bool, 17>& on) {
  // A selected unit stays shown even while it is off.
  if (sel && *sel < 17) return *sel;
  for (const uint32_t unit : order)
    if (on[unit]) return unit;
  return kReverb;
}

Layout layout(ui::Rect r, float band_h, bool others_on) {
  Layout l;
  l.band = {r.min, {r.max.x, r.min.y + band_h}};
  const float top = l.band.max.y + 10;
  const float rw = std::clamp(r.width() * 0.3f, 260.0f, 380.0f);
  l.right = {{r.max.x - rw, top}, r.max};
  const float space = r.max.y - top;
  const float h = others_on ? std::min(std::clamp(space * 0.46f, 220.0f, 330.0f), space) : space;
  l.page = {{r.min.x, top}, {r.max.x - rw - 10, top + h}};
  // The overview needs more than 120 points below the page; otherwise that space stays empty and
  // the page keeps its reduced height.
  if (others_on && r.max.y - l.page.max.y > 120) l.overview = ui::Rect{{r.min.x, l.page.max.y + 10}, {l.page.max.x, r.max.y}};
  return l;
}

Grid knob_grid(size_t n, float w, float a) {
  Grid g;
  // Without knobs the grid keeps 0 rows, and the division by the column count below is avoided.
  if (n == 0) return g;
  g.cols = std::min(size_t(std::max(1.0f, std::floor(w / 102))), n);
  g.rows = (n + g.cols - 1) / g.cols;
  // Seven knobs in 520 by 300 points make 5 columns and 2 rows; 300 / 2 - 44 = 106 is held to 58,
  // and the offset is (300 - 2 * 104) / 2 = 46.
  g.size = std::min(std::max(a / float(g.rows) - 44, 30.0f), 58.0f);
  g.offset = std::max(0.0f, (a - float(g.rows) * (g.size + 46)) / 2);
  return g;
}

const UnitRows& unit_rows(uint32_t unit) {
  static const std::array<UnitRows, 17> all = [] {
    std::array<UnitRows, 17> a;
    for (uint32_t u = 0; u < 17; ++u) {
      UnitRows& r = a[u];
      for (uint32_t row = first_control(u); row < end_row(u); ++row) {
        const int kind = dsp::ondril::kind(row);
        if (kind >= 2) {
          r.line[r.n_line++] = row;
        } else {
          r.knobs[r.n_knobs++] = row;
          // Continuous rows go into both lists, so `smooth` is a subset of `knobs` in the same
          // order.
          if (kind == 0) r.smooth[r.n_smooth++] = row;
        }
      }
    }
    return a;
  }();
  return all[std::min<uint32_t>(unit, 16)];
}

void tile_look(ui::Painter& p, ui::Rect t, uint32_t unit, size_t k, bool on, bool shown, bool hovered) {
  p.rect_filled(t, 5, hovered ? style::FILL_HOT : on ? style::FILL : style::WELL);
  p.rect(t, 5, shown ? style::at_alpha(style::ACCENT, 204) : on ? style::LINE_HOT : style::LINE, 1);
  // The click test in `ondril_fxrack` uses this same lamp centre, so both must move together.
  const ui::Vec2 lamp{t.min.x + 12, t.min.y + 13};
  if (on) {
    p.circle_filled(lamp, 6, style::at_alpha(style::ACCENT, 35));
    p.circle_filled(lamp, 3.2f, style::ACCENT);
  } else {
    p.circle(lamp, 3.2f, style::TEXT_FAINT, 1.2f);
  }
  char buf[4];
  const auto end = fmt::format_to_n(buf, sizeof buf, "{}", k + 1);
  style::label(p, ui::Anchor::right_center(), std::string_view(buf, end.out), kSlate, {t.max.x - 7, lamp.y});
  widgets::text_clipped(p, {{t.min.x + 8, t.min.y + 21}, {t.max.x - 4, t.max.y - 2}}, dsp::ondril::FX_UNITS[unit],
                        on ? style::TEXT : style::TEXT_FAINT, 11.5f);
}

namespace detail {

namespace {
// N is deduced from the literal's length, so a prefix of any length can be passed.
template <size_t N>
struct Names {
  std::array<std::string, 17> v;
  explicit Names(const char (&prefix)[N]) {
    for (size_t i = 0; i < 17; ++i) v[i] = std::string(prefix) + std::to_string(i);
  }
};
}  // namespace

std::string_view tile_name(uint32_t unit) {
  static const Names names("ondril_fxtile.");
  return names.v[std::min<uint32_t>(unit, 16)];
}

std::string_view overview_name(uint32_t unit) {
  static const Names names("ondril_fxov.");
  return names.v[std::min<uint32_t>(unit, 16)];
}

}  // namespace detail

}  // namespace ondril::fxview
