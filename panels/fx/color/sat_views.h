#pragma once
// The saturator panel's layout and its four displays, drawn from the device response alone: the
// transfer view with the stretch the live input covers, the drive meter with its four zones and
// the auto-gain readout, two periods of a sine through the device, and that sine's harmonics.
// Costly curves come from the colour panels' cache under the instance's slots 10 to 14.
#include <array>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/color/sat_response.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/ui/painter.h"

namespace fx::color {

inline constexpr ui::Color kSatAccent = ui::Color::hex(0xD46A6A);
inline constexpr ui::Color kSatAutoGain = ui::Color::hex(0x58B98A);
inline constexpr ui::Color kSatPunish = ui::Color::hex(0xE04540);
inline constexpr ui::Color kSatEven = ui::Color::hex(0x4FB3C8);

// The characters' display names, by `mode`.
inline constexpr std::array<std::string_view, 9> kSatNames = {"Soft", "Warm",    "Hard clip", "Fuzz",      "Tube",
                                                                "Console", "Tape", "Pentode",  "Transistor"};

struct SatLayout {
  ui::Rect modes, classic, auto_gain, oversample;  // the top row
  ui::Rect transfer, drive, sine, harmonics;       // the displays
  ui::Vec2 drive_knob;                             // centre of the DRIVE knob
  float drive_size = 0.0f;                         // 1.3 K
  ui::Rect punish;                                 // 80 x 22
  float separator_x = 0.0f;
  std::array<float, 5> knob_x{};  // TILT, LOW CUT, HIGH CUT, MIX, OUTPUT
  float knob_y = 0.0f;
  float knob_size = 0.0f;  // 0.85 K
};
SatLayout sat_layout(const dynamics::FrameLayout& f);

// The saturator panel's levels between frames: the live level (linear, 0..1) and the drive
// level (dB).
struct SatLevels {
  float level = 0.0f;
  float drive = 0.0f;
};

// Steps the live level L (the input peak word clamped to 0..1) and the drive level D (dB of the
// curve peak word): a rise is taken at once, a fall moves 8 % (L) or 6 % (D) of the way per
// frame. Without a tap the targets are 0 and -140 dB. Words that are not finite read 0.
void sat_meters(SatLevels& levels, const dsp::tap::FxTap* tap);

// The displays, each in its well, clipped inside it and framed. `instance` names the cache slots.
void sat_transfer(ui::Painter& p, ui::Rect r, const SatSettings& s, const SatResponse& f, std::string_view instance,
                  float level, ui::Color accent);
// `makeup_db` is the readout shown while auto gain is on (the makeup word, 0 without a tap).
void sat_drive(ui::Painter& p, ui::Rect r, float drive_db, bool auto_gain, float makeup_db);
void sat_sine(ui::Painter& p, ui::Rect r, const SatSettings& s, const SatResponse& f, std::string_view instance,
              float level, ui::Color accent);
// `sine` is the sine view's rectangle, which the harmonic list's hash shares.
void sat_harmonics_view(ui::Painter& p, ui::Rect r, ui::Rect sine, const SatSettings& s, const SatResponse& f,
                        std::string_view instance, float level, ui::Color accent);

// The sine's amplitude: the live level above 0.003, else 0.5 (-6 dB).
inline float sat_amplitude(float level) { return level > 0.003f ? level : 0.5f; }

}  // namespace fx::color
