/*
 * Holds the sound settings of twelve pads in four kits as one full table plus a list of
 * single-field changes. `recipe` copies the Studio row of a pad, then walks the whole change list
 * and overwrites the fields entered for that kit and pad. Everything is constexpr, so a recipe can
 * be worked out at compile time and there is no state to share.
 */
#pragma once
// The pad recipes of the four kits: the Studio table and, for Deep, Electro and Dusty, the
// fields they change (every field not named keeps the Studio value).
#include <cstdint>

#include "engine/dsp/drums/pads.h"

namespace dsp::drums {

// The rows of `kStudio` fill these members by position, so a member added, removed or moved here
// shifts the meaning of the values in every row.
struct Recipe {
  float start_hz, end_hz, pitch_s;
  float body, body_decay_s;
  float noise, noise_decay_s, filter_hz, q;
  float metal, metal_decay_s, metal_hz;
  float click, pan, level;
  uint8_t mode;  // noise filter: 0 low-pass, 1 band-pass, 2 high-pass
  bool clap;
};

// Row n belongs to pad n of `kPadTable`; row 2, the clap, is the one with `clap` set. Where an
// amount such as `body` or `metal` is 0, the row still carries times and frequencies for it.
inline constexpr Recipe kStudio[kPads] = {
    {150, 48, 0.045f, 1, 0.26f, 0.1f, 0.018f, 3000, 0.7f, 0, 0.05f, 40, 0.45f, 0, 0.95f, 0, false},
    {265, 185, 0.03f, 0.5f, 0.1f, 0.85f, 0.15f, 4200, 0.6f, 0, 0.05f, 40, 0.2f, 0, 0.75f, 1, false},
    {100, 100, 0.03f, 0, 0.1f, 1, 0.16f, 1300, 1.1f, 0, 0.05f, 40, 0, 0.08f, 0.7f, 1, true},
    {1700, 1650, 0.01f, 0.5f, 0.018f, 0.5f, 0.012f, 2600, 2, 0, 0.05f, 40, 0.6f, -0.1f, 0.6f, 1, false},
    {100, 100, 0.03f, 0, 0.1f, 0.3f, 0.03f, 8000, 0.7f, 0.75f, 0.04f, 40, 0, 0.18f, 0.66f, 2, false},
    {100, 100, 0.03f, 0, 0.1f, 0.25f, 0.24f, 8000, 0.7f, 0.75f, 0.3f, 40, 0, 0.18f, 0.6f, 2, false},
    {150, 86, 0.07f, 0.9f, 0.3f, 0.08f, 0.03f, 2500, 0.7f, 0, 0.05f, 40, 0.2f, 0.3f, 0.75f, 0, false},
    {215, 126, 0.06f, 0.9f, 0.26f, 0.08f, 0.03f, 3000, 0.7f, 0, 0.05f, 40, 0.2f, 0, 0.72f, 0, false},
    {300, 178, 0.05f, 0.9f, 0.22f, 0.08f, 0.03f, 3500, 0.7f, 0, 0.05f, 40, 0.2f, -0.3f, 0.7f, 0, false},
    {100, 100, 0.03f, 0, 0.1f, 0.55f, 0.9f, 5000, 0.7f, 0.5f, 1.1f, 47, 0, -0.25f, 0.38f, 2, false},
    {100, 100, 0.03f, 0, 0.1f, 0.1f, 0.3f, 6500, 0.7f, 0.55f, 0.7f, 62, 0.25f, 0.3f, 0.58f, 2, false},
    {345, 318, 0.02f, 0.85f, 0.13f, 0.12f, 0.01f, 2200, 1.2f, 0, 0.05f, 40, 0.3f, -0.2f, 0.6f, 1, false},
};

// Only these members can differ between kits. `noise`, `q`, `metal`, `pan`, `level` and `clap`
// have no enumerator, so all four kits share their Studio values; to vary one takes an entry here
// and a case in `recipe`.
enum class Field : uint8_t { Start, End, Pitch, Body, BodyDecay, NoiseDecay, Filter, MetalDecay, MetalHz, Click, Mode };

struct Change {
  uint8_t kit, pad;
  Field field;
  float value;
};

// The values are final results, not factors, so an edit to `kStudio` does not carry over to them.
// The Dusty kick's filter of 1860 is 0.62 of the Studio 3000 and its click of 0.225 is half of
// 0.45; the Deep toms end at 0.85 of the Studio pitch, as in 86 to 73.1. To keep such ratios, work
// out the matching entries again after changing a Studio value.
inline constexpr Change kChanges[] = {
    // Deep (1)
    {1, 0, Field::Start, 120}, {1, 0, Field::End, 41}, {1, 0, Field::Pitch, 0.06f}, {1, 0, Field::BodyDecay, 0.38f}, {1, 0, Field::Click, 0.2f},
    {1, 1, Field::Start, 220}, {1, 1, Field::End, 160}, {1, 1, Field::NoiseDecay, 0.2f}, {1, 1, Field::Filter, 3200},
    {1, 2, Field::NoiseDecay, 0.22f},
    {1, 4, Field::MetalDecay, 0.03f},
    {1, 6, Field::End, 73.1f}, {1, 6, Field::BodyDecay, 0.42f},
    {1, 7, Field::End, 107.1f}, {1, 7, Field::BodyDecay, 0.364f},
    {1, 8, Field::End, 151.3f}, {1, 8, Field::BodyDecay, 0.308f},
    // Electro (2)
    {2, 0, Field::Start, 320}, {2, 0, Field::End, 52}, {2, 0, Field::Pitch, 0.022f}, {2, 0, Field::BodyDecay, 0.2f}, {2, 0, Field::Click, 0.9f},
    {2, 1, Field::Start, 330}, {2, 1, Field::End, 200}, {2, 1, Field::Body, 0.35f}, {2, 1, Field::NoiseDecay, 0.12f}, {2, 1, Field::Filter, 2600},
    {2, 1, Field::Mode, 2},
    {2, 2, Field::Filter, 1700},
    {2, 4, Field::MetalHz, 44.8f}, {2, 5, Field::MetalHz, 44.8f},
    {2, 6, Field::Start, 285}, {2, 6, Field::Pitch, 0.09f}, {2, 7, Field::Start, 408.5f}, {2, 7, Field::Pitch, 0.09f},
    {2, 8, Field::Start, 570}, {2, 8, Field::Pitch, 0.09f},
    {2, 9, Field::MetalHz, 52.64f}, {2, 10, Field::MetalHz, 69.44f},
    {2, 11, Field::Start, 820}, {2, 11, Field::End, 800}, {2, 11, Field::BodyDecay, 0.09f},
    // Dusty (3)
    {3, 0, Field::Start, 130}, {3, 0, Field::End, 56}, {3, 0, Field::BodyDecay, 0.208f}, {3, 0, Field::NoiseDecay, 0.0135f}, {3, 0, Field::Filter, 1860},
    {3, 0, Field::MetalDecay, 0.035f}, {3, 0, Field::Click, 0.225f},
    {3, 1, Field::BodyDecay, 0.08f}, {3, 1, Field::NoiseDecay, 0.1125f}, {3, 1, Field::Filter, 2604}, {3, 1, Field::MetalDecay, 0.035f},
    {3, 1, Field::Click, 0.1f},
    {3, 2, Field::BodyDecay, 0.08f}, {3, 2, Field::NoiseDecay, 0.12f}, {3, 2, Field::Filter, 806}, {3, 2, Field::MetalDecay, 0.035f},
    {3, 3, Field::BodyDecay, 0.0144f}, {3, 3, Field::NoiseDecay, 0.009f}, {3, 3, Field::Filter, 1612}, {3, 3, Field::MetalDecay, 0.035f},
    {3, 3, Field::Click, 0.3f},
    {3, 4, Field::BodyDecay, 0.08f}, {3, 4, Field::NoiseDecay, 0.0225f}, {3, 4, Field::Filter, 4960}, {3, 4, Field::MetalDecay, 0.028f},
    {3, 4, Field::MetalHz, 34.4f},
    {3, 5, Field::BodyDecay, 0.08f}, {3, 5, Field::NoiseDecay, 0.18f}, {3, 5, Field::Filter, 4960}, {3, 5, Field::MetalDecay, 0.21f},
    {3, 5, Field::MetalHz, 34.4f},
    {3, 6, Field::BodyDecay, 0.24f}, {3, 6, Field::NoiseDecay, 0.0225f}, {3, 6, Field::Filter, 1550}, {3, 6, Field::MetalDecay, 0.035f},
    {3, 6, Field::Click, 0.1f},
    {3, 7, Field::BodyDecay, 0.208f}, {3, 7, Field::NoiseDecay, 0.0225f}, {3, 7, Field::Filter, 1860}, {3, 7, Field::MetalDecay, 0.035f},
    {3, 7, Field::Click, 0.1f},
    {3, 8, Field::BodyDecay, 0.176f}, {3, 8, Field::NoiseDecay, 0.0225f}, {3, 8, Field::Filter, 2170}, {3, 8, Field::MetalDecay, 0.035f},
    {3, 8, Field::Click, 0.1f},
    {3, 9, Field::BodyDecay, 0.08f}, {3, 9, Field::NoiseDecay, 0.675f}, {3, 9, Field::Filter, 3100}, {3, 9, Field::MetalDecay, 0.77f},
    {3, 9, Field::MetalHz, 40.42f},
    {3, 10, Field::BodyDecay, 0.08f}, {3, 10, Field::NoiseDecay, 0.225f}, {3, 10, Field::Filter, 4030}, {3, 10, Field::MetalDecay, 0.49f},
    {3, 10, Field::MetalHz, 53.32f}, {3, 10, Field::Click, 0.125f},
    {3, 11, Field::BodyDecay, 0.104f}, {3, 11, Field::NoiseDecay, 0.0075f}, {3, 11, Field::Filter, 1364}, {3, 11, Field::MetalDecay, 0.035f},
    {3, 11, Field::Click, 0.15f},
};

// The recipe of a pad in a kit (0 Studio, 1 Deep, 2 Electro, 3 Dusty).
constexpr Recipe recipe(int kit, int pad) {
  // `pad` indexes the table unchecked, so it must be 0 to 11. A kit without entries, Studio itself
  // included, gets this copy back unchanged.
  Recipe r = kStudio[pad];
  for (const Change& c : kChanges) {
    // There is no early exit, so a pad's entries may stand anywhere in the list, and if a field
    // were entered twice the later value would win. For the Deep kick (kit 1, pad 0) five entries
    // match: start 120, end 41, pitch 0.06, body decay 0.38 and click 0.2, while body stays 1 and
    // the filter 3000.
    if (c.kit != kit || c.pad != pad) continue;
    switch (c.field) {
      case Field::Start: r.start_hz = c.value; break;
      case Field::End: r.end_hz = c.value; break;
      case Field::Pitch: r.pitch_s = c.value; break;
      case Field::Body: r.body = c.value; break;
      case Field::BodyDecay: r.body_decay_s = c.value; break;
      case Field::NoiseDecay: r.noise_decay_s = c.value; break;
      case Field::Filter: r.filter_hz = c.value; break;
      case Field::MetalDecay: r.metal_decay_s = c.value; break;
      case Field::MetalHz: r.metal_hz = c.value; break;
      case Field::Click: r.click = c.value; break;
      // The one whole-number field, carried as a float and cast back. The Electro snare's 2 turns
      // the Studio band-pass into a high-pass.
      case Field::Mode: r.mode = uint8_t(c.value); break;
    }
  }
  return r;
}

}  // namespace dsp::drums
