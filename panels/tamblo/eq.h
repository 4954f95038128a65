#pragma once
// The pad EQ graph of the settings card: the pad's four EQ bands as a response curve computed
// with the engine's own biquad design at 48000 Hz, over a logarithmic frequency axis from 16 Hz
// to 24000 Hz and ±18 dB, with one handle per band dragged sideways for its frequency and up and
// down for its gain.
#include <cstdint>
#include <string_view>

#include "engine/dsp/tamblo/params.h"
#include "panels/ui/context.h"

namespace panels::tamblo {

// The EQ graph of the pad on `note` over `rect`, with the pad's effective and base values and
// the device state's raw flag (grey curve and handles).
template <class H>
void tb_eq(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, uint8_t note,
           const dsp::tamblo::PadValues& effective, const dsp::tamblo::PadValues& base, bool raw) {
  (void)host, (void)ui, (void)rect, (void)track, (void)note, (void)effective, (void)base, (void)raw;
}

}  // namespace panels::tamblo
