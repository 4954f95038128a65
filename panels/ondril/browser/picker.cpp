/*
 * Lays out the wavetable slots by category, draws them as a scrolling grid and previews one of
 * them. picker_geom() fixes columns, row heights and the side pane from the body; picker_grid()
 * and picker_preview() must be given that same geometry. The grid returns the chosen slot, the
 * wish to close and the slot to preview, and leaves acting on them to its caller. The scroll
 * offset lives in the panel state, while the slot lists, headings and ids are made on first use
 * and kept.
 */
#include "panels/ondril/browser/picker.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/recipes.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/style_layers.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace ondril::browser {

namespace tables = dsp::ondril::tables;
using ui::Rect;

namespace {

constexpr uint32_t kLastSlot = tables::kFactorySlots + kUserSlots - 1;
constexpr std::string_view kUserText = "a table made with synth_wavetable_make, stored with this instrument";

// Every category's slots, made once.
const std::array<std::vector<uint32_t>, kCategories.size()>& lists() {
  // Slots are walked in rising order, so each list comes out sorted. A slot whose category is
  // missing from kCategories would be in no list and could not be picked.
  static const auto made = [] {
    std::array<std::vector<uint32_t>, kCategories.size()> l;
    for (uint32_t s = 0; s <= kLastSlot; ++s)
      for (size_t c = 0; c < kCategories.size(); ++c)
        if (slot_category(s) == kCategories[c]) {
          l[c].push_back(s);
          break;
        }
    return l;
  }();
  return made;
}

}  // namespace

std::span<const uint32_t> category_slots(size_t c) {
  // A category past the end gives an empty span instead of reading outside the array.
  if (c >= kCategories.size()) return {};
  return lists()[c];
}

std::string_view slot_category(uint32_t slot) {
  // Slots run through three ranges: DEFS first, then RECIPES counted from DEFS.size(), so that
  // slot DEFS.size() reads RECIPES[0], then the user slots. slot_description() must keep the same
  // limits.
  if (slot < tables::DEFS.size()) return tables::DEFS[slot].category;
  if (slot < tables::kFactorySlots) return dsp::ondril::recipes::RECIPES[slot - tables::DEFS.size()].category;
  return "user";
}

std::string_view slot_description(uint32_t slot) {
  if (slot < tables::DEFS.size()) return tables::DEFS[slot].description;
  if (slot < tables::kFactorySlots) return dsp::ondril::recipes::RECIPES[slot - tables::DEFS.size()].description;
  return kUserText;
}

PickerGeom picker_geom(Rect body) {
  PickerGeom g;
  // The preview is 300 points wide, so 312 leaves a gap of 12 beside the grid.
  g.side = body.width() > 900 ? 312.0f : 0.0f;
  g.grid = {body.min, {body.max.x - g.side, body.max.y}};
  const float w = g.grid.width();
  const float fit = std::floor(w / 150.0f);
  // Columns want at least 150 points each, but there are never fewer than 3 or more than 13. The
  // comparison is made on the float, so a tiny or negative width is not cast to size_t. A grid
  // 1000 wide gets 6 columns, and (13 + 5) / 6 gives 3 rows.
  g.cols = fit >= 13.0f ? 13 : fit >= 3.0f ? size_t(fit) : 3;
  g.cw = (w - 8) / float(g.cols);
  g.rows = (kCategories.size() + g.cols - 1) / g.cols;
  for (size_t r = 0; r < g.rows; ++r) {
    size_t most = 0;
    for (size_t c = r * g.cols; c < std::min((r + 1) * g.cols, kCategories.size()); ++c)
      most = std::max(most, category_slots(c).size());
    // The longest category sets the height of its grid row: 18 points of heading, 18 per entry and
    // 10 of space below. 10 entries give 208.
    g.heights[r] = 28.0f + 18.0f * float(most);
    g.total += g.heights[r];
  }
  return g;
}

namespace {

// The capitals of every category, made once.
const std::array<std::string, kCategories.size()>& caps() {
  static const auto made = [] {
    std::array<std::string, kCategories.size()> c;
    for (size_t i = 0; i < c.size(); ++i) c[i] = style::upper(kCategories[i]);
    return c;
  }();
  return made;
}

// The entries' test ids, one per slot.
std::string_view entry_id(uint32_t slot) {
  // The strings are static because callers receive views into them.
  static const auto ids = [] {
    std::array<std::string, kLastSlot + 1> made;
    for (uint32_t s = 0; s <= kLastSlot; ++s) made[s] = fmt::format("ondril_tab.{}", s);
    return made;
  }();
  return ids[std::min(slot, kLastSlot)];
}

}  // namespace

PickerHits picker_grid(const ui::Ui& u, OndrilUi& st, const PickerGeom& g, ui::Color accent, uint32_t selected) {
  PickerHits hits;
  const ui::Input& in = u.input();
  if (in.pointer && g.grid.contains(*in.pointer)) st.pick_scroll -= in.smooth_scroll.y;
  // Clamped on every frame, not just after a scroll, since a resized body can lower the largest
  // offset.
  st.pick_scroll = std::clamp(st.pick_scroll, 0.0f, g.scroll_most());

  ui::Painter& p = u.painter();
  p.push_clip(g.grid);
  std::optional<uint32_t> hovered;
  float row_top = g.grid.min.y - st.pick_scroll;
  for (size_t r = 0; r < g.rows; ++r) {
    for (size_t c = r * g.cols; c < std::min((r + 1) * g.cols, kCategories.size()); ++c) {
      const float Lx = g.grid.min.x + g.cw * float(c % g.cols);
      style::label(p, ui::Anchor::left_center(), caps()[c], style::at_alpha(accent, 229), {Lx + 6, row_top + 8});
      const std::span<const uint32_t> slots = category_slots(c);
      for (size_t k = 0; k < slots.size(); ++k) {
        const float y = row_top + 18 + 18 * float(k);
        const Rect entry{{Lx, y}, {Lx + g.cw - 8, y + 17}};
        // Entries wholly above or below the grid are skipped before they are exposed or sensed, so
        // they take no pointer.
        if (entry.max.y <= g.grid.min.y || entry.min.y >= g.grid.max.y) continue;
        const uint32_t slot = slots[k];
        u.expose(entry_id(slot), entry);
        const ui::Response resp = ui::sense(u, entry, u.make_id("ondril_tab", int64_t(slot)));
        if (slot == selected)
          p.rect_filled(entry, 3, style::at_alpha(accent, 45));
        else if (resp.hovered)
          p.rect_filled(entry, 3, style::FILL_HOT);
        widgets::text_clipped(p, {{Lx + 6, y}, entry.max}, table_name(st, slot),
                              slot == selected ? style::TEXT : style::TEXT_DIM, 11.0f);
        if (resp.hovered) hovered = slot;
        // The second press of a double click sends the table again and closes the picker (its
        // release comes after the close).
        if (resp.clicked || resp.double_clicked) hits.chosen = slot;
        if (resp.double_clicked) hits.close = true;
      }
    }
    row_top += g.heights[r];
  }
  p.pop_clip();
  hits.preview = hovered ? *hovered : selected;
  return hits;
}

void picker_preview(const ui::Ui& u, OndrilUi& st, Rect outer, Rect body, const PickerGeom& g, ui::Color accent,
                    uint32_t slot) {
  ui::Painter& p = u.painter();
  if (g.side == 0) {
    // The text ends 92 points from the right edge, clear of the Done button, which starts at 82.
    widgets::text_clipped(p, {{outer.min.x + 330, outer.min.y + 4}, {outer.max.x - 92, outer.min.y + 26}},
                          slot_description(slot), style::TEXT_DIM, 11.0f);
    return;
  }
  const float x = body.max.x - 300, y0 = body.min.y;
  const Rect box{{x, y0}, {body.max.x, y0 + 170}};
  p.rect_filled(box, 4, style::WELL);
  const std::shared_ptr<const tables::Display> display = ondril_display(st, slot);
  const uint32_t frames = std::max(display->frames, 1u);
  const Rect inner{{box.min.x + 1, box.min.y + 1}, {box.max.x - 1, box.max.y - 1}};
  // The key covers the slot, frame count, box and accent that the drawing uses; anything new the
  // drawing depends on belongs in it too.
  const uint64_t key = with_table(style::Key::start("pickview").u(slot).u(frames).rect(box).col(accent), st, slot).done();
  st.layers
      .get(ui::Tessellation::current(), style::slot("pickview", 0), key,
           [&](style::Shapes& s) { style::swells(s, inner, *display, 0, accent, true); })
      .paint(p);
  p.rect(box, 4, style::LINE, 1);
  widgets::text(p, {x, y0 + 188}, ui::Anchor::left_center(), table_name(st, slot), 15.0f, style::TEXT);
  char buf[64];
  // format_to_n stops at the end of the buffer, and `end.out` marks what was really written, so no
  // terminator is needed.
  const auto end = fmt::format_to_n(buf, sizeof buf, "{}  \u00B7  {} FRAMES", style::upper(slot_category(slot)), frames);
  style::label(p, ui::Anchor::left_center(), std::string_view(buf, end.out), style::at_alpha(accent, 229), {x, y0 + 208});
  widgets::paragraph(p, {x, y0 + 222}, slot_description(slot), 300.0f, 11.5f, style::TEXT_DIM);
}

void close_picker(OndrilUi& st) {
  st.picker.reset();
  // Without this the next opening would start at the old scroll offset.
  st.pick_scroll = 0.0f;
}

}  // namespace ondril::browser
