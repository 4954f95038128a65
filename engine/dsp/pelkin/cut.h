#pragma once
// Cutting a mono recording into the slicer's cut list: by sung notes, by transients or on a
// beat grid; cuts too short or too quiet are dropped, the strongest kept when there are more
// than asked for, each started on a rising zero crossing and given its median pitch.
#include <cstddef>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "engine/analysis/onsets.h"
#include "engine/analysis/pitch_track.h"
#include "engine/analysis/sung_notes.h"
#include "engine/dsp/pelkin/state.h"

namespace dsp::pelkin {

// The cutting mode: by sung notes, by transients, or on a grid of `beats` at `bpm`.
struct CutMode {
  struct Notes {};
  struct Transients {};
  struct Grid {
    double beats = 1.0;  // length of one cut in beats
    double bpm = 120.0;  // tempo
  };
  std::variant<Notes, Transients, Grid> how;

  CutMode(Notes n = {}) : how(n) {}
  CutMode(Transients t) : how(t) {}
  CutMode(Grid g) : how(g) {}
};

// A candidate cut [start, end) in samples.
struct Cut {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const Cut&) const = default;
};

// The offline analysis the cutting calls; the defaults are the studio's own, tests give
// scripted results.
struct Analysis {
  std::function<analysis::PitchTrack(std::span<const float>, float)> pitch_track = analysis::pitch_track;
  std::function<std::vector<analysis::SungNote>(const analysis::PitchTrack&, float)> notes_from_pitch =
      analysis::notes_from_pitch;
  std::function<std::vector<size_t>(std::span<const float>, float, float)> onsets = analysis::onsets;
};

// Samples per grid cut: max(trunc(max(beats, 1/16) × 60 / max(bpm, 20) × rate), trunc(0.03 × rate)),
// a `beats` or `bpm` that is not a number counting as its floor.
size_t grid_step(const CutMode::Grid& grid, float sample_rate);

// Most cuts in one result.
inline constexpr size_t kMostCuts = 48;

// The slices of `samples` (mono, at `sample_rate` Hz, above 0), at most clamp(max_cuts, 1, 48),
// in time order; empty when nothing qualifies.
std::vector<Slice> slice_audio(std::span<const float> samples, const CutMode& mode, size_t max_cuts,
                               float sample_rate, const Analysis& an = {});

}  // namespace dsp::pelkin
