#pragma once
// The wavetable synth panel's state, one per open panel: the page shown, the picker and drag
// states the pages share, the preset browser's model, the panel's parse of the device state
// (made again only when the state's print or the instance changes), the cached layers, the
// frame timing and the thumbnails. `Live` is the picture of the synth's modulation the frame
// builds from the tap and hands to the pages.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/dsp/ondril/user_table.h"
#include "engine/model/plugin.h"
#include "panels/ondril/browser.h"
#include "panels/ondril/style_layers.h"
#include "panels/ui/geom.h"

namespace ondril {

// The pages of the body, as `OndrilUi::view` holds them.
inline constexpr uint8_t kViewSynth = 0;
inline constexpr uint8_t kViewMod = 1;
inline constexpr uint8_t kViewFx = 2;
inline constexpr uint8_t kViewPresets = 3;

inline constexpr size_t kSources = 23;  // modulation sources, "none" included
inline constexpr size_t kUserSlots = 3;

// How far the modulation rows of one destination reach, in the row's taper (0..1 across its
// range): the span below and above the set value, the first row's source colour, and the live
// sum of every row's source value times its amount (times its via source's value).
struct Reach {
  float lower = 0.0f, upper = 0.0f;
  ui::Color colour;
  float sum = 0.0f;
};

// The synth's modulation as one frame sees it.
struct Live {
  dsp::ondril::ModRows mods;       // the patch's active modulation rows
  std::array<float, kSources> vals{};  // live source values by source index
  float voices = 0.0f;             // sounding voices
  float cpu = 0.0f;                // the processor's load fraction
  float time = 0.0f;               // the frame time in 50 ms steps
  bool live = false;

  // The reach of the rows whose destination is `row`; none without such a row. LFOs, keytrack,
  // pitchbend and random swing both ways, the other sources one way.
  std::optional<Reach> reach(uint32_t row) const;
  // The value moved by the live sum in the row's taper; unchanged without a reach, while not
  // live or while the sum is 0.
  double modulated(uint32_t row, double value) const;
};

// The inverse of the synth's taper `to_norm`, in 32-bit floats, t clamped to 0..1 first:
// min·(max/min)^t for "Hz" and "s" rows with a positive minimum, min + (max − min)·t³ for "ms"
// rows, else min + (max − min)·t.
float from_norm(uint32_t row, float t);

// The panel's parse of the device state.
struct Derived {
  std::string id;       // the instance the parse belongs to
  uint64_t print = 0;   // `state_print` of the text parsed
  std::string preset;   // the current preset's name, "Init" when the state names none
  std::array<std::optional<dsp::ondril::recipes::UserTable>, kUserSlots> user;
  // The thumbnail cache key of each filled user slot, made with the parse (`thumb_key`).
  std::array<std::string, kUserSlots> user_keys;
};

// The thumbnail cache key of a user table: "{name}:{frames}:{data length}:{hash}", the hash
// SipHash-1-3 of the data text in 16 hex digits, so that a table replaced by another of the
// same name and size gets a thumbnail of its own.
std::string thumb_key(const dsp::ondril::recipes::UserTable& table);

// Frame-time statistics, printed every 240 frames while KESTRUNE_ONDRIL_TIMING is set.
struct PanelTiming {
  static constexpr size_t kFrames = 240;
  std::vector<float> times;     // milliseconds
  std::optional<bool> enabled;  // decided on the first frame, then kept

  // Records one frame's duration: on the first call `enabled` takes whether the variable is
  // present (any value, empty too); while enabled a finite duration (negative ones as 0) is
  // kept, and at 240 of them one line goes to standard output and the list starts again.
  void record(bool on, const style::Layers& layers, float ms);
};

// The statistics line of a full list of frame times (sorted in place).
std::string timing_line(std::vector<float>& times, const style::Layers& layers);

// A modulation source being dragged from a sources strip towards a knob.
struct SrcDrag {
  uint32_t source = 0;  // 0..22
  ui::Vec2 start;       // where the drag began
};

struct OndrilUi {
  uint8_t view = kViewSynth;
  uint8_t back_view = kViewSynth;  // the page the browser returns to
  std::optional<uint8_t> picker;   // the oscillator whose wavetable picker fills the body
  float pick_scroll = 0.0f;
  std::optional<uint32_t> rack_drag;  // the effect unit card being dragged
  std::optional<uint32_t> fx_sel;     // the selected rack unit, 0..16
  uint8_t filter_tab = 0;
  std::optional<SrcDrag> src_drag;
  browser::Browser browser;
  std::string save_name;
  Derived derived;
  style::Layers layers;
  PanelTiming timing;
  std::map<std::string, std::shared_ptr<const dsp::ondril::tables::Display>, std::less<>> thumbs;
  uint64_t env_tab = 0, lfo_tab = 0;
  float mod_scroll = 0.0f;
};

// The print a state text is recognised by: SipHash-1-3 (keys 0) over the length (8 bytes
// little-endian), then the first and the last min(length, 512) bytes, each length-prefixed;
// nothing fed without a text. It reads at most 1024 bytes however long the text is.
uint64_t state_print(std::optional<std::string_view> text);

// Parses the model's state again when its instance or its print changed; answers whether it did.
bool rederive(Derived& d, const model::Plugin& model);

// The display name of a wavetable slot: the generated and recipe tables' names for 0..159, the
// user table of the slot (slot - 160) when it is filled, else "User 1", "User 2" or "User 3".
std::string_view table_name(const OndrilUi& st, uint32_t slot);

// The factory index of a preset name (the first entry of that name), or none.
std::optional<size_t> factory_index(std::string_view name);

// The factory preset the previous (-1) or next (+1) button loads from the current preset: the
// neighbour in the list (wrapping), or the first preset when the current one is none of the
// factory's; none when the list is empty.
std::optional<std::string_view> step_preset(std::string_view current, int direction);

}  // namespace ondril
