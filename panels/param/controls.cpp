/*
 * Draws small controls afresh on each call from the state the caller passes in, and keeps nothing
 * between calls. A click is only reported, so the caller must store the new value and pass it back
 * before the control shows it.
 */
#include "panels/param/controls.h"

#include <algorithm>

#include "panels/ui/sense.h"

namespace param {

namespace {
// Nothing shortens the text, so a label wider than the box spills out equally on both sides.
void centred_text(ui::Painter& p, ui::Rect r, float size, ui::Color c, std::string_view t) {
  ui::Vec2 sz = p.text_size(ui::Family::Ui, size, t);
  ui::Vec2 m = r.centre();
  p.text({m.x - sz.x / 2, m.y - sz.y / 2}, ui::Family::Ui, size, c, t);
}
// Half the box height, held to 9 to 11: a height of 20 gives 10, a height of 30 gives 11.
float label_size(ui::Rect box) { return std::clamp(box.height() * 0.5f, 9.0f, 11.0f); }
ui::Rect inset(ui::Rect r, float d) { return {{r.min.x + d, r.min.y + d}, {r.max.x - d, r.max.y - d}}; }
}  // namespace

ui::Response toggle_box(const ui::Ui& ui, ui::Rect box, ui::Id id, std::string_view label, bool on, ui::Color accent) {
  ui::Response r = ui::sense(ui, box, id);
  ui::Painter& p = ui.painter();
  p.rect_filled(box, 4, on ? accent : ui::Color::hex(r.hovered ? 0x363B42 : 0x2A2E33));
  p.rect(box, 4, ui::Color::hex(0x0A0B0C), 1);
  centred_text(p, box, label_size(box), on ? ui::Color::hex(0x0D0E10) : ui::Color::hex(0xD9DCE1), label);
  return r;
}

std::optional<size_t> segments(const ui::Ui& ui, ui::Rect box, ui::Id id, const std::vector<std::string>& options,
                               size_t selected, ui::Color accent) {
  ui::Painter& p = ui.painter();
  p.rect_filled(box, 4, ui::Color::hex(0x0D0E10));
  p.rect(box, 4, ui::Color::hex(0x0A0B0C), 1);
  // Leaves before the division by the count, with the empty frame already drawn.
  if (options.empty()) return std::nullopt;
  const float w = box.width() / float(options.size());
  std::optional<size_t> picked;
  for (size_t i = 0; i < options.size(); ++i) {
    // Neighbours compute their shared edge alike: 90 wide with three options splits at 30 and 60.
    ui::Rect seg{{box.min.x + w * float(i), box.min.y}, {box.min.x + w * float(i + 1), box.max.y}};
    ui::Response r = ui::sense(ui, seg, id.with(int64_t(i)));
    if (i == selected) p.rect_filled(inset(seg, 1), 3, accent);
    else if (r.hovered) p.rect_filled(inset(seg, 1), 3, ui::Color::hex(0x2A2E33));
    centred_text(p, seg, label_size(box), i == selected ? ui::Color::hex(0x0D0E10) : ui::Color::hex(0x9AA0A9), options[i]);
    // Clicking the selected segment answers nothing, so an answer always means a change.
    if (r.clicked && i != selected) picked = i;
  }
  return picked;
}

void caption(ui::Painter& p, ui::Vec2 centre, std::string_view text, ui::Color color) {
  const float size = 9.0f;
  ui::Vec2 sz = p.text_size(ui::Family::Ui, size, text);
  p.text({centre.x - sz.x / 2, centre.y - sz.y / 2}, ui::Family::Ui, size, color, text);
}

}  // namespace param
