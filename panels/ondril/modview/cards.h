#pragma once
// What the envelope and LFO cards of the modulation page share: the card's frame (a section
// with the card's tabs and routing note in its header line) and the tab reading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/ui/context.h"

namespace ondril::modview {

// A stored tab, read as at most 3.
inline uint32_t tab_of(uint64_t stored) { return stored > 3 ? 3u : uint32_t(stored); }

// The routing note of a source: the amp envelope's fixed text, else "→ " and the names of the
// rows it modulates (slot order, upper-cased, joined by ", "), else "NOT ROUTED YET". `routed`
// tells whether the note names routes (always for the amp envelope).
std::string routing_text(const Live& live, uint32_t source, bool amp, bool& routed);

// The card's frame over `outer`: the section, its tabs (`share` of the outer width, at most
// `most`) with each tab's activity level, and the routing note right-aligned in the header line
// when it fits beside the tabs. Answers the tab clicked, if any; `body` takes the section's body.
struct CardFrame {
  ui::Rect outer;
  std::string_view id;        // the tabs' id
  std::string_view instance;  // the model's instance id
  std::span<const std::string_view> captions;
  std::span<const float> levels;
  uint32_t selected = 0;
  float share = 0.6f, most = 300.0f;
  uint32_t source = 0;  // the card's modulation source
  bool amp = false;     // the amp envelope's tab is shown
  ui::Color accent;
};
std::optional<size_t> card_frame(const ui::Ui& u, const Live& live, const CardFrame& f, ui::Rect& body);

}  // namespace ondril::modview
