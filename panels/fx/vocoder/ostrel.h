#pragma once
// The vocoder panel's drawing pieces: its captions, the device mark, the reading of whole band
// frames from a tap ring, the level scale of its bars, its band colours, the played-notes mask
// and the checked address behind its "Open in Kestrune" link.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panels/host/link.h"
#include "panels/ui/color.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace dsp::tap {
class TapRing;
}

namespace ostrel {

inline constexpr int kBandsMax = 32;

// The anchor of a caption: the low byte aligns horizontally (0 left, 1 centre, 2 right), the
// high byte vertically (0 top, 1 centre, 2 bottom).
inline constexpr uint16_t kLeft = 0x000, kCentreX = 0x001, kRight = 0x002;
inline constexpr uint16_t kTop = 0x000, kMiddle = 0x100, kBottom = 0x200;

// A caption in the proportional font at 8.8 points with 1.5 points of letter spacing, placed on
// `at` by the anchor; answers its rectangle.
ui::Rect label(ui::Painter& p, uint16_t anchor, std::string_view text, ui::Color colour, ui::Vec2 at);

// The device mark: a dot of radius 2 at (x - 7, y) and three 13-point arcs of radius 5.5, 10 and
// 14.5 opening to the right, at full strength, 183/255 and 112/255.
void mark(ui::Painter& p, ui::Color colour, float x, float y);

// The last k complete 32-value frames of `ring`, oldest first, into out (32 k values): it reads
// the newest 32 k + (written mod 32) values, zeros where the ring holds fewer, and keeps the
// first 32 k.
void frames(const dsp::tap::TapRing& ring, int k, std::span<float> out);

// -60 .. 0 dBFS onto 0 .. 1.
float lev(float x);

// The band colour at t in 0..1 through the four stops, channels interpolated and rounded.
ui::Color run_color(float t);

// The played pitch-class mask from its meter word: a non-finite or negative word is 0, and only
// the low 12 bits are kept.
uint32_t played_mask(float word);

// The note name with octave of a MIDI note (60 is "C4"), for notes clamped to 0..127.
std::string note_name(int note);

// The product's web page behind the panel's link (panels/host/link.h).
using host::link_address;
using host::web_address_setting;

}  // namespace ostrel
