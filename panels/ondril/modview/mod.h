#pragma once
// The MOD page of the wavetable synth's panel: the envelope and LFO cards side by side or
// stacked beside the modulation matrix, and, in a tall view, the strip of modulation sources
// along the bottom. The matrix's rows come with their own view; until then its frame stands in
// its place.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/displays.h"
#include "panels/ondril/modview/env.h"
#include "panels/ondril/modview/lfo.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"

namespace ondril::modview {

// The 22 sources of the strip, in its order.
inline constexpr std::array<uint32_t, 22> kStripSources = {1,  2,  3,  4,  5,  6,  7,  8,  15, 16, 17,
                                                           18, 9,  10, 11, 12, 13, 14, 19, 20, 21, 22};

// Where the page's parts go in a view rectangle.
struct ModLayout {
  ui::Rect env, lfo, matrix;
  std::optional<ui::Rect> strip;  // only in a view taller than 620 points
};
ModLayout mod_layout(ui::Rect r);

// The strip's frame and its chips.
void sources_strip(const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r);

template <host::PanelHost H>
void ondril_mod(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                const model::Plugin& model) {
  const ModLayout l = mod_layout(r);
  ondril_env_card(host, u, st, live, l.env, track, model);
  ondril_lfo_card(host, u, st, live, l.lfo, track, model);
  style::section(u.painter(), l.matrix, "", "MODULATION MATRIX", style::LFO);
  if (l.strip) sources_strip(u, st, live, *l.strip);
}

}  // namespace ondril::modview
