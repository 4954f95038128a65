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
inline constexpr Color kDisabledText = Color::hex(0x4A4F57);  // a control that takes no input now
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

// The vocal rider's ride gain (its lane, meter and value) and the black laid over a part of a
// display at an alpha to shade it (outside a focus range, below a gate).
inline constexpr Color kRide = Color::hex(0x58B98A);
inline constexpr Color kShade = Color::hex(0x000000);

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

// The wavetable synth's panel: a dark blue-green ground with a mint accent (its style module
// names each of these after its use).
inline constexpr Color kOndrilWell = Color::hex(0x040C10);        // wells, level-bar grounds, the swells' far colour
inline constexpr Color kOndrilPanel = Color::hex(0x0A1A21);       // section fill
inline constexpr Color kOndrilGroundTop = Color::hex(0x091A21);   // the panel ground at its top edge ...
inline constexpr Color kOndrilGroundBottom = Color::hex(0x061116);  // ... and at its bottom edge
inline constexpr Color kOndrilLine = Color::hex(0x152C35);        // frames, separators, grid lines, idle borders
inline constexpr Color kOndrilFill = Color::hex(0x10252E);        // idle control fill, idle knob cap
inline constexpr Color kOndrilFillHot = Color::hex(0x17333E);     // hovered or active control fill and knob cap
inline constexpr Color kOndrilLineHot = Color::hex(0x224450);     // hovered control border, active knob track
inline constexpr Color kOndrilTrack = Color::hex(0x1B3741);       // idle knob track
inline constexpr Color kOndrilAccent = Color::hex(0x38E2C4);      // accent, oscillator 1, filters, selected tab
inline constexpr Color kOndrilOsc2 = Color::hex(0x58C8F0);        // oscillator 2
inline constexpr Color kOndrilOsc3 = Color::hex(0x9AB4FF);        // oscillator 3
inline constexpr Color kOndrilEnv = Color::hex(0x9EF0D2);         // envelope sources
inline constexpr Color kOndrilLfo = Color::hex(0x5CB0FF);         // LFO sources
inline constexpr Color kOndrilMacro = Color::hex(0xE6DFC4);       // macro sources
inline constexpr Color kOndrilText = Color::hex(0xDDEEEF);        // bright and hovered text, idle knob pointer
inline constexpr Color kOndrilTextDim = Color::hex(0x8AABB1);     // secondary text, other modulation sources
inline constexpr Color kOndrilTextFaint = Color::hex(0x517077);   // faint text, subtitles, inactive accents
inline constexpr Color kOndrilHighlight = Color::hex(0xD6E6FF);   // highlights, active knob pointer, lightening target
inline constexpr Color kOndrilMarkShadow = Color::hex(0x0D262B);  // the disc that cuts the mark's crescent
inline constexpr Color kOndrilDepth = Color::hex(0x1C4A6E);       // the blue the swells fade to with depth
inline constexpr Color kOndrilSwellIdle = Color::hex(0x3C6173);   // the swells of an inactive oscillator
inline constexpr Color kOndrilOnText = Color::hex(0x77E4DC);      // a lit push button's caption
inline constexpr Color kOndrilMeterHot = Color::hex(0xFF8F84);    // a level meter above 0.9 of full scale
inline constexpr Color kOndrilStarOff = Color::hex(0x2C454C);     // a preset row's star that is not a favourite

// The Zorvik panel: its warm ground, wells, cards and their header strips, borders and outer
// outlines, its three text steps, the unlit lamp and its amber.
inline constexpr Color kZorvikGround = Color::rgb(15, 12, 11);     // the panel background, text on a lit key
inline constexpr Color kZorvikWell = Color::rgb(10, 8, 7);         // field backgrounds, knob tracks
inline constexpr Color kZorvikCard = Color::rgb(29, 24, 21);       // card bodies
inline constexpr Color kZorvikRaised = Color::rgb(36, 30, 26);     // card header strips, hovered fields
inline constexpr Color kZorvikBorder = Color::rgb(48, 39, 33);     // inner borders and separators
inline constexpr Color kZorvikOutline = Color::rgb(7, 5, 5);       // outer outlines
inline constexpr Color kZorvikDim = Color::rgb(111, 99, 89);       // dim text, a bypassed control
inline constexpr Color kZorvikQuiet = Color::rgb(168, 152, 138);   // quiet text and captions
inline constexpr Color kZorvikBright = Color::rgb(241, 231, 220);  // bright text
inline constexpr Color kZorvikUnlit = Color::rgb(58, 48, 42);      // an unlit lamp
inline constexpr Color kZorvikAmber = Color::rgb(246, 189, 90);    // the knob marker dot, oscillator 2
inline constexpr Color kZorvikOrange = Color::rgb(255, 92, 53);    // the panel's accent
inline constexpr Color kZorvikLamp = Color::rgb(255, 143, 63);     // lit lamps, oscillator 1
inline constexpr Color kZorvikRed = Color::rgb(217, 59, 74);       // oscillator 3
// The Zorvik preset browser's selected rail entry, the card of the loaded preset and the green of
// user presets and saving.
inline constexpr Color kZorvikSelected = Color::rgb(102, 49, 34);
inline constexpr Color kZorvikLoaded = Color::rgb(89, 45, 32);
inline constexpr Color kZorvikGreen = Color::rgb(88, 185, 138);
inline constexpr Color kZorvikGrid = Color::rgb(26, 20, 17);      // the filter graph's grid
inline constexpr Color kZorvikZeroDb = Color::rgb(42, 33, 28);     // the filter graph's 0 dB line
inline constexpr Color kZorvikSlopeEdge = Color::rgb(193, 76, 47); // the compact slope button's border
inline constexpr Color kZorvikHandle = Color::rgb(216, 203, 189);  // a mixer fader's handle
inline constexpr Color kZorvikPresetOpen = Color::rgb(91, 46, 33);  // the preset button while the browser is open
inline constexpr Color kZorvikLampGlow = Color{63, 23, 13, 63};     // premultiplied: the glow under a lit voice lamp
inline constexpr Color kZorvikPlayhead = Color{34, 26, 12, 35};     // premultiplied: the compact step display's playhead

// The sample instrument panel (Pendra): its warm near-black ground and cards, the orange accent,
// three text steps, rules and strokes, the picker's hover steps, and the keyboard and fretboard.
inline constexpr Color kPendraGround = Color::hex(0x0E0D0C);       // the panel background, the picker card
inline constexpr Color kPendraCard = Color::hex(0x080707);         // cards, the keyboard's and board's ground
inline constexpr Color kPendraAccent = Color::hex(0xFF6A13);       // the accent
inline constexpr Color kPendraRule = Color::hex(0x2A2522);         // frames and rules
inline constexpr Color kPendraLight = Color::hex(0xF2ECE6);        // light text
inline constexpr Color kPendraSecondary = Color::hex(0xA89E96);    // secondary text, the chevron
inline constexpr Color kPendraDim = Color::hex(0x746A63);          // dim text
inline constexpr Color kPendraCardHover = Color::hex(0x1A1715);    // the picker card and buttons hovered
inline constexpr Color kPendraStroke = Color::hex(0x403833);       // the picker card's edge, the compact divider
inline constexpr Color kPendraStrokeHover = Color::hex(0x964F25);  // ... hovered
inline constexpr Color kPendraRowHover = Color::hex(0x23262A);     // a hovered row of the picker's list
inline constexpr Color kPendraImportHover = Color::hex(0x532C15);  // the empty library's import button hovered
inline constexpr Color kPendraShadeBase = Color::hex(0x151619);    // the base an instrument's shade is mixed from
inline constexpr Color kPendraWhiteKey = Color::hex(0xC8CCD2);     // a white key in the playable range
inline constexpr Color kPendraWhiteOut = Color::hex(0x4A4E55);     // ... outside it
inline constexpr Color kPendraSwitchKey = Color::hex(0x9A9FA6);    // a white keyswitch key, before the accent
inline constexpr Color kPendraBlackKey = Color::hex(0x1A1C1F);     // a black key in the playable range
inline constexpr Color kPendraBlackOut = Color::hex(0x26282C);     // ... outside it
inline constexpr Color kPendraBlackSwitch = Color::hex(0x9C4B1C);  // a black keyswitch key
inline constexpr Color kPendraKeyName = Color::hex(0x303338);      // the C names on the white keys
inline constexpr Color kPendraString = Color::hex(0x6C727B);       // the fretboard's strings
inline constexpr Color kPendraFret = Color::hex(0x4A4F57);         // its frets
inline constexpr Color kPendraNut = Color::hex(0x8A9098);          // its nut
inline constexpr Color kPendraInlay = Color::hex(0x2C3035);        // its inlay dots
inline constexpr Color kPendraHand = Color::hex(0xAC6A43);         // the fretting hand's caption
inline constexpr Color kPendraDotEdge = Color::hex(0xD45C16);      // a sounding string's dot: its outline ...
inline constexpr Color kPendraDotText = Color::hex(0x12100B);      // ... and its note name

// The drum machine panel (Tamblo): its near-black ground, cards and wells, the amber accent, the
// card outline and dividers, the kit name button's fills (also the pads' bodies), the raw-mode
// veil, the mute switch and badge, the output meter's middle step (its low and high steps are
// kInPhase and kOutOfPhase), the selected pad's outline and the solo badge.
inline constexpr Color kTambloGround = Color::hex(0x0A0B0D);      // the panel background
inline constexpr Color kTambloCard = Color::hex(0x101215);        // card fill
inline constexpr Color kTambloLine = Color::hex(0x1E2126);        // card outline, dividers, progress track
inline constexpr Color kTambloWell = Color::hex(0x0D0E10);        // meter and progress wells, the body well
inline constexpr Color kTambloAccent = Color::hex(0xF2B544);      // knobs, marks, progress, step buttons
inline constexpr Color kTambloOpen = Color::hex(0x4E4027);        // the kit name button while the browser is open
inline constexpr Color kTambloButtonHover = Color::hex(0x212429);  // ... hovered; a flat pad EQ handle
inline constexpr Color kTambloButton = Color::hex(0x17191D);      // ... at rest
inline constexpr Color kTambloVeil = Color{12, 13, 15, 127};      // over the mix menu in raw mode
inline constexpr Color kTambloRawVeil = Color{11, 13, 15, 183};   // #0F1215 at 72 %: the pad card in raw mode
inline constexpr Color kTambloMute = Color::hex(0xC97A3A);        // the mic mute switch
inline constexpr Color kTambloMeterMid = Color::hex(0xD8C24A);    // an output peak from 0.35 to 0.7
inline constexpr Color kTambloSelected = Color::hex(0xF2DDB7);    // the selected pad's outline
inline constexpr Color kTambloShown = Color::hex(0xF2F3F5);       // the pad editor's shown hit cell outline
inline constexpr Color kTambloSolo = Color::hex(0xD9B83C);        // a soloed pad's badge
inline constexpr Color kTambloPicked = Color::hex(0x332C1F);      // the browser's picked row or chip
inline constexpr Color kTambloHover = Color::hex(0x23262A);       // ... hovered

// The slicer panel: its near-black ground, the strip and pad fill, raised bands, borders, its
// orange accent and the grey that stands in for it on a dimmed device, the three text steps,
// the knobs' warm colour and the waveform's grey.
inline constexpr Color kPelkinGround = Color::hex(0x0B0D10);   // the panel ground, text on a struck pad
inline constexpr Color kPelkinFill = Color::hex(0x12151A);     // the strip, the open button, pads at rest
inline constexpr Color kPelkinRaised = Color::hex(0x20252D);   // cut bands, a hovered button, outlines, the row line
inline constexpr Color kPelkinBorder = Color::hex(0x333A45);   // button and pad outlines, cut lines
inline constexpr Color kPelkinAccent = Color::hex(0xFF7A3D);   // the accent: selection, flashes, the mark
inline constexpr Color kPelkinGrey = Color::hex(0x5A626E);     // a dimmed accent, dark text, small labels
inline constexpr Color kPelkinBright = Color::hex(0xECEFF2);   // the title, pad numbers, the play position
inline constexpr Color kPelkinDim = Color::hex(0x939BA7);      // the summary, captions, pad names
inline constexpr Color kPelkinKnob = Color::hex(0xF8A37C);     // the knobs
inline constexpr Color kPelkinWave = Color::hex(0x7F8B99);     // the waveform inside a cut (dimmed outside)

// The amp-capture panel and its own widget set: the ground, rules and separators, tracks and a
// hovered button's outline, dim text and headings, quiet labels, body and bright text, the cyan
// accent, the low-confidence bar, and the vector mark's ring and echo; then its chart's rules,
// record curve, the band between record and tone, the cabinet curve and its fill and the veil
// outside the matched band. All premultiplied.
inline constexpr Color kPhantomGround = Color::rgb(8, 9, 11);          // the panel's ground
inline constexpr Color kPhantomRule = Color::rgb(26, 29, 34);          // rules, separators, the chart's baseline
inline constexpr Color kPhantomTrack = Color::rgb(42, 47, 55);         // progress track, hot knob track, hovered outline
inline constexpr Color kPhantomTrackIdle = Color::rgb(34, 38, 45);     // the knob track when not hot
inline constexpr Color kPhantomDim = Color::rgb(88, 95, 105);          // headings, labels, dim text, dim arcs
inline constexpr Color kPhantomQuiet = Color::rgb(52, 57, 65);         // disabled captions, quiet labels
inline constexpr Color kPhantomBody = Color::rgb(139, 147, 157);       // body text, idle captions and values
inline constexpr Color kPhantomBright = Color::rgb(228, 233, 238);     // bright text, the hot knob pointer
inline constexpr Color kPhantomAccent = Color::rgb(156, 230, 238);     // knob arcs, the mark, the captured tone
inline constexpr Color kPhantomLow = Color::rgb(217, 160, 138);        // a low confidence's bar
inline constexpr Color kPhantomAdvice = Color::rgb(160, 160, 160);     // advice texts
inline constexpr Color kPhantomMarkRing = Color{50, 73, 76, 81};       // the vector mark's ring
inline constexpr Color kPhantomMarkEcho = Color{43, 64, 66, 71};       // the vector mark curve's echo
inline constexpr Color kPhantomChartRule = Color{7, 7, 7, 8};          // the chart's frequency and level rules
inline constexpr Color kPhantomRecord = Color::rgb(132, 140, 152);     // the record's curve and swatch
inline constexpr Color kPhantomBand = Color{7, 11, 11, 12};            // between the record and the tone
inline constexpr Color kPhantomCabinet = Color{132, 195, 202, 216};    // the cabinet curve
inline constexpr Color kPhantomCabinetFill = Color{9, 14, 14, 15};     // under the cabinet curve, at the curve
inline constexpr Color kPhantomVeil = Color{5, 6, 7, 158};             // outside the matched band

// The chord device's panel (its cards, chips and cells use the shared ground, control and text
// colours above; these are its own).
inline constexpr Color kLumareCurrent = Color::hex(0x584C38);  // the current set's fill, the open set box
inline constexpr Color kLumareOrange = Color::hex(0xE3A545);   // set accent: steps, genre, PLAYING, current outline
inline constexpr Color kLumareTeal = Color::hex(0x4FB3C8);     // VOICING card, the mode switch
inline constexpr Color kLumarePink = Color::hex(0xD880B0);     // ARPEGGIATOR card
inline constexpr Color kLumareGreen = Color::hex(0x58B98A);    // PROGRESSIONS card, Match song key, play buttons
inline constexpr Color kLumareMarkGround = Color::hex(0x17191C);  // the wordmark's tile
inline constexpr Color kLumareMoodOn = Color::hex(0x7D643B);      // the selected mood chip
inline constexpr Color kLumareGenreOn = Color::hex(0x625238);     // the selected genre row
inline constexpr Color kLumareChords = Color::hex(0x86C3D2);      // a set cell's chord names
inline constexpr Color kLumareViolet = Color::hex(0x9A7BD8);     // colour pads, the black-key chips' target
inline constexpr Color kLumareCellLit = Color::hex(0x407E8C);    // a lit cell of the pad map
inline constexpr Color kLumareWhiteLit = Color::hex(0x8BC3D1);   // a lit white key
inline constexpr Color kLumareWhiteLow = Color::hex(0xD4D7DC);   // white keys of the first octave
inline constexpr Color kLumareWhiteHigh = Color::hex(0xC4C8CE);  // ... of the second
inline constexpr Color kLumareKeyText = Color::hex(0x1A1C20);    // a chord name on a white key
inline constexpr Color kLumareNumLow = Color::hex(0x3A6F80);     // a white key's number, first octave
inline constexpr Color kLumareNumHigh = Color::hex(0x555A63);    // ... second octave
inline constexpr Color kLumareCName = Color::hex(0x60646B);      // the note name on a C key
inline constexpr Color kLumareBlackLit = Color::hex(0x745FA1);   // a lit black key
inline constexpr Color kLumareBlack = Color::hex(0x1C1D21);      // black keys
inline constexpr Color kLumareOctaveLine = Color{55, 125, 140, 178};  // between the key map's octaves, premultiplied
inline constexpr Color kLumareSecondary = Color::hex(0xC97A3A);  // a secondary dominant's dot
inline constexpr Color kLumareChromatic = Color::hex(0xE06A5E);  // a chromatic chord's dot
inline constexpr Color kLumareNowWhite = Color::hex(0xCFD2D7);   // the now-playing keyboard's white keys
inline constexpr Color kLumareNowBlack = Color::hex(0xC18C3B);   // a sounding black key there
inline constexpr Color kLumareOctaveDigit = Color::hex(0x70747B);  // the octave digit on its C keys
inline constexpr Color kLumareGenreChip = Color::hex(0x3C6656);  // the selected progression genre
inline constexpr Color kLumarePlaying = Color::hex(0x344D46);    // the progression being auditioned
inline constexpr Color kLumareProgChords = Color::hex(0x92C9B1);  // a progression's chord names
inline constexpr Color kLumareVeil = Color::from_straight(0x12, 0x13, 0x15, 140);  // over the arpeggiator's controls while off

}  // namespace palette
