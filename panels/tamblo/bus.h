#pragma once
// The drum panel's kit bus card and mic mixer card (the wide layout's left column).
#include <string_view>

#include <fmt/format.h>

#include "engine/model/plugin.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/state.h"
#include "panels/ui/context.h"

namespace panels::tamblo {

// The kit bus card over (L, t)..(L + c, t + 250); `gr_db` is the tap's kit-bus reduction word.
template <class H>
void tb_kit_bus(H& host, const ui::Ui& ui, TambloUi& s, const model::Plugin& model, std::string_view track, float L,
                float c, float t, float gr_db) {
  (void)host, (void)model, (void)track, (void)gr_db;
  card(ui.painter(), {{L, t}, {L + c, t + 250}},
       s.derived.state.raw ? "KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)" : "KIT BUS");
}

// The mic mixer card over (L, u)..(L + c, B), for kits of two or more mics.
template <class H>
void tb_mic_mixer(H& host, const ui::Ui& ui, TambloUi& s, const model::Plugin& model, std::string_view track, float L,
                  float c, float u, float B) {
  (void)host, (void)model, (void)track;
  const size_t mics = s.derived.manifest ? s.derived.manifest->mics.size() : 0;
  card(ui.painter(), {{L, u}, {L + c, B}}, fmt::format("MIC MIXER  \u00b7  {} MICS ON EVERY PAD", mics));
}

}  // namespace panels::tamblo
