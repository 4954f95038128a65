/*
 * Lays out and paints the drum kit's pad box. A frame computes the layout from the panel
 * rectangle, then drums_view feeds each pad's meter level through glow_step into the caller's glow
 * array and turns the result into colours with lit and pad_look. That array carries over between
 * frames, so drums_view has to run once per frame for the fade to keep its speed.
 */
#include "panels/fx/drums/drums_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/util/pitch_classes.h"
#include "panels/fx/classic/gr_history.h"
#include "panels/fx/fx.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::drums {

ui::Color accent_of(const std::optional<nlohmann::json>& answer) {
  const ui::Color c = answer && answer->is_string() ? theme::hex(answer->get_ref<const std::string&>()) : palette::kAccent;
  return theme::readable(c);
}

DrumsLayout drums_layout(ui::Rect r) {
  DrumsLayout l;
  l.knob_area = std::clamp(0.52f * r.height(), 150.0f, 200.0f);
  l.box = {{r.min.x + 10, r.min.y + 10}, {r.max.x - 10, r.max.y - l.knob_area - 6}};
  const ui::Rect& a = l.box;
  l.kit = {{a.min.x + 40, a.min.y + 8}, {std::min(a.min.x + 344, a.max.x - 8), a.min.y + 27}};
  l.pads = {{a.min.x + 8, a.min.y + 36}, {a.max.x - 8, a.max.y - 8}};
  l.y1 = a.max.y + 12;
  // Equals the knob area less 90 points, shared by both knob rows: a panel 300 high has a knob
  // area of 156, so 66 is split into 37 and 29.
  const float room = r.max.y - 4 - l.y1 - 80;
  l.k1 = std::clamp(0.56f * room, 24.0f, 44.0f);
  l.k2 = std::clamp(room - l.k1, 20.0f, 34.0f);
  l.y2 = l.y1 + l.k1 + 44;
  return l;
}

ui::Rect DrumsLayout::pad(int i) const {
  const float cw = pads.width() / 6, ch = pads.height() / 2;
  // Pads fill row by row: pad 7 is column 1 of the lower row.
  const float x = pads.min.x + float(i % 6) * cw, y = pads.min.y + float(i / 6) * ch;
  return ui::Rect{{x, y}, {x + cw, y + ch}}.inset(2.5f);
}

float glow_step(float glow, float level) {
  // Stored as it is, a bad level would reach the colours, and an infinite glow would never fade.
  if (!std::isfinite(level)) level = 0.0f;
  if (!std::isfinite(glow)) glow = 0.0f;
  return std::max(level, 0.86f * glow);
}

// The gain of 2.2 holds a pad fully lit until its glow drops below 0.45, five silent frames after
// a level of 1.
float lit(float glow) { return std::clamp(2.2f * glow, 0.0f, 1.0f); }

PadLook pad_look(ui::Color accent, float g) {
  const bool dark = g > 0.55f;
  return {ui::mix(palette::kControl, accent, 0.1f + 0.75f * g), ui::mix(palette::kOutline, accent, 0.25f + 0.5f * g),
          dark ? palette::kOnAccent : palette::kText, dark ? palette::kOnAccent : palette::kTextFaint};
}

// Key 42 takes name 6 and octave 3 - 1 = 2; keys 0 to 11 give octave -1.
std::string note_text(uint8_t key) { return fmt::format("{}{}", util::pitch::kSharpNames[key % 12], int(key / 12) - 1); }

void drums_view(ui::Painter& p, const DrumsLayout& l, const dsp::tap::FxTap* tap, Glow& glow, ui::Color accent) {
  const ui::Rect& a = l.box;
  p.rect_filled(a, 4, palette::kBackground);
  widgets::caps(p, {a.min.x + 10, a.min.y + 17}, ui::Anchor::left_center(), "KIT", palette::kTextFaint);
  for (int i = 0; i < dsp::drums::kPads; ++i) {
    glow[size_t(i)] = glow_step(glow[size_t(i)], meter_word(tap, i));
    const float g = lit(glow[size_t(i)]);
    const PadLook look = pad_look(accent, g);
    const ui::Rect pad = l.pad(i);
    const dsp::drums::Pad& info = dsp::drums::kPadTable[i];
    p.rect_filled(pad, 3, look.fill);
    p.rect(pad, 3, look.outline, 1.0f);
    // A low pad has no room for two lines, so its note is dropped and the label gets the full
    // height.
    if (pad.height() < 30) {
      widgets::text_clipped(p, {{pad.min.x + 5, pad.min.y}, {pad.max.x - 5, pad.max.y}}, info.label, look.text, 10.5f);
    } else {
      widgets::text_clipped(p, {{pad.min.x + 6, pad.min.y + 2}, {pad.max.x - 3, pad.min.y + 20}}, info.label, look.text,
                            11);
      widgets::num(p, {pad.min.x + 6, pad.max.y - 9}, ui::Anchor::left_center(), note_text(info.key), 9, look.note);
    }
  }
  classic::box_outline(p, a);
  const float yd = l.y2 - 6;
  p.line({a.min.x, yd}, {a.max.x, yd}, palette::kSeparator, 1.0f);
}

}  // namespace fx::drums
