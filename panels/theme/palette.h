#pragma once
// The shared colours of the editor: every colour more than one control, panel or layer paints
// is named here once, by what it is for. A colour one control alone uses stays in its file.
#include "panels/ui/color.h"

namespace palette {

using ui::Color;

inline constexpr Color kBackground = Color::hex(0x0D0E10);    // window, displays, unlit fields
inline constexpr Color kPanelGround = Color::hex(0x191B1E);   // a community panel's default ground
inline constexpr Color kWell = Color::hex(0x121315);          // inset wells: choices, search
inline constexpr Color kControl = Color::hex(0x2A2E33);       // a control's fill
inline constexpr Color kControlHover = Color::hex(0x363B42);  // ... under the pointer
inline constexpr Color kOutline = Color::hex(0x0A0B0C);       // edges of controls and displays
inline constexpr Color kLine = Color::hex(0x25282D);          // borders, decade and 0 dB grid lines
inline constexpr Color kGridMinor = Color::hex(0x1A1C20);     // the other grid lines
inline constexpr Color kRaised = Color::hex(0x202327);        // strips, side panels, cards, disabled buttons
inline constexpr Color kEdge = Color::hex(0x26292E);          // the outer edge around a display
inline constexpr Color kUnity = Color::hex(0x3A3E45);         // unity diagonals and zero lines

inline constexpr Color kText = Color::hex(0xD9DCE1);        // bright text and values
inline constexpr Color kTextDim = Color::hex(0x9AA0A9);     // captions, secondary text
inline constexpr Color kTextFaint = Color::hex(0x6E757F);   // labels, ticks, names
inline constexpr Color kWhite = Color::hex(0xFFFFFF);       // text and marks under the pointer
inline constexpr Color kAccent = Color::hex(0xE3A545);      // the default accent
inline constexpr Color kReduction = Color::hex(0xE06A4A);   // gain reduction: bars, traces, the operating point
inline constexpr Color kKey = Color::hex(0xA98BE6);         // the sidechain key: its strip and trace


// The time and modulation panels.
inline constexpr Color kSideFill = Color::hex(0x202327);    // control areas and side panels
inline constexpr Color kSeparator = Color::hex(0x2C3035);   // lines between control rows
inline constexpr Color kRight = Color::hex(0x4FB3C8);       // a stereo display's right channel, the delay's accent
inline constexpr Color kVerbAccent = Color::hex(0x9A7BD8);  // the reverb's accent
inline constexpr Color kDryClick = Color::hex(0xE8E6E0);    // the dry sound in time views
inline constexpr Color kGateAccent = Color::hex(0x58B98A);  // the gate's accent
inline constexpr Color kTraceIn = Color::hex(0x6F7886);     // input traces and input spectra
inline constexpr Color kOver = Color::hex(0xE05545);        // a true peak over the ceiling
inline constexpr Color kOutSpectrum = Color::hex(0xE9E6E0);  // output spectra over input ones
inline constexpr Color kBandLow = Color::hex(0xD46A6A);     // a multiband's low band
inline constexpr Color kStageBox = Color{19, 21, 23, 114};  // the amp's gain-stage boxes

}  // namespace palette
