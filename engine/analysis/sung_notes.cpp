/*
 * Groups a pitch track into notes in a single pass. Each pitched frame becomes a fractional MIDI
 * pitch and either extends the current run or closes it and starts another; an unpitched frame
 * just closes it. Runs that are long enough go to make_note, which measures them.
 */
#include "engine/analysis/sung_notes.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/median.h"

namespace analysis {

namespace {

SungNote make_note(const std::vector<float>& run, uint64_t s, uint64_t hop, uint64_t slow_half) {
  const size_t n = run.size();
  // Trims a sixth of the run from each end, at most 8 frames, so that slides in and out do not
  // sway the median: 12 frames lose 2 at each end.
  const size_t t = std::min<size_t>(n / 6, 8);
  const float m = upper_median(std::vector<float>(run.begin() + std::ptrdiff_t(t), run.end() - std::ptrdiff_t(t)));

  std::vector<float> slow(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t lo = i >= slow_half ? i - slow_half : 0, hi = std::min(n - 1, i + slow_half);
    double sum = 0.0;
    for (size_t k = lo; k <= hi; ++k) sum += run[k];
    slow[i] = float(sum / double(hi - lo + 1));
  }
  // Drift ignores the trimmed ends, while the wobble below counts every frame.
  const auto [lo_it, hi_it] = std::minmax_element(slow.begin() + std::ptrdiff_t(t), slow.end() - std::ptrdiff_t(t));
  double wobble = 0.0;
  for (size_t i = 0; i < n; ++i) wobble += double(run[i] - slow[i]) * double(run[i] - slow[i]);

  SungNote note;
  note.start_frame = s;
  note.end_frame = s + n;
  note.start = s * hop;
  note.end = (s + n) * hop;
  note.pitch = m;
  note.note = int32_t(std::lround(m));
  // A median of 60.3 gives note 60 and about 30 cents.
  note.cents = (m - float(note.note)) * 100.0f;
  note.drift_cents = std::max(0.0f, *hi_it - *lo_it) * 100.0f;
  note.wobble_cents = float(std::sqrt(wobble / double(n)) * 100.0);
  return note;
}

}  // namespace

std::vector<SungNote> notes_from_pitch(const PitchTrack& track, float sample_rate) {
  std::vector<SungNote> out;
  const uint64_t hop = track.hop;
  if (hop == 0) return out;
  const double sr = std::isfinite(sample_rate) && sample_rate > 0 ? double(sample_rate) : 0.0;
  // At 48000 Hz and a hop of 256, min_len is 13 frames and slow_half 16, a 33-frame average. An
  // unusable rate counts as 0, leaving 3 and 0.
  const uint64_t min_len = std::max<uint64_t>(3, uint64_t(std::trunc(sr * 0.07)) / hop);
  const uint64_t slow_half = (uint64_t(std::trunc(sr * 0.18)) / hop) / 2;

  std::vector<float> run;
  uint64_t run_start = 0;
  auto close = [&] {
    if (run.size() >= min_len) out.push_back(make_note(run, run_start, hop, slow_half));
    run.clear();
  };
  for (size_t f = 0; f < track.hz.size(); ++f) {
    const float hz = track.hz[f];
    if (!(hz > 0.0f) || !std::isfinite(hz)) {
      close();
      continue;
    }
    const float p = 12.0f * std::log2(hz / 440.0f) + 69.0f;
    if (!run.empty()) {
      // Comparing with recent frames only lets a run follow a slow glide.
      const size_t k = std::min<size_t>(run.size(), 12);
      float mean = 0.0f;
      for (size_t i = run.size() - k; i < run.size(); ++i) mean += run[i];
      mean /= float(k);
      if (std::fabs(p - mean) < 0.8f) {
        run.push_back(p);
        continue;
      }
      close();
    }
    run_start = f;
    run.push_back(p);
  }
  // A note still sounding at the end of the track is closed here.
  close();
  return out;
}

}  // namespace analysis
