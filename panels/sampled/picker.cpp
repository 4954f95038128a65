/*
 * Turns the instruments reply into entries and draws the card and popup list from which one is
 * chosen. `picker` is immediate-mode code, run once a frame: it paints the card, toggles the popup
 * from the card's click and, while the popup is open, sizes it with `list_height` and fills it
 * through `list_rows`. The chosen path or the import text comes back as the return value in the
 * frame of the click. No choice is stored here; the open state lives in ImGui and the textures in
 * the art cache.
 */
#include "panels/sampled/picker.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>

#include "panels/kit/choice.h"
#include "panels/theme/palette.h"
#include "panels/theme/theme.h"
#include "panels/ui/cursor.h"
#include "panels/ui/draw_list_painter.h"
#include "panels/ui/sense.h"
#include "panels/ui/text_layout.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace panels::sampled {

namespace {

std::string text_of(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An empty path counts as no path, so a reply with an empty thumbnail text gets the same key and
// source as one without the field.
std::optional<std::filesystem::path> thumb_path(const std::optional<std::string>& thumb) {
  if (!thumb || thumb->empty()) return std::nullopt;
  return std::filesystem::path(*thumb);
}

// Changes only the bytes a to z. The bytes of multi-byte UTF-8 characters lie outside that range,
// so accented letters pass through whole and keep their case.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The list's geometry: rows 42 high, 2 apart; the import row 30 high after a separator.
constexpr float kRowHeight = 42.0f, kImportHeight = 30.0f, kSpacing = 2.0f, kMinListWidth = 260.0f;
constexpr float kListPadding = 4.0f;

// The thumbnail of an entry from the cache (the placeholder until it has loaded).
void paint_thumb(const ui::Ui& ui, art::ArtCache& cache, ui::Painter& p, ui::Rect square, const Entry& e) {
  // The source goes in as a callable, so the path and family are worked out when the cache calls
  // it and not on every painted frame.
  const std::optional<ui::Texture> t = cache.get(ui, e.thumb_key, [&] { return e.thumb_source(); }, art::kThumbLimit);
  art::thumb(p, square, t ? &*t : nullptr);
}

// The rectangle of the next item of the open list, `h` high and `w` wide, taken from the layout.
ui::Rect next_item(float w, float h) {
  // The position must be read before `ItemSize`, which moves the layout cursor down by `h` plus
  // the item spacing.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::ItemSize(ImVec2(w, h));
  return {{at.x, at.y}, {at.x + w, at.y + h}};
}

// The open list: one row per entry, a separator, the import row. Answers the click of this frame.
std::optional<std::string> list_rows(const ui::Ui& ui, art::ArtCache& cache, const std::vector<Entry>& list,
                                     float width, std::optional<size_t> selected, ui::Id id) {
  ui::Painter& p = ui.painter();
  std::optional<std::string> answer;
  // Rows outside the visible part of the list are laid out but not painted.
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  // Both comparisons include the edges, so a row that is partly scrolled out is still painted and
  // the clip rectangle cuts it.
  const auto visible = [&](ui::Rect r) { return r.max.y >= clip.Min.y && r.min.y <= clip.Max.y; };
  const ui::TextStyle name_style{ui::Family::Ui, 12.5f, 510, 0.0f};
  for (size_t i = 0; i < list.size(); ++i) {
    const Entry& e = list[i];
    // Each row takes its space even when out of sight; without that the content would be shorter
    // and the scroll range wrong.
    const ui::Rect r = next_item(width, kRowHeight);
    // The id is built from the index, so two entries with the same name or path still respond
    // separately.
    const ui::Response resp = ui::sense(ui, r, id.with("row", i));
    if (resp.clicked) answer = e.path;
    if (!visible(r)) continue;
    ui.expose("menu:" + e.name, r);
    if (resp.hovered) p.rect_filled(r, 3.0f, palette::kPendraRowHover);
    paint_thumb(ui, cache, p, {{r.min.x + 5, r.min.y + 5}, {r.min.x + 37, r.min.y + 37}}, e);
    if (selected && *selected == i)
      p.rect_filled({{r.min.x, r.min.y + 8}, {r.min.x + 2, r.max.y - 8}}, 1.0f, palette::kPendraAccent);
    ui::text_anchored(p, ui::Anchor::left_center(), {r.min.x + 47, r.min.y + 15}, name_style, palette::kText, e.name);
    if (!e.family.empty())
      widgets::caps(p, {r.min.x + 47, r.min.y + 30}, ui::Anchor::left_center(), upper_ascii(e.family),
                    palette::kTextFaint);
  }
  const ui::Rect sep = next_item(width, 1.0f);
  p.line({sep.min.x, sep.min.y + 0.5f}, {sep.max.x, sep.min.y + 0.5f}, palette::kLine, 1.0f);
  const ui::Rect r = next_item(width, kImportHeight);
  const ui::Response resp = ui::sense(ui, r, id.with("import"));
  ui.expose("menu:" + std::string(kImportSfz), r);
  if (resp.hovered) p.rect_filled(r, 3.0f, palette::kPendraRowHover);
  ui::text_anchored(p, ui::Anchor::left_center(), {r.min.x + 12, r.centre().y}, name_style, palette::kTextDim,
                    kImportSfz);
  if (resp.clicked) answer = std::string(kImportSfz);
  return answer;
}

// The natural height of the open list's content and its padding.
float list_height(size_t rows) {
  // Must agree with what `list_rows` lays out and with the padding and spacing pushed in `picker`.
  // Three entries give 3 × 44 + 1 + 2 + 30 + 8 = 173. The import row comes last and has no spacing
  // after it.
  return float(rows) * (kRowHeight + kSpacing) + 1.0f + kSpacing + kImportHeight + 2 * kListPadding;
}

}  // namespace

// Repeats the `thumb_src` call that made `thumb_key` in `entries`, with the same path and family,
// and takes the other half of the pair. Both calls need the same arguments, or a texture would be
// cached under the key of another image.
art::ArtSource Entry::thumb_source() const { return art::thumb_src(thumb_path(thumb), family).second; }

std::vector<Entry> entries(const nlohmann::json& reply) {
  std::vector<Entry> out;
  if (!reply.is_object()) return out;
  auto it = reply.find("installed");
  if (it == reply.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (const nlohmann::json& el : *it) {
    Entry e;
    // An element that is not an object still yields an entry with empty texts, so an index into
    // the result equals the index in the reply's array.
    if (el.is_object()) {
      e.name = text_of(el, "name");
      e.path = text_of(el, "path");
      e.family = text_of(el, "family");
      if (auto t = el.find("thumb"); t != el.end() && t->is_string()) e.thumb = t->get<std::string>();
    }
    // Computed after the fields are filled, since the key depends on both the thumbnail path and
    // the family.
    e.thumb_key = art::thumb_src(thumb_path(e.thumb), e.family).first;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::string> picker(const ui::Ui& ui, const std::optional<std::vector<Entry>>& list,
                                  art::ArtCache& cache, ui::Rect rect, std::string_view salt,
                                  std::optional<size_t> selected, std::optional<std::string_view> name) {
  if (!list) return std::nullopt;
  ui::Painter& p = ui.painter();
  if (list->empty()) {
    const ui::Id id = ui.make_id("sm_pick_import", salt);
    const ui::Response resp = ui::sense(ui, rect, id);
    ui.expose("sm_pick_import", rect);
    if (resp.hovered) ui::set_cursor(ui::Cursor::PointingHand);
    widgets::text(p, {rect.max.x, rect.centre().y}, ui::Anchor::right_center(),
                  "No instruments installed \u00b7 Import SFZ\u2026", 11.0f,
                  resp.hovered ? palette::kPendraLight : palette::kPendraSecondary);
    if (resp.clicked) return std::string(kImportSfz);
    return std::nullopt;
  }
  // An index past the end, such as one kept from a longer list, is dropped here. The card then
  // shows the placeholder thumbnail, and `(*list)[*selected]` below stays in bounds.
  if (selected && *selected >= list->size()) selected.reset();

  const ui::Id id = ui.make_id("sm_pick", salt);
  kit::drop_press(ui, rect, id);
  const ui::Response resp = ui::sense(ui, rect, id);
  ui.expose("sm_pick", rect);
  p.rect_filled(rect, 3.0f,
                theme::alpha(resp.hovered ? palette::kPendraCardHover : palette::kPendraGround, 0.84));
  p.rect(rect, 3.0f, resp.hovered ? palette::kPendraStrokeHover : palette::kPendraStroke, 1.0f);
  const float side = rect.height() - 8;
  const ui::Rect square{{rect.min.x + 4, rect.min.y + 4}, {rect.min.x + 4 + side, rect.min.y + 4 + side}};
  if (selected)
    paint_thumb(ui, cache, p, square, (*list)[*selected]);
  else
    art::thumb(p, square, nullptr);
  widgets::text_clipped(p, {{square.max.x + 8, rect.min.y}, {rect.max.x - 18, rect.max.y}},
                        name ? *name : std::string_view("Choose an instrument"), palette::kPendraLight, 11.5f);
  const float cx = rect.max.x - 10, cy = rect.centre().y;
  p.triangle_filled({cx - 3, cy - 1.5f}, {cx + 3, cy - 1.5f}, {cx, cy + 2.5f}, palette::kPendraSecondary);
  ui::hover_text(ui, resp, "Choose the instrument Pendra plays");
  kit::drop_toggle(ui, id, resp);

  // The list: below the card, or above it when it fits there and not below; never taller than the
  // editor's view, scrolling inside when the entries do not fit.
  const ImGuiID popup = kit::drop_popup(id);
  // The toggle above has already run, so a click that opens the list can show it in this same
  // call.
  if (!ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) return std::nullopt;
  const float width = std::max(rect.width(), kMinListWidth);
  const float view = ImGui::GetIO().DisplaySize.y;
  const float below = view - rect.max.y, above = rect.min.y;
  const float natural = list_height(list->size());
  // With a view 600 high, a card from 500 to 526 and 5 entries, natural is 261, below 74 and above
  // 500, so the list opens upwards at full height. With 20 entries natural is 921 and fits on
  // neither side: `up` is false, but the test below still picks the larger side, and the height
  // stops at 500.
  const bool up = natural > below && natural <= above;
  // The floor of two row heights, 84, keeps the list usable when neither side of the card has much
  // room.
  const float limit = std::max(up ? above : std::max(below, above), 2 * kRowHeight);
  if (up || (natural > below && above > below))
    ImGui::SetNextWindowPos({rect.min.x, rect.min.y}, ImGuiCond_Always, {0.0f, 1.0f});
  else
    ImGui::SetNextWindowPos({rect.min.x, rect.max.y});
  ImGui::SetNextWindowSizeConstraints({width, 0}, {FLT_MAX, std::min(natural, limit)});
  // These two values are the ones `list_height` counts with. They are pushed before the popup
  // begins, because ImGui reads the window padding at that point.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kListPadding, kListPadding});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, kSpacing});
  std::optional<std::string> answer;
  if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    // Drawn into the popup's own draw list, over the panel; a recording painter records in place.
    if (dynamic_cast<ui::DrawListPainter*>(&p)) {
      ui::DrawListPainter own(*ImGui::GetWindowDrawList(), p.fonts());
      answer = list_rows(ui.with_painter(own), cache, *list, width, selected, id);
    } else {
      answer = list_rows(ui, cache, *list, width, selected, id);
    }
    // A click on a row closes the list after this frame (a press outside closes it at once).
    if (answer) ImGui::CloseCurrentPopup();
    // ImGui wants `EndPopup` only after a begin that returned true, while both style values were
    // pushed either way and are therefore popped outside the block.
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  return answer;
}

ui::Rect wordmark(ui::Painter& p, ui::Color colour, float x, float centre_y, float size) {
  const ui::TextStyle style{ui::Family::Ui, size, 400, 0.32f * size};
  return ui::text_anchored(p, ui::Anchor::left_center(), {x, centre_y}, style, colour, "PENDRA");
}

}  // namespace panels::sampled
