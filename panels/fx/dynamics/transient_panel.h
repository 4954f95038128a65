#pragma once
// The editor of the device "transient": at the left one synthetic drum hit before and after the
// attack and sustain gains ("ONE HIT"); at the right the last two seconds of input and output
// level under the lane of the gain the shaper applied; the ATTACK and SUSTAIN knobs below. It
// keeps nothing between frames.
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/more/transient.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/curves/curves.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/fx/dynamics/transient_view.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

// A display box's two outlines: 1 point inside in the outline colour, 1 point grown in the edge.
inline void transient_box_edges(ui::Painter& p, ui::Rect b) {
  p.rect(b, 4, palette::kOutline, 1.0f);
  p.rect({{b.min.x - 1, b.min.y - 1}, {b.max.x + 1, b.max.y + 1}}, 5, palette::kEdge, 1.0f);
}

// The left box: the hit before and after shaping, the attack zone and its captions.
void transient_hit_box(ui::Painter& p, const TransientLayout& l, float attack_db, float sustain_db, ui::Color accent);
// The right box: the head line, the gain lane's guides, with a tap the level history and the
// gain band, the gain text (0.0 dB without a tap) and the head keys.
void transient_gain_box(ui::Painter& p, const TransientLayout& l, const dsp::tap::FxTap* tap, ui::Color accent);

template <class H>
void transient_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                     const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kTransientAccent);
  const FrameLayout f = frame(p, rect, 1);
  const TransientLayout l = transient_layout(f);
  transient_hit_box(p, l, float(host.model("attack_db")), float(host.model("sustain_db")), accent);
  transient_gain_box(p, l, fx.live ? tap : nullptr, accent);
  param::knob_fmt(host, ui, "attack_db", "ATTACK", accent, param::Formatter{}, l.knob_a.x, l.knob_a.y, l.knob);
  param::knob_fmt(host, ui, "sustain_db", "SUSTAIN", accent, param::Formatter{}, l.knob_s.x, l.knob_s.y, l.knob);
}

// The transient shaper panel's state: none.
struct TransientPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    transient_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
