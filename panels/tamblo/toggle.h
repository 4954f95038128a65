#pragma once
// The drum panel's on/off switch for one pad setting, shared by the frame's views and the pad
// editor's settings card.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/params.h"
#include "panels/kit/choice.h"
#include "panels/tamblo/state.h"
#include "panels/ui/context.h"
#include "panels/ui/tooltip.h"

namespace panels::tamblo {

// An on/off switch for pad setting `row` of the pad on `note`: on while its effective value is
// above 0.5; a click stores the other value.
template <class H>
void tb_toggle(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, uint8_t note, size_t row,
               std::string_view caption, ui::Color accent) {
  const dsp::ParamSpec& spec = dsp::tamblo::pad_row_spec(row);
  const bool on = pad_effective(s.derived, note)[row] > 0.5;
  const ui::Response resp = ::kit::toggle(ui, rect, std::tuple("tb_tog", int(note), int(row)), caption, on, accent);
  ui::hover_text(ui, resp, spec.help);
  if (resp.clicked)
    host.command("tamblo_pad_set", nlohmann::json{{"track", std::string(track)},
                                                  {"pad", unsigned(note)},
                                                  {"set", nlohmann::json{{std::string(spec.name), on ? 0.0 : 1.0}}}});
}

}  // namespace panels::tamblo
