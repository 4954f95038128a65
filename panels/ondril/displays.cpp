/*
 * Draws the synth panel's oscillator swells and filter curve and runs the strip of modulation
 * sources. The swells and the curve split their work: the part that follows the set values goes
 * through a layer in st.layers under a key, and the part that follows live modulation is painted
 * directly on top. Whatever a layer's builder reads must therefore also be in its key, or an old
 * picture could stay on screen. OndrilUi also holds the thumbnails of user tables and the source
 * being dragged, which starts in the strip and ends on a knob in tk.
 */
#include "panels/ondril/displays.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/ondril/filter/response.h"
#include "panels/ondril/style_layers.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace ondril {

namespace tables = dsp::ondril::tables;
using style::Key;
using ui::Color;
using ui::Rect;
using ui::Vec2;

namespace {

ui::Shape line_shape(Vec2 a, Vec2 b, Color colour, float width) {
  ui::Shape s;
  s.kind = ui::Shape::Kind::Line;
  s.points = {a, b};
  s.color = colour;
  s.width = width;
  return s;
}

ui::Shape polyline_shape(std::span<const Vec2> points, Color colour, float width) {
  ui::Shape s;
  s.kind = ui::Shape::Kind::Polyline;
  // The points are copied, which lets curve_layer reuse one array for both filters.
  s.points.assign(points.begin(), points.end());
  s.color = colour;
  s.width = width;
  return s;
}

Rect shrunk(Rect r, float d) { return {{r.min.x + d, r.min.y + d}, {r.max.x - d, r.max.y - d}}; }

}  // namespace

uint32_t whole(double value) {
  // Written as a comparison so that a value that is not a number gives 0.
  if (!(value > 0.0)) return 0;
  // The cap comes before the cast because converting a double beyond the range of uint32_t is
  // undefined. So 2.5 gives 3 and 1e12 gives 4294967295.
  return uint32_t(std::min(std::round(value), 4294967295.0));
}

uint32_t table_slot(double value) {
  // Factory slots come first and user slots follow, so anything larger lands on the last user
  // slot.
  return std::min(whole(value), tables::kFactorySlots + uint32_t(kUserSlots) - 1);
}

std::shared_ptr<const tables::Display> ondril_display(OndrilUi& st, uint32_t slot) {
  if (slot < tables::kFactorySlots) return tables::display(slot);
  const uint32_t u = slot - tables::kFactorySlots;
  // An empty or unknown user slot shows factory table 0. swells_at dereferences the result
  // unchecked, so every path here has to yield a table.
  if (u >= kUserSlots || !st.derived.user[u]) return tables::display(0);
  // The key is made with the parse; a state set up without one still finds its thumbnail.
  std::string made;
  const std::string* key = &st.derived.user_keys[u];
  if (key->empty()) key = &(made = thumb_key(*st.derived.user[u]));
  if (auto it = st.thumbs.find(*key); it != st.thumbs.end()) return it->second;
  // The whole cache is dropped once it has grown past the limit, which lets it reach kThumbsMost +
  // 1 entries. Shared ownership keeps a thumbnail alive for a caller that still holds it.
  if (st.thumbs.size() > kThumbsMost) st.thumbs.clear();
  auto d = std::make_shared<const tables::Display>(tables::display_user(*st.derived.user[u]));
  st.thumbs.emplace(*key, d);
  return d;
}

// Name and slot number stay the same when a user table is replaced by another of the same name, so
// the table's own key joins the layer key. Factory slots need no addition.
Key with_table(Key key, const OndrilUi& st, uint32_t slot) {
  if (slot < tables::kFactorySlots) return key;
  const uint32_t u = slot - tables::kFactorySlots;
  if (u >= kUserSlots || !st.derived.user[u]) return key;
  return key.s(st.derived.user_keys[u]);
}

uint32_t swell_frame(double position, uint32_t frames) {
  const uint32_t F = std::max(frames, 1u);
  // The order of the comparisons sends a value that is not a number to 0. Position 0.5 of 256
  // frames is 127.5, which rounds to frame 128; zero frames are treated as one.
  const double p = position > 1.0 ? 1.0 : position >= 0.0 ? position : 0.0;
  return uint32_t(std::round(p * double(F - 1)));
}

// --- the swells ---

void swells_at(const ui::Ui& u, OndrilUi& st, Rect r, uint32_t osc, Color colour, bool active, uint32_t slot,
               double position, std::optional<double> live_pos) {
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, style::WELL);
  const std::shared_ptr<const tables::Display> display = ondril_display(st, slot);
  const uint32_t F = std::max(display->frames, 1u);
  // The key takes the whole frame rather than the raw position, so moves too small to reach
  // another frame leave it unchanged.
  const uint32_t frame = swell_frame(position, F);
  const std::string_view name = table_name(st, slot);
  const Rect inner = shrunk(r, 1);
  const Key key =
      with_table(Key::start("swell").s(name).u(slot).u(F).u(frame).rect(r).col(colour).u(active ? 1 : 0), st, slot);
  const style::Layer layer = st.layers.get(ui::Tessellation::current(), style::slot("swell", osc), key.done(),
                                           [&](style::Shapes& s) { style::swells(s, inner, *display, frame, colour, active); });
  layer.paint(p);
  // The live position is not part of the key, so it can change every frame without touching the
  // layer.
  if (live_pos && std::fabs(*live_pos - position) > kLiveMove) style::swell_live(p, inner, *display, float(*live_pos));
  p.rect(r, 4, style::LINE, 1);
}

// --- the filter curve ---

float curve_x(Rect r, float hz) {
  // A logarithmic axis with 16 Hz at the left edge and 16 * 1500 = 24000 Hz at the right. The
  // floor of 1 Hz keeps the logarithm finite for zero or negative input.
  return r.min.x + r.width() * std::log(std::max(hz, 1.0f) / 16.0f) / std::log(1500.0f);
}

float curve_y(Rect r, float db) {
  // The scale runs from -42 to 24 dB, and a value that is not a number falls to the bottom. In a
  // box 74 high, less 4 at top and bottom, one dB is one point, so 0 dB lies 46 above the lower
  // edge.
  const float d = db > 24.0f ? 24.0f : db >= -42.0f ? db : -42.0f;
  return (r.max.y - 4) - (d + 42.0f) / 66.0f * (r.height() - 8);
}

// Evenly spaced in pitch from 20 Hz at the first point to 20000 Hz at the last, inside the 16 to
// 24000 Hz axis, so the curve stops short of both edges.
float curve_hz(size_t i) { return 20.0f * std::pow(1000.0f, float(i) / float(kCurvePoints - 1)); }

void curve_points(Rect r, const dsp::ondril::filter::Settings& s, std::span<Vec2, kCurvePoints> out) {
  for (size_t i = 0; i < kCurvePoints; ++i) {
    const float hz = curve_hz(i);
    out[i] = {curve_x(r, hz), curve_y(r, dsp::ondril::filter::response_db(s, kCurveRate, hz))};
  }
}

namespace {
constexpr float kGridHz[3] = {100.0f, 1000.0f, 10000.0f};
constexpr std::string_view kGridText[3] = {"100", "1k", "10k"};
}  // namespace

void curve_layer(style::Shapes& shapes, Rect r, uint32_t selected, const CurveFilters& f) {
  for (float hz : kGridHz) {
    // The half offset centres a line of width 1 on a pixel column when one point is one pixel.
    const float x = std::round(curve_x(r, hz)) + 0.5f;
    shapes.push_back(line_shape({x, r.min.y}, {x, r.max.y}, style::LINE, 1));
  }
  const float zero = curve_y(r, 0);
  shapes.push_back(line_shape({r.min.x, zero}, {r.max.x, zero}, style::at_alpha(style::TEXT_FAINT, 89), 1));

  std::array<Vec2, kCurvePoints> pts;
  auto thin = [&](size_t k) {
    if (!f[k].on) return;
    curve_points(r, f[k].s, pts);
    shapes.push_back(polyline_shape(pts, style::at_alpha(style::LFO, 127), 1.2f));
  };
  // Any selection above 1 means neither filter is singled out, and both are drawn thin. Returning
  // here also keeps 1 - selected and f[selected] below within the two filters.
  if (selected > 1) {
    thin(0);
    thin(1);
    return;
  }
  // The other filter goes first so that the selected one lies over it. It leaves its points in
  // pts, which is why they are computed again below.
  thin(1 - selected);
  if (!f[selected].on) return;
  curve_points(r, f[selected].s, pts);
  style::grad(shapes, pts, style::at_alpha(style::ACCENT, 56), Color{}, r.max.y);
  style::glow(shapes, std::vector<Vec2>(pts.begin(), pts.end()), style::ACCENT, 1.8f);
}

namespace {
bool same(const dsp::ondril::filter::Settings& a, const dsp::ondril::filter::Settings& b) {
  // The mode is not compared: settings that differ in mode alone count as the same and get no live
  // curve.
  return a.cutoff == b.cutoff && a.res == b.res && a.morph == b.morph && a.mix == b.mix;
}
}  // namespace

void filter_curve_at(const ui::Ui& u, OndrilUi& st, Rect r, uint32_t selected, uint64_t slot, const CurveFilters& set,
                     const CurveFilters& moved, bool live) {
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, style::WELL);
  Key key = Key::start("fcurve").rect(r).u(selected).u(set[0].on ? 1 : 0).u(set[1].on ? 1 : 0);
  // These are all the settings the layer is drawn from. The moved settings stay out because their
  // curves are painted directly below.
  for (const CurveFilter& f : set) key = key.u(f.s.mode).f(f.s.cutoff).f(f.s.res).f(f.s.morph).f(f.s.mix);
  st.layers
      .get(ui::Tessellation::current(), style::slot("fcurve", slot), key.done(),
           [&](style::Shapes& s) { curve_layer(s, r, selected, set); })
      .paint(p);
  for (size_t k = 0; k < 3; ++k)
    widgets::num(p, {curve_x(r, kGridHz[k]) + 3, r.max.y - 7}, ui::Anchor::left_center(), kGridText[k], 8.5f,
                 style::TEXT_FAINT);
  if (live) {
    std::array<Vec2, kCurvePoints> pts;
    for (size_t k = 0; k < 2; ++k) {
      // A live curve appears only for a filter that is on and whose modulated settings differ from
      // the set ones; otherwise it would cover the same line.
      if (!set[k].on || same(set[k].s, moved[k].s)) continue;
      curve_points(r, moved[k].s, pts);
      p.polyline(pts, false, style::at_alpha(style::HIGHLIGHT, 229), 1.2f);
    }
  }
  if (!set[0].on && !set[1].on)
    widgets::text(p, r.centre(), ui::Anchor::center(), "Both filters off: straight to the amp", 10.5f, style::TEXT_FAINT);
  p.rect(r, 4, style::LINE, 1);
}

// --- the sources strip ---

SourceGrid source_grid(float w, size_t n) {
  // First finds how many chips fit at a pitch of 75, then how many rows that takes, then spreads
  // the chips evenly over those rows. Ten chips where eight fit need two rows and become five
  // columns, not eight and two. The lower bounds of 1 keep the divisions valid for no chips or a
  // very narrow strip.
  SourceGrid g;
  const float fit = std::floor((w + kChipGap) / 75.0f);
  g.first_cols = fit >= 1.0f ? size_t(fit) : 1;
  g.rows = std::max<size_t>((n + g.first_cols - 1) / g.first_cols, 1);
  g.cols = std::max<size_t>((n + g.rows - 1) / g.rows, 1);
  g.chip_w = (w - kChipGap * float(g.cols - 1)) / float(g.cols);
  return g;
}

namespace {
// The chips' test ids, one per source.
constexpr std::string_view kChipIds[kSources] = {
    "tsrc.0",  "tsrc.1",  "tsrc.2",  "tsrc.3",  "tsrc.4",  "tsrc.5",  "tsrc.6",  "tsrc.7",
    "tsrc.8",  "tsrc.9",  "tsrc.10", "tsrc.11", "tsrc.12", "tsrc.13", "tsrc.14", "tsrc.15",
    "tsrc.16", "tsrc.17", "tsrc.18", "tsrc.19", "tsrc.20", "tsrc.21", "tsrc.22"};
}  // namespace

void ondril_sources(const ui::Ui& u, OndrilUi& st, const Live& live, Rect r, std::span<const uint32_t> sources) {
  ui::Painter& p = u.painter();
  const SourceGrid g = source_grid(r.width(), sources.size());
  for (size_t k = 0; k < sources.size(); ++k) {
    const uint32_t s = std::min<uint32_t>(sources[k], kSources - 1);
    const float x = r.min.x + float(k % g.cols) * (g.chip_w + kChipGap);
    const float y = r.min.y + 29.0f * float(k / g.cols);
    // Chips are laid out row by row, so once one does not fit, none after it would. One point of
    // overhang is allowed.
    if (y + kChipH > r.max.y + 1) break;
    const Rect chip{{x, y}, {x + g.chip_w, y + kChipH}};
    u.expose(kChipIds[s], chip);
    const ui::Response resp = ui::sense(u, chip, u.make_id("tsrc", int64_t(s)));
    // The drag is kept in st because the knobs are other widgets: tk reads it there and clears it
    // when a knob takes the drop.
    if (resp.drag_started) st.src_drag = SrcDrag{s, chip.centre()};
    const bool dragged = resp.dragged || (st.src_drag && st.src_drag->source == s);
    const bool used =
        std::any_of(live.mods.begin(), live.mods.end(), [&](const dsp::ondril::ModRow& m) { return m.source == s; });
    const Color family = style::src_col(int(s));
    p.rect_filled(chip, 4, resp.hovered || dragged ? style::FILL_HOT : style::FILL);
    p.rect(chip, 4, used ? style::at_alpha(family, 140) : style::LINE, 1);

    // Sources 15 to 18 are the macros, whose level is shown even when nothing is live. The
    // absolute value lets negative swings light the bar as well.
    const float level = live.live || (s >= 15 && s <= 18) ? std::fabs(live.vals[s]) : 0.0f;
    style::activity(p, {{x + 6, y + 5}, {x + 9, y + 19}}, family, level);

    const float c = y + kChipH / 2;
    // The clip keeps a long label off the grip dots. It has to be popped before they are drawn,
    // since they lie in the 12 points it cuts away.
    p.push_clip({{x, y}, {chip.max.x - 12, chip.max.y}});
    style::spaced(p, ui::Anchor::left_center(), src_short(s), used ? style::mix(family, style::TEXT, 0.4f) : style::TEXT_DIM,
                  {x + 14, c}, 8.6f, 0.9f);
    p.pop_clip();
    for (float dy : {-4.0f, 0.0f, 4.0f}) p.circle_filled({chip.max.x - 7, c + dy}, 0.9f, style::TEXT_FAINT);
    if (resp.hovered)
      ui::hover_text(u, resp, fmt::format("{}: drag onto any knob to modulate it", dsp::ondril::MOD_SOURCES[s]));
  }
}

}  // namespace ondril
