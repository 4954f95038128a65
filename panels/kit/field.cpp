#include "panels/kit/field.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"
#include "panels/ui/fonts.h"
#include "panels/ui/sense.h"
#include "panels/widgets/drag.h"
#include "panels/widgets/gesture.h"
#include "panels/widgets/text.h"

namespace kit {

namespace {

constexpr double kMoved = 1e-9;

// Quantised to the display step, then clamped. An infinite value (typed "inf") goes to the end of
// the range it points at; rounding it first would leave no number to clamp.
double settle(Fmt kind, double w, double min, double max) {
  if (std::isinf(w)) w = w > 0 ? max : min;
  return std::clamp(Fmt::quant(kind, w), min, max);
}

// The text edit of a field being typed into, placed over the field's box in the monospace font.
// Answers whether it is active and whether it let go of the keyboard this frame.
struct TextEdit {
  bool active = false;
  bool deactivated = false;
};

TextEdit text_edit(const ui::Ui& ui, ui::Rect r, ui::Id id, FieldSt& st) {
  const ui::FontSet* fonts = ui.painter().fonts();
  ImFont* font = fonts ? fonts->pick(ui::Family::Num, kFieldTextSize) : nullptr;
  if (font) ImGui::PushFont(font);
  const float baked = font ? font->FontSize / (fonts->scale() > 0 ? fonts->scale() : 1.0f) : kFieldTextSize;
  ImGui::SetWindowFontScale(kFieldTextSize / baked);
  const float fs = ImGui::GetFontSize();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2.0f, std::max((r.height() - fs) / 2, 0.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushOverrideID(ui::imgui_id(id));
  ImGui::SetCursorScreenPos({r.min.x, r.min.y});
  ImGui::SetNextItemWidth(r.width());
  if (!st.text_active) ImGui::SetKeyboardFocusHere(0);
  ImGui::InputText("##text", &st.text, ImGuiInputTextFlags_AutoSelectAll);
  TextEdit e{ImGui::IsItemActive(), ImGui::IsItemDeactivated()};
  ImGui::PopID();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  if (font) ImGui::PopFont();
  return e;
}

}  // namespace

double field_speed(bool proportional, double w, double min, double max) {
  return proportional ? std::max(std::fabs(w) * 0.008, 0.001) : (max - min) / 400.0;
}

FieldOut field_at(const ui::Ui& ui, ui::Rect r, ui::Id id, Fmt kind, bool proportional, double value, double min,
                  double max) {
  ui::Memory& mem = ui.memory();
  const double t = ui.input().time;
  FieldSt* rec = mem.get<FieldSt>(id);
  FieldSt st = rec ? *rec : FieldSt{value, value, 0, value, t};
  const bool had = rec != nullptr;
  double w = had ? st.edit : value;
  const double speed = field_speed(proportional, w, min, max);

  bool dragging = false, editing = false, finished = false;
  ui::Response resp;
  if (st.typing) {
    const TextEdit e = text_edit(ui, r, id, st);
    if (e.active) st.text_active = true;
    editing = true;
    if (e.deactivated || (!e.active && st.text_active)) {
      finished = true;
      // Text that does not read, and text left as it started, change nothing.
      // A typed "nan" is no value either: it sends nothing.
      if (st.text != st.start_text)
        if (auto v = Fmt::parse(kind, st.text); v && !std::isnan(*v)) w = *v;
    } else if (!st.text_active && ++st.wait > 3) {
      finished = true;  // the text edit never took the keyboard
    }
  } else {
    resp = ui::sense(ui, r, id);
    if (resp.dragged) {
      // Up raises the value; the unquantised value is kept so that slow drags add up.
      if (!had) st.raw = w;
      st.raw = std::clamp(st.raw - double(ImGui::GetIO().MouseDelta.y) * speed, min, max);
      w = st.raw;
      dragging = editing = true;
    } else if (resp.drag_stopped) {
      finished = had;
    } else if (resp.clicked) {
      st.typing = true;
      st.start_text = Fmt::show(kind, w);
      st.text = st.start_text;
      editing = true;
    }
  }

  w = settle(kind, w, min, max);
  if (std::isnan(w)) w = settle(kind, value, min, max);

  // Paint the box; while typing the text edit draws the text.
  ui::Painter& p = ui.painter();
  const bool lit = resp.hovered || dragging || st.typing;
  p.rect_filled(r, 3, (lit ? palette::kControl : palette::kBackground));
  p.rect(r, 3, palette::kOutline, 1.0f);
  if (!st.typing || finished)
    widgets::num(p, r.centre(), ui::Anchor::center(), Fmt::show(kind, w), kFieldTextSize, palette::kText);

  if (!had && (editing || finished)) {
    st.gesture = widgets::next_gesture();
    st.last_sent = value;
    st.last_time = t;
  }
  FieldOut out;
  if (finished) {
    mem.remove<FieldSt>(id);
    out.finished = had || st.gesture != 0;
    out.gesture = widgets::gesture_name(st.gesture);
    if (std::fabs(w - st.last_sent) > kMoved || std::fabs(w - value) > kMoved) out.value = w;
    return out;
  }
  if (editing) {
    out.gesture = widgets::gesture_name(st.gesture);
    if (dragging && t - st.last_time >= widgets::kSendEvery && std::fabs(w - st.last_sent) > kMoved) {
      out.value = w;
      st.last_sent = w;
      st.last_time = t;
    }
    st.edit = w;
    mem.insert(id, std::move(st));
    ui.request_repaint();
  }
  return out;
}

}  // namespace kit
