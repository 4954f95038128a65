#pragma once
// The frame the modelled-compressor and clipper panels start with: the dynamics frame with one
// knob row, the hero split with its two side panels, and in each side panel a big knob with the
// panel's caption above it.
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/classic/kit.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::classic {

// A hero knob: its parameter, the label under the knob and the caption at the top of its box.
struct HeroKnob {
  std::string_view name;
  std::string_view label;
  std::string_view caption;
};

struct PanelFrame {
  dynamics::FrameLayout f;  // `graph` is the view V (lifted by the caller's amount), `strip` the knob row K
  ui::Rect view0;           // the view as the dynamics frame gave it, before the lift
  HeroLayout hero;
};

// The frame and the hero split with the bottom of the view lifted by `lift` points; paints the
// frame's strip and both side panels.
PanelFrame panel_layout(ui::Painter& p, ui::Rect rect, float lift);

// A hero knob of size d centred 14 points above its box's centre, default value text, in the
// accent; its caption centred 12 points below the box's top in #6E757F.
template <class H>
void side_knob(H& host, const ui::Ui& ui, ui::Rect box, const HeroKnob& k, ui::Color accent, float d) {
  const ui::Vec2 c = box.centre();
  param::knob_fmt(host, ui, k.name, k.label, accent, param::Formatter{}, c.x, c.y - 14, d);
  widgets::caps(ui.painter(), {c.x, box.min.y + 12}, ui::Anchor::center(), k.caption, palette::kTextFaint);
}

// The common frame: `panel_layout`, then the left and right hero knobs.
template <class H>
PanelFrame panel_frame(H& host, const ui::Ui& ui, ui::Rect rect, const HeroKnob& left, const HeroKnob& right,
                       ui::Color accent, float lift = 0.0f) {
  const PanelFrame pf = panel_layout(ui.painter(), rect, lift);
  side_knob(host, ui, pf.hero.left, left, accent, pf.hero.knob);
  side_knob(host, ui, pf.hero.right, right, accent, pf.hero.knob);
  return pf;
}

}  // namespace fx::classic
