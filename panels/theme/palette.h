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
inline constexpr Color kOnAccent = Color::hex(0x17140E);    // text on an accent fill
inline constexpr Color kReduction = Color::hex(0xE06A4A);   // gain reduction: bars, traces, the operating point
inline constexpr Color kKey = Color::hex(0xA98BE6);         // the sidechain key: its strip and trace

// The dynamics panels.
inline constexpr Color kTransientAccent = Color::hex(0x57B894);  // the transient shaper's accent
inline constexpr Color kLevelIn = Color::hex(0x6F7886);          // an input level's trace and key
inline constexpr Color kHitFillTop = Color{24, 26, 29, 56};      // an unshaped curve's fill at the curve ...
inline constexpr Color kHitFillBase = Color{5, 6, 6, 12};        // ... and at its base line
inline constexpr Color kHitLine = Color{89, 96, 107, 204};       // an unshaped curve's line
inline constexpr Color kImagerAccent = Color::hex(0x4FB3C8);     // the stereo imager's accent
inline constexpr Color kDeesserAccent = Color::hex(0xD98AC0);    // the de-esser's accent
inline constexpr Color kInPhase = Color::hex(0x4CB87C);          // a positive correlation's bar
inline constexpr Color kOutOfPhase = Color::hex(0xE05545);       // a negative correlation: its bar and value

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
inline constexpr Color kPhaserAccent = Color::hex(0x57B894);   // the phaser's accent
inline constexpr Color kFlangerAccent = Color::hex(0xD98AC0);  // the flanger's accent
inline constexpr Color kTremoloAccent = Color::hex(0xD46A6A);  // the tremolo's accent
inline constexpr Color kChorusAccent = Color::hex(0x5B8DEF);   // the chorus's accent

// The rack-unit panel: its accent, the middle and high bands of the multiband squash, the lift
// and squeeze of its markers, the held and the decaying tail's level bar and the partials in.
inline constexpr Color kRackAccent = Color::hex(0xD46A6A);  // the rack units' accent and title tick
inline constexpr Color kBandMid = Color::hex(0xE3A545);     // a multiband's mid band
inline constexpr Color kBandHigh = Color::hex(0x4FB3C8);    // a multiband's high band
inline constexpr Color kLift = Color::hex(0x58B98A);        // a gain that lifts (0 dB and above)
inline constexpr Color kHeld = Color::hex(0x4FB3C8);        // a frozen tail's level
inline constexpr Color kTailLevel = Color::hex(0x4CB87C);   // a decaying tail's level
inline constexpr Color kPartialIn = Color{0x43, 0x48, 0x50, 0x99};  // the partials going in, premultiplied

// The vocoder panel: its night ground and display, its rose accent, the text steps, the band
// display's lines and indicators, and the four stops its band colours run through.
inline constexpr Color kOstrelGround = Color::hex(0x070A12);      // the ground, unlit cells, text on lit cells
inline constexpr Color kOstrelAccent = Color::hex(0xEE8FC6);      // mark, selectors, knobs, the played note
inline constexpr Color kOstrelFormant = Color::hex(0xD96AD8);     // the formant knob
inline constexpr Color kOstrelTitle = Color::hex(0xE6EAF2);       // the title, a hovered link
inline constexpr Color kOstrelLine = Color::hex(0x8C97AB);        // the header line, links, in-key cell text
inline constexpr Color kOstrelCaption = Color::hex(0x566176);     // small captions, dim indicators
inline constexpr Color kOstrelVoice = Color::hex(0xB9C4D8);       // the sung note, voice bars and marker
inline constexpr Color kOstrelDisplay = Color::hex(0x0C111D);     // the band display's fill
inline constexpr Color kOstrelGrid = Color::hex(0x151B29);        // frequency grid lines (at alpha 204)
inline constexpr Color kOstrelDivider = Color::hex(0x2A364D);     // divider, in-key outlines, unlit dots
inline constexpr Color kOstrelVoiceCaption = Color::hex(0x818997);    // "VOICE" (at alpha 178)
inline constexpr Color kOstrelCarrierCaption = Color::hex(0xC461C0);  // the carrier caption (at alpha 229)
inline constexpr Color kOstrelGate = Color::hex(0x58B98A);        // the gate indicator lit
inline constexpr Color kOstrelConsonant = Color::hex(0x6FE3CC);   // the consonant indicator lit, freeze
inline constexpr Color kOstrelFrame = Color::hex(0x1A2233);       // display frame, separator, other outlines
inline constexpr Color kOstrelCell = Color::hex(0x121929);        // an in-key cell's fill
inline constexpr Color kOstrelRun[4] = {Color::hex(0x7B61F2), Color::hex(0xD96AD8), Color::hex(0xF09AB4),
                                        Color::hex(0x6FE3CC)};    // the band colours' stops, low to high

// The pitch panels: the sung pitch against what goes out, and the voice shifter's formants.
inline constexpr Color kSung = Color::hex(0x8A94A3);          // a sung pitch: its trace, dot and swatch
inline constexpr Color kVoiceFormant = Color::hex(0x9A7BD8);  // the voice shifter's formants, its second colour

// The lo-fi colour box panel: its modules' colours in card order (noise, wobble, distort,
// digital, space, magnetic) and the ground of a card's picture.
inline constexpr Color kRetroModule[6] = {Color::hex(0xD98AC0), Color::hex(0x5B8DEF), Color::hex(0xD46A6A),
                                          Color::hex(0x4FB3C8), Color::hex(0x9A7BD8), Color::hex(0xE3A545)};
inline constexpr Color kRetroPicture = Color{11, 11, 13, 153};  // premultiplied

// The EQ panel's band controls.
inline constexpr Color kBandNumber = Color::hex(0x121212);   // a band's number on its handle or disc
inline constexpr Color kListen = Color::hex(0xD9B83C);       // listening to one band
inline constexpr Color kBandBypass = Color::hex(0xC97A3A);   // a bypassed band's toggle
inline constexpr Color kDeleteHover = Color::hex(0x6A4342);  // a delete button under the pointer

}  // namespace palette
