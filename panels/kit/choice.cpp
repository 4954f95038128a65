#include "panels/kit/choice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/fonts.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace kit {

namespace {

ui::Rect shrunk(ui::Rect r, float by) { return {{r.min.x + by, r.min.y + by}, {r.max.x - by, r.max.y - by}}; }

// The open flag of a drop-down's list, and whether the list was open when the present press
// began: ImGui closes a popup as soon as the pointer goes down outside it, so without this the
// release on the control would open the list again at once.
struct DropSt {
  bool open_at_press = false;
};
}  // namespace

SelectedLook selected_look(ui::Color accent) {
  return {ui::mix(palette::kControl, accent, 0.3f), ui::mix(palette::kOutline, accent, 0.65f), ui::mix(accent, palette::kWhite, 0.35f)};
}

float choice_label_size(float height) { return std::clamp(height * 0.56f, 9.0f, 11.0f); }

namespace {
// The smallest a choice's label is set to fit its place before it is cut with "…".
constexpr float kLabelFloor = 8.0f;

// The size at which `label` fits `width` points: `size`, else smaller in half points down to the
// floor (where it may still not fit).
float fitting_size(ui::Painter& p, std::string_view label, float size, float width) {
  while (size > kLabelFloor && widgets::text_width(p, label, size) > width) size = std::max(kLabelFloor, size - 0.5f);
  return size;
}
}  // namespace

ui::Response toggle_at(const ui::Ui& ui, ui::Rect r, ui::Id id, std::string_view label, bool on, ui::Color accent) {
  ui::Response resp = ui::sense(ui, r, id, ui::Focus::Take);
  ui::Painter& p = ui.painter();
  const SelectedLook look = selected_look(accent);
  p.rect_filled(r, 3, on ? look.fill : resp.hovered ? palette::kControlHover : palette::kControl);
  p.rect(r, 3, on ? look.border : palette::kOutline, 1.0f);
  widgets::text(p, r.centre(), ui::Anchor::center(), label,
                fitting_size(p, label, choice_label_size(r.height()), r.width() - 6),
                on ? look.text : resp.hovered ? palette::kText : palette::kTextDim);
  return resp;
}

std::optional<size_t> segmented_at(const ui::Ui& ui, ui::Rect r, ui::Id id, const std::vector<std::string_view>& labels,
                                   size_t selected, ui::Color accent) {
  ui::Painter& p = ui.painter();
  const float w = r.width() / float(std::max<size_t>(labels.size(), 1));
  // Segments too narrow for a label even at the smallest label size make a drop-down of the same
  // labels in the same place, so that the selected label and every other stay readable.
  for (std::string_view label : labels)
    if (widgets::text_width(p, label, kLabelFloor) > w - 4) return dropdown_at(ui, r, id, labels, selected);
  p.rect_filled(r, 3, palette::kWell);
  std::optional<size_t> result;
  const SelectedLook look = selected_look(accent);
  const float size = choice_label_size(r.height());
  for (size_t i = 0; i < labels.size(); ++i) {
    const ui::Rect seg{{r.min.x + float(i) * w, r.min.y}, {r.min.x + float(i + 1) * w, r.max.y}};
    ui::Response resp = ui::sense(ui, seg, id.with(i), ui::Focus::Take);
    ui::Color text = palette::kTextDim;
    if (i == selected) {
      p.rect_filled(shrunk(seg, 1), 2, look.fill);
      p.rect(shrunk(seg, 1), 2, look.border, 1.0f);
      text = look.text;
    } else if (resp.hovered) {
      p.rect_filled(shrunk(seg, 1), 2, palette::kControl);
      text = palette::kText;
    }
    // A label wider than its segment is set smaller, down to a legible floor, and only then cut
    // with "…" inside it rather than running into its neighbours.
    const ui::Rect room{{seg.min.x + 2, seg.min.y}, {seg.max.x - 2, seg.max.y}};
    const float fit = fitting_size(p, labels[i], size, room.width());
    if (widgets::text_width(p, labels[i], fit) > room.width())
      widgets::text_clipped(p, room, labels[i], text, fit);
    else
      widgets::text(p, seg.centre(), ui::Anchor::center(), labels[i], fit, text);
    if (resp.clicked && i != selected) result = i;
  }
  p.rect(r, 3, palette::kOutline, 1.0f);
  return result;
}

void drop_press(const ui::Ui& ui, ui::Rect r, ui::Id id) {
  const ImGuiID popup = drop_popup(id);
  // Note whether the list was open when the press on the control began, before anything closes it.
  const bool pressed_here = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ui.input().pointer && r.contains(*ui.input().pointer);
  if (pressed_here) ui.memory().insert(id, DropSt{ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)});
}

unsigned drop_popup(ui::Id id) { return ui::imgui_id(id.with("popup")); }

void drop_toggle(const ui::Ui& ui, ui::Id id, const ui::Response& box) {
  const ImGuiID popup = drop_popup(id);
  if (box.clicked) {
    const DropSt* st = ui.memory().get<DropSt>(id);
    const bool was_open = (st && st->open_at_press) || ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
    if (was_open) {
      ImGuiContext& g = *ImGui::GetCurrentContext();
      for (int n = 0; n < g.OpenPopupStack.Size; ++n)
        if (g.OpenPopupStack[n].PopupId == popup) {
          ImGui::ClosePopupToLevel(n, true);
          break;
        }
    } else
      ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    ui.memory().remove<DropSt>(id);
  }
}

std::optional<size_t> drop_list(const ui::Ui& ui, ui::Rect r, ui::Id id, const ui::Response& box,
                                std::span<const std::string_view> labels, size_t selected, float max_height) {
  const ImGuiID popup = drop_popup(id);
  drop_toggle(ui, id, box);

  std::optional<size_t> result;
  // The list's rows in the "ui" family at 11 points, like the closed box.
  const ui::FontSet* fonts = ui.painter().fonts();
  ImFont* font = fonts ? fonts->pick(ui::Family::Ui, 11.0f) : nullptr;
  if (font) ImGui::PushFont(font);
  // Below the box; above it when the list would run past the bottom of the display and fits
  // above, so that every row can be reached. The list's height is known before it is drawn: its
  // rows are 11-point lines (at the fonts' scale) apart by the item spacing, inside the padding.
  // A list taller than the limit keeps the limit and scrolls.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = 11.0f * (fonts && fonts->scale() > 0 ? fonts->scale() : 1.0f);
  const float limit = max_height > 0 ? max_height : FLT_MAX;
  const float list_h = std::min(limit, float(labels.size()) * (line + style.ItemSpacing.y) - style.ItemSpacing.y +
                                           2 * (style.WindowPadding.y + style.PopupBorderSize));
  const bool above = r.max.y + list_h > ImGui::GetIO().DisplaySize.y && r.min.y - list_h >= 0;
  if (above)
    ImGui::SetNextWindowPos({r.min.x, r.min.y}, ImGuiCond_Always, {0.0f, 1.0f});
  else
    ImGui::SetNextWindowPos({r.min.x, r.max.y});
  ImGui::SetNextWindowSizeConstraints({r.width(), 0}, {FLT_MAX, limit});
  if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    if (font) ImGui::SetWindowFontScale(11.0f * (fonts->scale() > 0 ? fonts->scale() : 1.0f) / font->FontSize);
    for (size_t i = 0; i < labels.size(); ++i) {
      ImGui::PushID(int(i));
      const std::string label(labels[i]);
      if (ImGui::Selectable(label.c_str(), i == selected)) result = i;
      // Each row reports itself as a menu entry, so that a host can pick it by its text.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      ui.expose("menu:" + label, ui::Rect{{a.x, a.y}, {b.x, b.y}});
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  if (font) ImGui::PopFont();
  return result;
}

std::optional<size_t> dropdown_at(const ui::Ui& ui, ui::Rect r, ui::Id id, const std::vector<std::string_view>& labels,
                                  size_t selected) {
  drop_press(ui, r, id);
  ui::Response resp = ui::sense(ui, r, id);
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 3, resp.hovered ? palette::kControlHover : palette::kControl);
  p.rect(r, 3, palette::kOutline, 1.0f);
  const std::string_view shown = selected < labels.size() ? labels[selected] : std::string_view("\u2014");
  const ui::Rect room{{r.min.x + 7, r.min.y}, {r.max.x - 14, r.max.y}};
  widgets::text_clipped(p, room, shown, palette::kText, fitting_size(p, shown, 11.0f, room.width()));
  const float x = r.max.x - 9, cy = r.centre().y;
  p.triangle_filled({x - 3, cy - 1.5f}, {x + 3, cy - 1.5f}, {x, cy + 2.5f}, palette::kTextDim);
  return drop_list(ui, r, id, resp, labels, selected);
}

}  // namespace kit
