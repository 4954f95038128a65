/*
 * Wraps ImGui's one-line text input so that it fits the panels' look, and builds the search field
 * on top of it. search_field paints the well first, runs text_edit over the part between magnifier
 * and clear button, and then adds what depends on the result: the focus outline and the clear
 * button. The text belongs to the caller and is edited in place.
 */
#include "panels/wx/search.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "panels/theme/palette.h"
#include "panels/ui/fonts.h"
#include "panels/ui/sense.h"
#include "panels/wx/icon.h"

namespace wx {

TextEdit text_edit(const ui::Ui& ui, ui::Rect area, ui::Id id, std::string& text, std::string_view hint, float size,
                   ui::Color hint_colour, bool focus) {
  // ImGui's own frame is made transparent: the caller paints the field's background and lines.
  const ui::FontSet* fonts = ui.painter().fonts();
  ImFont* font = fonts ? fonts->pick(ui::Family::Ui, size) : nullptr;
  if (font) ImGui::PushFont(font);
  // Turns the font's pixel size back into points: 24 pixels at scale 2 are 12 points, so a
  // 12-point request gets a window scale of 1. Without a font the ratio is 1 as well.
  const float baked = font ? font->FontSize / (fonts->scale() > 0 ? fonts->scale() : 1.0f) : size;
  ImGui::SetWindowFontScale(size / baked);
  const float fs = ImGui::GetFontSize();
  // fs must be read after the font and window scale are set, since this padding centres the line
  // in the area by it.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, std::max((area.height() - fs) / 2, 0.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, hint_colour.to_imgui());
  // The override id seeds the fixed "##text" label, which keeps several fields in one window
  // apart.
  ImGui::PushOverrideID(ui::imgui_id(id));
  ImGui::SetCursorScreenPos({area.min.x, area.min.y});
  ImGui::SetNextItemWidth(std::max(area.width(), 1.0f));
  const std::string h(hint);
  // Offset 0 means the next item, so nothing may be submitted between this call and the input.
  if (focus) ImGui::SetKeyboardFocusHere(0);
  const bool changed = ImGui::InputTextWithHint("##text", h.c_str(), &text);
  ui::Response resp;
  resp.id = id;
  resp.rect = area;
  // These queries describe the last submitted item, so they have to follow the input directly.
  resp.hovered = ImGui::IsItemHovered();
  resp.clicked = ImGui::IsItemClicked();
  resp.gained_focus = ImGui::IsItemActivated();
  resp.lost_focus = ImGui::IsItemDeactivated();
  const bool focused = ImGui::IsItemActive();
  ImGui::PopID();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  if (font) ImGui::PopFont();
  return {changed, focused, resp};
}

std::pair<bool, ui::Response> search_field(const ui::Ui& ui, ui::Rect r, ui::Id id, std::string& text,
                                           std::string_view placeholder) {
  ui::Painter& p = ui.painter();
  const float cy = r.centre().y;
  p.rect_filled(r, 3, palette::kWell);
  p.rect(r, 3, palette::kOutline, 1.0f);
  icon(p, {{r.min.x + 5, cy - 8}, {r.min.x + 21, cy + 8}}, kIconSearch, palette::kTextFaint);

  // The text edit in its child area, in the "ui" family at 12 points.
  const ui::Rect area{{r.min.x + 24, r.min.y}, {r.max.x - 22, r.max.y}};
  auto [changed, focused, resp] = text_edit(ui, area, id, text, placeholder, 12.0f, palette::kTextFaint);
  if (focused) p.rect(r, 3, kSearchFocus, 1.0f);
  // Tested after the edit, so the button appears in the frame of the first typed character. Its
  // box spans 19 to 3 points from the right edge, clear of the text area, which ends at 22.
  if (!text.empty()) {
    const ui::Rect box = ui::Rect::centred({r.max.x - 11, cy}, 16);
    const ui::Response c = ui::sense(ui, box, id.with("clear"));
    icon(p, {{box.min.x + 2, box.min.y + 2}, {box.max.x - 2, box.max.y - 2}}, kIconCross,
         (c.hovered ? palette::kText : palette::kTextFaint));
    if (c.clicked) {
      text.clear();
      changed = true;
    }
  }
  return {changed, resp};
}

}  // namespace wx
