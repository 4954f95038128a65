#pragma once
// The lo-fi colour box panel's layout and its six module cards: each card's well, top bar and
// label, its picture of what the module does at its present amount (noise, wobble, distort,
// digital, space, magnetic) with the live marks of the device's tap, and the card's edges. The
// pictures that cost work are kept in the colour panels' cache under the instance's slots 20 to
// 25; the space bars are cheap and drawn anew. The knobs are the panel's (retro_panel.h).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace fx::color {

// The modules in card order: the parameter of the amount, the card label, the colour and the
// cache slot of the picture (0 for the space card, which is not cached).
struct RetroModule {
  std::string_view param, label;
  ui::Color color;
  uint8_t curve;
};
inline constexpr std::array<RetroModule, 6> kRetroModules = {{
    {"noise", "NOISE", palette::kRetroModule[0], 20},
    {"wobble", "WOBBLE", palette::kRetroModule[1], 21},
    {"distort", "DISTORT", palette::kRetroModule[2], 22},
    {"digital", "DIGITAL", palette::kRetroModule[3], 23},
    {"space", "SPACE", palette::kRetroModule[4], 0},
    {"magnetic", "MAGNETIC", palette::kRetroModule[5], 25},
}};
inline constexpr size_t kRetroNoise = 0, kRetroWobble = 1, kRetroDistort = 2, kRetroDigital = 3, kRetroSpace = 4,
                        kRetroMagnetic = 5;

// The noise types by `noise_type`: the drop-down's names and the NOISE knob's captions.
inline constexpr std::array<std::string_view, 4> kNoiseNames = {"Vinyl crackle", "Tape hiss", "Hum 50 Hz", "Hum 60 Hz"};
inline constexpr std::array<std::string_view, 4> kNoiseCaps = {"VINYL", "HISS", "HUM 50", "HUM 60"};

struct RetroLayout {
  std::array<ui::Rect, 6> cards{};     // side by side over the graph area, 6 apart
  std::array<ui::Rect, 6> pictures{};  // each card's picture area
  float knob = 0.0f;                   // card knob size: min(strip knob, 0.42 card width)
  float knob_y = 0.0f;                 // the card knobs' centre
  float label_y = 0.0f;                // the labels' (and the noise dot's) centre
  ui::Vec2 noise_caption;              // "NOISE TYPE", left-aligned
  ui::Rect noise_type;                 // the drop-down
  std::array<float, 7> strip_x{};      // WOW, BITS, RATE, TONE, MASTER, MIX, OUTPUT
  float strip_y = 0.0f;
  float strip_size = 0.0f;  // 0.8 strip knob
};
RetroLayout retro_layout(const dynamics::FrameLayout& f);

// What the pictures are made of this frame: the effective amounts (module value × magnitude),
// the noise type (0..3) and the wobble rate, bit depth and rate of the digital module.
struct RetroSettings {
  std::array<float, 6> amount{};
  uint8_t noise_type = 0;
  float wobble_rate = 0.6f, bits = 10.0f, rate = 12000.0f;
};

// The noise type of a `noise_type` value: rounded half away from zero, 0 below 0 or for a value
// that is not a number, at most 3.
uint8_t noise_index(double value);
// The TONE knob's text: "dark {:.0}" of -100 × tone below -0.02, "thin {:.0}" of 100 × tone
// above 0.02, else "flat".
std::string tone_text(double tone);
// The BITS knob's text, "{:.0} bit".
std::string bits_text(double bits);

// The hash a card's cached picture is made from: module index, amount, noise type, wobble rate,
// bits, rate and the picture's left, top, width and height.
uint64_t retro_hash(size_t module, const RetroSettings& s, ui::Rect picture);

// The pictures' points in the picture area `P`, amount `a`.
// Noise: one point per whole point of width from a fixed-seed generator (crackle, hiss) or the
// hum's three harmonics.
Points retro_noise(ui::Rect P, float a, uint8_t type);
// Wobble without live data: 2.5 s of wow at `rate` and a fixed flutter, four points per point.
Points retro_wobble(ui::Rect P, float a, float rate);
// Distort: 61 points of the drive curve over -1..1.
Points retro_distort(ui::Rect P, float a);
// Digital: two 48-sample sine cycles through the sample hold and the bit reduction, blended by `a`.
Points retro_digital(ui::Rect P, float a, float bits, float rate);
// The samples one held value lasts at a 48 kHz view: max(48000 / max(rate, 100), 1).
float retro_hold(float rate);
// Magnetic: the head bump and the top-end loss at 48 kHz over 20 Hz .. 20 kHz, one point per
// point of width.
Points retro_magnetic(ui::Rect P, float a);
// Space: 16 bars falling by e^(-j / 3.2) from P's bottom.
std::array<ui::Rect, 16> retro_space(ui::Rect P, float a);

// One card without its knob and edges: the well, the top bar and label, the picture area and its
// picture with the live marks (taken from `tap` only when it is not null). `lit` chooses the
// module colour over the grey one.
void retro_card(ui::Painter& p, const RetroLayout& l, size_t module, const RetroSettings& s, bool lit,
                std::string_view instance, const dsp::tap::FxTap* tap);

}  // namespace fx::color
