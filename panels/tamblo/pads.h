#pragma once
// The drum panel's pad grid and its row of pad knobs.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "panels/tamblo/draw.h"
#include "panels/tamblo/state.h"
#include "panels/ui/context.h"

namespace panels::tamblo {

// The pad grid over `rect`: the card "PADS  ·  {count}" and its content box as `pads_area`.
template <class H>
void tb_pads(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track,
             const std::vector<tk::PadDef>& pads, uint8_t selected) {
  (void)host, (void)track, (void)selected;
  const ui::Rect in = card(ui.painter(), rect, fmt::format("PADS  \u00b7  {}", pads.size()));
  s.pads_area = std::pair{in, host.now()};
}

// One pad's knobs (pad row index, caption) side by side over `rect`.
template <class H>
void tb_row(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, uint8_t note,
            std::span<const std::pair<size_t, std::string_view>> knobs, float size, ui::Color colour) {
  (void)host, (void)ui, (void)s, (void)rect, (void)track, (void)note, (void)knobs, (void)size, (void)colour;
}

}  // namespace panels::tamblo
