/*
 * Draws the header strip that envelope and LFO cards share, and words its routing note. card_frame
 * draws the section first because its body goes back to the caller, then the tabs, and gives the
 * note from routing_text whatever width is left. It stores nothing: the clicked tab is returned
 * for the caller to keep.
 */
#include "panels/ondril/modview/cards.h"

#include <tuple>

#include "panels/widgets/text.h"

namespace ondril::modview {

std::string routing_text(const Live& live, uint32_t source, bool amp, bool& routed) {
  routed = true;
  if (amp) return "SHAPES EVERY NOTE'S LEVEL";
  std::string out;
  for (const dsp::ondril::ModRow& m : live.mods) {
    // The range test has to precede the PARAMS lookup, which is indexed by dest.
    if (m.source != source || m.dest >= dsp::ondril::kRows) continue;
    out += out.empty() ? "\u2192 " : ", ";
    out += style::upper(dsp::ondril::PARAMS[m.dest].name);
  }
  if (!out.empty()) return out;
  routed = false;
  return "NOT ROUTED YET";
}

std::optional<size_t> card_frame(const ui::Ui& u, const Live& live, const CardFrame& f, ui::Rect& body) {
  ui::Painter& p = u.painter();
  body = style::section(p, f.outer, "", "", f.accent);
  const ui::Rect o = f.outer;
  const float right = o.min.x + 8 + std::min(o.width() * f.share, f.most);
  const std::optional<size_t> tab = style::tabs(u, {{o.min.x + 8, o.min.y + 3}, {right, o.min.y + 25}},
                                                std::tuple(f.id, f.instance), f.captions, f.selected, f.levels);
  bool routed = false;
  const std::string note = routing_text(live, f.source, f.amp, routed);
  const float room = (o.max.x - 10) - (right + 12);
  // The spacing is counted per byte, so the arrow's three UTF-8 bytes count as three letters and
  // the estimate errs wide.
  if (widgets::text_width(p, note, 9.5f) + 1.6f * float(note.size()) < room)
    style::spaced(p, ui::Anchor::right_center(), note, routed ? f.accent : style::TEXT_FAINT, {o.max.x - 10, o.min.y + 14},
                  8.8f, 1.6f);
  return tab;
}

}  // namespace ondril::modview
