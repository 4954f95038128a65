#pragma once
// The chord device's description: what the device will play for a model (the set and key in
// force, the voicing and playing settings in words, the trigger layout, and per chord slot its
// trigger key, symbol, spelling, Roman numeral, function and voiced notes). The answer of
// "lumare_set"; it reads the model only and cannot fail.
#include <cstdint>
#include <span>

#include "engine/commands/outcome.h"
#include "engine/lumare/chord.h"
#include "engine/lumare/theory.h"
#include "engine/model/plugin.h"

namespace commands::lumare {

Json describe(const model::Plugin& model);

// {"midi": the notes as given, "name": their spelled names for the chord in the key}.
Json notes_json(std::span<const uint8_t> notes, const ::lumare::theory::ChordSym& chord,
                const ::lumare::theory::Key& key);

}  // namespace commands::lumare
