#pragma once
// The chord voicer: chooses which tones of a chord to play for the wanted number of voices,
// stacks them in one of seven styles over every inversion and octave, scores each candidate for
// register, range, spacing, smoothness against the previous chord and the wanted top tone, and
// adds a bass note. Pure, and it allocates nothing: it runs on the audio thread.
#include <cstdint>
#include <span>

namespace lumare::voicing {

// A compact chord: root, bass and up to 8 tones in the chord's own order.
struct Chord {
  uint8_t slash = 0;  // 1 when the bass pitch class differs from the root
  uint8_t root = 0;   // pitch class
  uint8_t bass = 0;   // pitch class
  uint8_t count = 0;  // tones used, 0..8
  uint8_t semitones[8] = {};  // above the root, 0..30
  uint8_t degree[8] = {};     // 1 root, 2/4 suspensions, 3, 5, 6, 7, 9, 11, 13
  int8_t alteration[8] = {};  // -2 double flat ... +1 sharp

  bool has(uint8_t degree, int8_t alteration) const;
};

enum class Style : uint8_t { close = 0, open = 1, spread = 2, drop2 = 3, drop3 = 4, shell = 5, quartal = 6 };

struct VoiceCfg {
  uint8_t rootless = 0;  // keep the root out of the upper voices
  uint8_t lead = 0;      // voice leading toward the previous voicing
  Style style = Style::close;
  uint8_t voices = 4;  // upper voices wanted, used clamped to 2..6
  uint8_t range_lo = 57;
  uint8_t range_hi = 86;
  uint8_t register_ = 67;  // the note the chord centres on ("register" is a C++ keyword)
  uint8_t bass = 1;        // 0 none, 1 about an octave below, 2 about two octaves below
  uint8_t top = 0;         // wanted top tone: 0 any, 1 root, 3 third, 5 fifth, 7 seventh, 9 tension
};

struct Notes {
  uint8_t notes[12] = {};
  uint8_t count = 0;
  // The first `count` notes (a count above 12 reads as 12).
  std::span<const uint8_t> as_slice() const;
};

struct Voiced {
  Notes notes;       // upper voices, ascending, no duplicates
  uint8_t bass = 0;  // 0 = no bass note
  // The bass (when not 0) and the upper notes, without duplicates, ascending.
  Notes all() const;
};

// The voicing of `chord`; `previous` (the same player's last voicing, or an empty one) drives
// voice leading.
Voiced voice(const Chord& chord, const VoiceCfg& cfg, const Voiced& previous);

}  // namespace lumare::voicing
