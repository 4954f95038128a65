/*
 * Paints push buttons and tool buttons in their hover, pressed, disabled and focused looks. A push
 * button goes through button_at_id, which senses the rectangle first, then lets button_paint draw
 * the background from that response and uses the colour it returns for icon and label. A tool
 * button does no sensing here, so its caller must sense the rectangle and pass the response in.
 */
#include "panels/wx/button.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "panels/theme/palette.h"
#include "panels/ui/anim.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"
#include "panels/wx/icon.h"

namespace wx {

namespace {

// A Tone cast from a number can lie outside the four names: 7, for instance, becomes Danger. After
// this mapping one case of the switch in button_paint always matches.
Tone tone_of(Tone t) { return uint8_t(t) > 3 ? Tone::Danger : t; }

// Hover sense only: the rectangle takes part in hovering but cannot be pressed or focused.
ui::Response hover_only(ui::Rect r, ui::Id id) {
  // Id and rectangle are set before the early return for a clipped item, because button_paint keys
  // its fade and its focus test on resp.id.
  ui::Response resp;
  resp.id = id;
  resp.rect = r;
  const ImGuiID iid = ui::imgui_id(id);
  const ImRect bb({r.min.x, r.min.y}, {r.max.x, r.max.y});
  ImGui::KeepAliveID(iid);
  if (!ImGui::ItemAdd(bb, iid)) return resp;
  resp.hovered = ImGui::ItemHoverable(bb, iid);
  return resp;
}

}  // namespace

float button_label_size(float height) { return height >= 34 ? 12.5f : 11.5f; }

bool keyboard_focus(ui::Id id) { return ui::has_keyboard_focus(ui::imgui_id(id)); }

// For a left edge at x = 10 the grown rectangle starts at 7 and the stroke covers 7 to 8.5, which
// leaves a gap of 1.5 points beside the button.
void focus_ring(ui::Painter& p, ui::Rect r) {
  // The painter strokes inside an edge: a stroke outside the grown rectangle is a stroke inside
  // one grown by another 1.5 points.
  p.rect({{r.min.x - 3, r.min.y - 3}, {r.max.x + 3, r.max.y + 3}}, 5.5f, kFocusRing, 1.5f);
}

ui::Color button_paint(const ui::Ui& ui, ui::Rect r, const ui::Response& resp, Tone tone, bool enabled) {
  tone = tone_of(tone);
  const float t = ui::animate_bool(ui, resp.id.with("hov"), enabled && resp.hovered, 0.08f);
  ui::Color fill{}, content{};
  bool outline = false;
  switch (tone) {
    case Tone::Primary:
      fill = ui::mix(palette::kAccent, ui::mix(palette::kAccent, palette::kWhite, 0.14f), t);
      content = palette::kOnAccent;
      break;
    case Tone::Secondary:
      fill = ui::mix(palette::kControl, palette::kControlHover, t);
      content = ui::mix(palette::kText, palette::kWhite, t);
      outline = true;
      break;
    case Tone::Ghost:
      // The blend from kRaised starts only once t leaves 0, so a ghost button at rest does not
      // show kRaised.
      fill = t > 0 ? ui::mix(palette::kRaised, palette::kControlHover, t) : ui::Color{};
      content = ui::mix(palette::kTextDim, palette::kText, t);
      break;
    case Tone::Danger: {
      const ui::Color red = ui::Color::hex(0xE06A5E);
      fill = ui::mix(palette::kControl, ui::Color::hex(0x6A4342), t);
      content = ui::mix(red, ui::mix(red, palette::kWhite, 0.25f), t);
      outline = true;
      break;
    }
  }
  // This runs after the switch so that it overrides the tone's colours. The outline flag is left
  // alone, so disabled Secondary and Danger buttons keep their outline.
  if (!enabled) {
    fill = tone == Tone::Ghost ? ui::Color{} : palette::kRaised;
    content = palette::kDisabledText;
  } else if (resp.held && fill.a > 0) {
    fill = ui::scaled(fill, 0.82f);
  }
  ui::Painter& p = ui.painter();
  if (fill.a > 0) p.rect_filled(r, 3, fill);
  if (outline) p.rect(r, 3, palette::kOutline, 1.0f);
  if (enabled && keyboard_focus(resp.id)) focus_ring(p, r);
  return content;
}

ui::Response button_at_id(const ui::Ui& ui, ui::Rect r, ui::Id id, std::string_view label, uint8_t icon, Tone tone,
                          bool enabled) {
  ui::Response resp = enabled ? ui::sense(ui, r, id, ui::Focus::Take) : hover_only(r, id);
  const ui::Color content = button_paint(ui, r, resp, tone, enabled);
  ui::Painter& p = ui.painter();
  const float size = button_label_size(r.height());
  const float lw = widgets::text_width(p, label, size);
  const float iw = icon == kNoIcon ? 0.0f : 20.0f;
  const ui::Vec2 c = r.centre();
  // Icon and label are centred as one group. With c.x = 100, an icon and a 40-point label, x0 is
  // 70: the icon spans 69 to 85 and the label 90 to 130.
  const float x0 = c.x - (iw + lw) / 2;
  if (icon != kNoIcon) wx::icon(p, ui::Rect::centred({x0 + 7, c.y}, 16), icon, content);
  widgets::text(p, {x0 + iw, c.y}, ui::Anchor::left_center(), label, size, content, tone_of(tone) == Tone::Primary ? 600 : 510);
  return resp;
}

ui::Response button_at(const ui::Ui& ui, ui::Rect r, std::string_view id, std::string_view label, uint8_t icon,
                       Tone tone, bool enabled) {
  ui.expose(id, r);
  return button_at_id(ui, r, ui.make_id("btn", id), label, icon, tone, enabled);
}

ui::Response button_at(const ui::Ui& ui, ui::Rect r, std::string_view id, std::string_view id2,
                       std::string_view label, uint8_t icon, Tone tone, bool enabled) {
  return button_at_id(ui, r, ui.make_id("btn", id, id2), label, icon, tone, enabled);
}

void tbtn_at(const ui::Ui& ui, ui::Rect r, const ui::Response& resp, std::string_view label, bool on,
             ui::Color accent) {
  ui::Painter& p = ui.painter();
  const ui::Color neutral = (resp.hovered ? palette::kControlHover : palette::kControl);
  ui::Color fill;
  // Held is tested first, so a pressed button darkens whether it is on or off.
  if (resp.held)
    fill = ui::scaled(on ? accent : neutral, 0.8f);
  else if (on)
    fill = resp.hovered ? ui::mix(accent, palette::kWhite, 0.12f) : accent;
  else
    fill = neutral;
  p.rect_filled(r, 2, fill);
  if (!on) p.rect(r, 2, palette::kOutline, 1.0f);
  if (keyboard_focus(resp.id)) focus_ring(p, r);
  const ui::Color text = on ? palette::kOnAccent : (resp.hovered ? palette::kText : palette::kTextDim);
  // The label follows the height within limits: 16 points give 9.92, while 14 give 9 and 20 give
  // 11.
  widgets::text(p, r.centre(), ui::Anchor::center(), label, std::clamp(0.62f * r.height(), 9.0f, 11.0f), text);
}

}  // namespace wx
