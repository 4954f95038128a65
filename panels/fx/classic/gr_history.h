#pragma once
// The scrolling level and gain-reduction history box of a dynamics device: input, output, gain
// reduction and (keyed) key level over the newest 240 values of the device's tap, from a floor
// in dB up to +6 dB, with a head line and its legend.
#include <span>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/dynamics/head.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace fx::classic {

inline constexpr ui::Color kTraceIn = ui::Color::hex(0x6F7886);
inline constexpr ui::Color kTraceOut = ui::Color::hex(0x4FB3C8);
inline constexpr ui::Color kTraceGr = palette::kReduction;
inline constexpr ui::Color kTraceKey = palette::kKey;

// IN, OUT, GR; keyed: IN, OUT, KEY, GR.
std::span<const dynamics::Tag> legend(bool keyed);

// Fills the box, clips the painter to the box shrunk by 1 point, draws the head separator and,
// with a tap, the dB grid and the traces over the area below the head, which it answers. Ends
// with `history_close`.
ui::Rect history_open(ui::Painter& p, ui::Rect box, const dsp::tap::FxTap* tap, bool keyed, float floor_db);
// Draws the head with its legend, lifts the clip and outlines the box.
void history_close(ui::Painter& p, ui::Rect box, bool keyed);
// A box's two outlines: inside in #0A0B0C (radius 4) and, 1 point outside, #26292E (radius 5).
void box_outline(ui::Painter& p, ui::Rect r);

// The whole box: `history_open` then `history_close`.
void gr_history(ui::Painter& p, ui::Rect box, const dsp::tap::FxTap* tap, bool keyed, float floor_db);

}  // namespace fx::classic
