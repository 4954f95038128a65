#pragma once
// Making chords richer or simpler in a key: `enrich` adds a seventh and the tensions 9, 11 and 13
// that the key (or the nearest scale holding the chord) allows; `complexity` maps the device's
// five levels onto stripping, keeping or enriching.
#include <cstdint>

#include "engine/lumare/chord.h"
#include "engine/lumare/theory.h"

namespace lumare::theory {

// Up to `level` tones added; a power chord gets its third at every level, also 0. Augmented
// triads and diminished sevenths come back unchanged.
ChordSym enrich(const ChordSym& chord, const Key& key, unsigned level);

// 0: triad tones only (a power chord stays); 1: up to the seventh, a sixth dropped beside a
// seventh; 2: unchanged; 3: `enrich` by 1; 4 and above: `enrich` by 2.
ChordSym complexity(const ChordSym& chord, const Key& key, uint8_t level);

}  // namespace lumare::theory
