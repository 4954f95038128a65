/*
 * Draws a dynamics device's history box in two halves that share the painter's clip.
 * `history_open` pushes the clip and paints background, grid and traces; `history_close` adds the
 * head over them, pops the clip and outlines the box. A call to the first therefore needs a call
 * to the second, and anything drawn between them is clipped to the box.
 */
#include "panels/fx/classic/gr_history.h"

#include "engine/dsp/tap/traces.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/kitx/graph.h"
#include "panels/theme/palette.h"

namespace fx::classic {

namespace {
constexpr dynamics::Tag kPlain[] = {{"IN", kTraceIn}, {"OUT", kTraceOut}, {"GR", kTraceGr}};
constexpr dynamics::Tag kKeyed[] = {{"IN", kTraceIn}, {"OUT", kTraceOut}, {"KEY", kTraceKey}, {"GR", kTraceGr}};
}  // namespace

// The span points into tables with static storage, so it stays valid after the call.
std::span<const dynamics::Tag> legend(bool keyed) {
  return keyed ? std::span<const dynamics::Tag>(kKeyed) : std::span<const dynamics::Tag>(kPlain);
}

ui::Rect history_open(ui::Painter& p, ui::Rect box, const dsp::tap::FxTap* tap, bool keyed, float floor_db) {
  p.rect_filled(box, 4, palette::kBackground);
  p.push_clip(box.inset(1));
  // The half point centres the line on 20 to 21 below the top, so the plot can start at 21 without
  // overlapping it.
  p.line({box.min.x, box.min.y + 20.5f}, {box.max.x, box.min.y + 20.5f}, palette::kLine, 1.0f);
  const ui::Rect g{{box.min.x, box.min.y + 21}, box.max};
  if (tap) {
    const dynamics::Hist hist{tap->rings, g, 240, floor_db, 6.0f};
    hist.grid(p);
    namespace t = dsp::tap::level_trace;
    hist.level(p, t::kInput, kTraceIn, 0.3f, 0.7f);
    hist.level(p, t::kOutput, kTraceOut, 0.0f, 0.95f);
    hist.gr(p, t::kReduction, kTraceGr);
    // The ring count is tested as well as `keyed`, since a tap may hold no key ring.
    if (keyed && tap->rings.size() > t::kKey) hist.level(p, t::kKey, kTraceKey, 0.0f, 0.95f);
  }
  return g;
}

void history_close(ui::Painter& p, ui::Rect box, bool keyed) {
  dynamics::head_key(p, box, "LEVEL \xC2\xB7 GAIN REDUCTION", "LEVEL", legend(keyed));
  // Popped before the outlines, because the outer one lies 1 point outside the box and the clip
  // would cut it off.
  p.pop_clip();
  box_outline(p, box);
}

void box_outline(ui::Painter& p, ui::Rect r) {
  p.rect(r, 4, palette::kOutline, 1.0f);
  p.rect({{r.min.x - 1, r.min.y - 1}, {r.max.x + 1, r.max.y + 1}}, 5, palette::kEdge, 1.0f);
}

void gr_history(ui::Painter& p, ui::Rect box, const dsp::tap::FxTap* tap, bool keyed, float floor_db) {
  history_open(p, box, tap, keyed, floor_db);
  history_close(p, box, keyed);
}

}  // namespace fx::classic
