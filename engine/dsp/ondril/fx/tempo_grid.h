#pragma once
// The note lengths the tempo-synced units (gate, pump) choose by their rate row, and where on
// that grid each frame of a call falls.
//
// While the transport plays without a tempo map, the phase of frame i is (position + i) over the
// note's length in frames, one correctly rounded division: a step boundary that falls on a whole
// frame is met on that frame, whatever the chunking. Otherwise it is (beats + i x beats per frame)
// over the note's length in beats, from the tempo map's beat at the call's first frame or the
// unit's free-running position.
#include <cmath>
#include <cstdint>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

// Beats per note of rate choice 1..15 (4 bars .. 1/32); 0 counts as 1, above 15 as 15.
double note_beats(float rate);

struct Grid {
  double start = 0.0;   // the numerator at the call's first frame
  double step = 1.0;    // added per frame
  double length = 1.0;  // the note's length in the numerator's units
  double bpm = 120.0;   // the block's tempo, at least 20
  double beats_per_frame = 0.0;

  // Frame i's note (whole notes since the start of the grid) and how far into it the frame is,
  // as a fraction 0..1 of the note. The fraction is taken from the numerator left over past the
  // note's start, not from q - floor(q): 16800 / 6000 rounds below 2.8, while 16800 - 2 x 6000 is
  // exactly 4800, the 80 % of the step it is.
  struct Point {
    double note;
    double into;  // 0 <= into < length: the numerator past the note's start
  };
  Point point(uint32_t i) const {
    const double num = start + double(i) * step;
    double note = std::floor(num / length);
    double into = num - note * length;
    if (into < 0.0) {
      note -= 1.0;
      into += length;
    } else if (into >= length) {
      note += 1.0;
      into -= length;
    }
    return {note, into};
  }
};

// The grid of one call: `free_beats` is the unit's free-running position, used while stopped.
Grid grid_of(const RunCtx& ctx, double beats, double free_beats);

// The free-running position to keep after a call of n frames: 0 while the transport plays (so a
// stopped transport starts the pattern from its beginning), else the position reached.
double free_after(const RunCtx& ctx, const Grid& g, double free_beats, uint32_t n);

}  // namespace dsp::ondril::fx
