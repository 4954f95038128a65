#pragma once
// The chord panel's cached view of the device model: the set in use, its 24 slot chords in the
// device's key (name, numeral, function, voiced notes and their names, trigger key), the key's
// tonic and scale and the trigger layout. Building it costs a state parse, a layout and 24
// voicings, so `derive` rebuilds it only when the model's parameter map or state text changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/plugin.h"

namespace lumare {

struct Slot {
  std::string name;   // chord symbol: "Am9"
  std::string roman;  // numeral in the key: "i9"
  std::string about;  // the function described: "in key"
  std::vector<uint8_t> notes;           // voiced MIDI notes, at most 12, in the voicer's order
  std::vector<std::string> note_names;  // those notes spelled in the key: "A2"
  std::string_view func;                // "diatonic", "borrowed", "secondary", "passing", "chromatic"
  uint8_t key = 0;                      // the MIDI note that plays the slot in the current layout
};

struct Derived {
  std::string name, slug, genre, moods, about;  // the set's texts; moods joined with " · "
  std::vector<Slot> slots;                      // 24 in layout order, empty before the first build
  uint64_t fingerprint = 0;                     // of the model text the record was built from
  uint64_t scale = 0;                           // scale index 0..11 of the key
  bool pads = false;                            // the 16-pad layout (`layout` above 0.5)
  uint8_t tonic = 0;                            // pitch class of the key's tonic
  uint8_t base_note = 48;                       // the lowest trigger key
};

// The model's parameter map (names and values in name order) and its state text (absent and
// present told apart), hashed with SipHash-1-3 under zero keys.
uint64_t fingerprint(const model::Plugin& model);

// The trigger key of slot `index` (0..23): the keyboard table from `base_note` (saturating at
// 255), or the pad notes from 36, where the slots that no pad plays report the last pad's 51.
uint8_t trigger_key(uint8_t index, bool pads, uint8_t base_note);

// Pitch class 0..11 of a spelled note: the letter's natural plus the accidental, reduced.
uint8_t pitch_class(uint8_t letter, int8_t accidental);

// Refreshes `derived` from the model; nothing is read or rebuilt while the fingerprint is
// unchanged and the slots are not empty.
void derive(Derived& derived, const model::Plugin& model);

}  // namespace lumare
