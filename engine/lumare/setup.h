#pragma once
// What decides which chord a key plays, before any MIDI: the device's key from its parameters
// and state, moving a key into another scale, the voicer configuration from the set's producer
// voicing and the voicing parameters, the 24 chord slots, and the trigger maps of the keyboard
// and pad layouts. The processor, the commands and the panel all call these, so that what the
// panel shows and what the processor plays agree.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dsp/params.h"
#include "engine/lumare/chord.h"
#include "engine/lumare/library.h"
#include "engine/lumare/state.h"
#include "engine/lumare/theory.h"
#include "engine/lumare/voicing.h"

namespace lumare {

inline constexpr size_t SLOT_COUNT = 24;

// One chord slot: 0..6 "main", 7..13 "rich", 14..18 "colour", 19..23 "rich colour".
struct SlotInfo {
  theory::ChordSym chord;  // after the complexity rule
  std::string_view kind;
  uint8_t index = 0;
  uint8_t number = 1;  // 1-based within its family
  voicing::Style style = voicing::Style::close;
};

struct Setup {
  std::array<SlotInfo, SLOT_COUNT> slots;
  const library::SetDef* set = nullptr;  // a record of library::sets()
  theory::Key key;
  voicing::VoiceCfg cfg;
};

// The `key` parameter's pitch class in the `scale` parameter's scale, spelled as the state's
// tonic when that names the same pitch class, else by the scale's convention.
theory::Key key_of(const dsp::ParamMap& map, const State& state);

// The key moved into scale `scale` (0..11): between a minor-type and a major-type scale the
// tonic moves to the relative key; otherwise it stays.
theory::Key fit_key(uint8_t scale, const theory::Key& key);

// The set's producer voicing, changed by the parameters voicing, voices, bass, top, register,
// range_lo, range_hi and lead.
voicing::VoiceCfg voice_cfg(const dsp::ParamMap& map, const library::SetDef& set);

// The 24 slots of the state's set in the device's key, with the user's chords, the complexity
// level and each slot's voicing style.
Setup setup(const dsp::ParamMap& map, const State& state);

// The slot a trigger note plays, or none outside the map. Keyboard: two octaves from the base
// note, white keys main then rich, black keys colour then rich colour. Pads: 16 notes from 36.
std::optional<uint8_t> keyboard_slot(uint8_t note, double base_note);
std::optional<uint8_t> pad_slot(uint8_t note);
// By the parameters layout and base_note.
std::optional<uint8_t> trigger_slot(const dsp::ParamMap& map, uint8_t note);

}  // namespace lumare
