#pragma once
// What the Zorvik panel keeps from one editor frame to the next: one record per open panel,
// made by the editor with the values below and dropped with it; nothing in it is saved. Each
// field belongs to one view (named beside it), which alone writes it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"

namespace zorvik {

// Whether auditioning a preset on selection is on; unset until the browser reads the setting.
enum class Audition : uint8_t { Unset, Off, On };

// The filter view's cached response curve and what it was computed for: cutoff and resonance as
// their 32-bit float patterns without the lowest 8 bits, the slope, the bass compensation and the
// graph's whole-number size. The curve is its 161 points (frequency in Hz, level in dB); `computed`
// counts the times this panel computed it.
struct FilterCurve {
  struct Key {
    uint32_t cutoff = 0, resonance = 0;
    int32_t slope = 0;
    float bass_comp = 0.0f;
    int32_t width = 0, height = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key key;
  std::vector<std::array<float, 2>> points;
  uint64_t computed = 0;
};

struct ZorvikUi {
  bool seq_rec = false;        // pattern view: step recording armed
  uint32_t rec_step = 0;       // pattern view: the step recording writes next
  float rec_count = 0.0f;      // pattern view: the note-on count when recording last looked
  std::string search;          // browser: the search text
  std::string save_name;       // browser: the name typed for saving
  std::optional<std::string> tag;                       // browser: the tag filter, none for all
  std::optional<std::vector<std::string>> favourites;   // browser: none until the file is read
  std::optional<FilterCurve> filter_curve;              // filter view: its cache
  uint32_t category = 0;       // browser: the category rail's entry
  float scroll = 0.0f;         // browser: the list's scroll offset
  float filter_glow = 0.0f;    // filter view: smoothed filter envelope activity
  float shown_cutoff = 0.0f;   // filter view: the cutoff shown last frame (0: none yet)
  bool browser_open = false;   // panel frame and browser: the browser fills the body
  bool pattern_tab = false;    // pattern view: false Arp, true Seq (the medium layout forces Seq)
  bool seq_wide = false;       // pattern view: the sequencer's wide grid
  bool fav_only = false;       // browser: only favourites listed
  Audition audition = Audition::Unset;  // browser: audition on selection
};

// The live flag of a frame: the synth has a tap and its sleeping word is below 0.5 (it is awake);
// the views light their activity displays only while it holds.
bool live(const dsp::tap::FxTap* tap);

}  // namespace zorvik
