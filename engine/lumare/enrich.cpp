/*
 * Adds tones to a chord or strips them, judged against a key. In `enrich` a bare fifth gets its
 * third and nothing else; any other chord takes its allowed pitch classes from `context_mask`,
 * then a seventh, then tensions upward until `level` steps are spent. `complexity` filters by
 * degree or hands over to `enrich`. Changed tone lists go through `with_tones`, which orders and
 * renames them.
 */
#include "engine/lumare/enrich.h"

#include <algorithm>

#include "engine/lumare/function.h"

namespace lumare::theory {

namespace {

bool has_degree(const std::vector<Tone>& tones, uint8_t d) {
  return std::any_of(tones.begin(), tones.end(), [d](Tone t) { return t.degree == d; });
}

// The pitch classes tensions are chosen from: the key when it holds the chord, else the first
// scale on the tonic that does, else a scale on the chord's own root that fits its quality.
uint16_t context_mask(const ChordSym& chord, const Key& key) {
  const uint16_t c = chord.pc_mask();
  if ((c & key.mask()) == c) return key.mask();
  for (uint8_t s : borrowing_order(false)) {
    uint16_t m = Key{key.tonic, s}.mask();
    if ((c & m) == c) return m;
  }
  uint8_t s = chord.is_dominant() ? 7 : chord.is_diminished() ? 11 : chord.has(3, -1) ? 4 : 0;
  return Key{chord.root, s}.mask();
}

}  // namespace

ChordSym enrich(const ChordSym& chord, const Key& key, unsigned level) {
  const uint8_t r = chord.root.pc();
  // E5 in C major: r is 4 and pitch class 8 is not in the key, so the third is minor.
  if (chord.tones.size() == 2 && chord.has(5, 0)) {
    std::vector<Tone> tones = chord.tones;
    bool major = key.mask() & (1u << ((r + 4) % 12));
    tones.push_back({3, int8_t(major ? 0 : -1)});
    return chord.with_tones(std::move(tones));
  }
  if (chord.has(7, -2) || (chord.has(5, 1) && chord.has(3, 0) && !chord.has(7, -1))) return chord;

  const uint16_t ctx = context_mask(chord, key);
  auto in = [&](int32_t semitones) { return (ctx >> ((r + semitones) % 12)) & 1u; };
  std::vector<Tone> tones = chord.tones;
  unsigned steps = 0;
  if (level >= 1 && !has_degree(tones, 7) && !has_degree(tones, 6)) {
    // The flat seventh is tried first: in C major, G finds F and takes it, while C finds no Bb and
    // takes B. A diminished triad tries 9 semitones (11 - 2) instead of 11.
    if (in(10)) {
      tones.push_back({7, -1}), ++steps;
    } else {
      int8_t e = chord.is_diminished() ? -2 : 0;
      if (in(11 + e)) tones.push_back({7, e}), ++steps;
    }
  }
  const bool minor_type = chord.has(3, -1) || !has_degree(chord.tones, 3);
  const bool dominant = chord.is_dominant();
  for (uint8_t d : {uint8_t(9), uint8_t(11), uint8_t(13)}) {
    if (steps >= level) break;
    if (has_degree(tones, d) || (d == 9 && has_degree(tones, 2)) || (d == 11 && has_degree(tones, 4))) continue;
    if (d == 11 && !minor_type) {
      // Never a natural 11 over a major third.
      if (in(6) && has_degree(tones, 7)) tones.push_back({11, 1}), ++steps;
    } else if (in(degree_interval(d))) {
      tones.push_back({d, 0}), ++steps;
    } else if (dominant && d != 11) {
      // The flat form is added without asking the context, and only if the chord was dominant on
      // entry.
      tones.push_back({d, -1}), ++steps;
    }
  }
  // Returning the chord itself keeps its suffix as written.
  if (tones.size() == chord.tones.size()) return chord;
  return chord.with_tones(std::move(tones));
}

ChordSym complexity(const ChordSym& chord, const Key& key, uint8_t level) {
  if (level == 2) return chord;
  if (level == 3) return enrich(chord, key, 1);
  if (level >= 4) return enrich(chord, key, 2);
  if (level == 0 && chord.tones.size() == 2 && chord.has(5, 0)) return chord;
  // Degrees 2 and 4 pass both limits, so suspended chords stay suspended.
  const uint8_t top = level == 0 ? 5 : 7;
  std::vector<Tone> kept;
  for (Tone t : chord.tones)
    if (t.degree <= top) kept.push_back(t);
  if (level == 1 && has_degree(kept, 6) && has_degree(kept, 7))
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](Tone t) { return t.degree == 6; }), kept.end());
  if (kept == chord.tones) return chord;
  return chord.with_tones(std::move(kept));
}

}  // namespace lumare::theory
