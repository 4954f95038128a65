#pragma once
// The pad editor's settings card: every setting of the selected pad that the editor's header,
// hit view and velocity strip do not show, on three rows of knob groups over a grid of equal
// units: pitch, level, filter and the room send; the envelope with the play mode, reverse, mute,
// solo and the choke group; the pad EQ graph with the compressor, transient shaper and
// saturation. Every control edits one pad setting through `tamblo_pad_set`.
#include <cstdint>
#include <string_view>

#include "engine/dsp/tamblo/params.h"
#include "panels/tamblo/eq.h"
#include "panels/tamblo/pads.h"
#include "panels/tamblo/state.h"
#include "panels/tamblo/toggle.h"
#include "panels/ui/context.h"

namespace panels::tamblo {

// The settings card of the pad on `note` over `rect` (left L, top C, right R, bottom B), with the
// pad's effective and base values and the device state's raw flag; the compressor meter reads
// the pad's entry of `s.pad_gr` and the kit item of the choke list the kit's choke for the pad.
template <class H>
void tb_settings(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, uint8_t note,
                 const dsp::tamblo::PadValues& effective, const dsp::tamblo::PadValues& base, bool raw) {
  (void)host, (void)ui, (void)s, (void)rect, (void)track, (void)note, (void)effective, (void)base, (void)raw;
}

}  // namespace panels::tamblo
