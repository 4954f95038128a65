/*
 * Turns a recording into slices in three stages: candidate cuts from notes, transients or a grid,
 * then filtering and ranking, then conversion to seconds with a pitch. Candidates are sample
 * ranges in time order, and that order is restored after ranking. Thresholds for loudness are
 * relative to the recording's peak, so its overall level hardly matters.
 */
#include "engine/dsp/pelkin/cut.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/pelkin/measures.h"

namespace dsp::pelkin {
namespace {

// A time in seconds as a sample count: a 32-bit multiply, the fraction dropped.
size_t samples_of(float seconds, float rate) { return size_t(seconds * rate); }

// Samples that are not finite count as silence, so one of them cannot spoil the peak or the
// thresholds.
float magnitude(float x) { return std::isfinite(x) ? std::fabs(x) : 0.0f; }

float peak_of(std::span<const float> x) {
  // The small floor keeps the peak above zero for a silent recording, so the thresholds derived
  // from it stay positive too.
  float p = 0.000001f;
  for (float v : x) p = std::max(p, magnitude(v));
  return p;
}

std::vector<Cut> grid_cuts(size_t len, const CutMode::Grid& g, float rate) {
  const size_t step = grid_step(g, rate);
  std::vector<Cut> cuts;
  if (step == 0) return cuts;
  // The minimum shortens the last cut to fit: length 250 with step 100 gives 0-100, 100-200 and
  // 200-250.
  for (size_t at = 0; at < len; at += std::min(step, len - at)) cuts.push_back({at, at + std::min(step, len - at)});
  return cuts;
}

std::vector<Cut> transient_cuts(std::span<const float> x, float peak, float rate, const Analysis& an) {
  const size_t len = x.size();
  std::vector<size_t> at = an.onsets(x, rate, 1.0f);
  const auto earliest = std::min_element(at.begin(), at.end());
  // Without an onset in the first 50 ms, the first sample above 3% of the peak becomes a start as
  // well, so a soft beginning is not lost. The empty test must come first, as there is no earliest
  // onset to read then.
  if (at.empty() || *earliest > samples_of(0.05f, rate)) {
    const float audible = 0.03f * peak;
    const auto first = std::find_if(x.begin(), x.end(), [&](float v) { return magnitude(v) > audible; });
    if (first != x.end()) at.insert(at.begin(), size_t(first - x.begin()));
  }
  // Start positions ascending and distinct, so that no cut runs backwards or overlaps the next.
  std::erase_if(at, [&](size_t t) { return t > len; });
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  const float sounding = 0.0056f * peak;
  std::vector<Cut> cuts;
  for (size_t k = 0; k < at.size(); ++k) {
    // Each cut runs up to the next start, less its quiet tail. The backward scan finds the last
    // sounding sample and keeps 512 samples from there: start 1000, next start 9000 and last
    // sounding sample 5000 give 1000-5512. With nothing sounding, the cut is at most 512 long.
    const size_t t = at[k], u = k + 1 < at.size() ? at[k + 1] : len;
    size_t v = t;
    for (size_t i = u; i > t; --i)
      if (magnitude(x[i - 1]) > sounding) {
        v = i - 1;
        break;
      }
    cuts.push_back({t, std::min(v + 512, u)});
  }
  return cuts;
}

std::vector<Cut> note_cuts(std::span<const float> x, const std::vector<analysis::SungNote>& notes, float rate,
                           const Analysis& an) {
  const size_t len = x.size();
  const std::vector<size_t> onsets = an.onsets(x, rate, 1.0f);
  const size_t ahead = samples_of(0.02f, rate), back = samples_of(0.12f, rate);
  const size_t pre = samples_of(0.03f, rate), tail = samples_of(0.05f, rate);
  std::vector<Cut> cuts;
  for (const auto& note : notes) {
    const size_t ns = size_t(note.start), ne = size_t(note.end);
    bool found = false;
    size_t start = 0;
    // Picks the latest onset between 120 ms before and 20 ms after the note's start; for a note at
    // 1.00 s that is 0.88 to 1.02 s. Adding on both sides avoids an unsigned subtraction that
    // could wrap. If there is none, the cut starts 30 ms early.
    for (size_t o : onsets)
      if (o <= ns + ahead && ns <= o + back && (!found || o > start)) {
        start = o;
        found = true;
      }
    if (!found) start = ns >= pre ? ns - pre : 0;
    // A start never reaches back into the previous cut; a note left without length by this is
    // dropped below.
    if (!cuts.empty()) start = std::max(start, cuts.back().end);
    const size_t end = std::min(ne + tail, len);
    if (start < end) cuts.push_back({start, end});
  }
  return cuts;
}

// √length × RMS, the measure by which the strongest cuts are kept.
float strength(std::span<const float> x, const Cut& c) {
  return std::sqrt(float(c.end - c.start)) * rms(x.subspan(c.start, c.end - c.start));
}

}  // namespace

size_t grid_step(const CutMode::Grid& g, float rate) {
  const double beats = std::isnan(g.beats) ? 0.0625 : std::max(g.beats, 0.0625);
  const double bpm = std::isnan(g.bpm) ? 20.0 : std::max(g.bpm, 20.0);
  // The step stays a double until its range is known, because casting a value too large for size_t
  // is undefined.
  const double steps = std::trunc(beats * 60.0 / bpm * double(rate));
  // An endless or enormous `beats` is one step longer than any recording.
  const size_t step = steps < 0x1p62 ? size_t(steps) : size_t(1) << 62;
  return std::max(step, samples_of(0.03f, rate));
}

std::vector<Slice> slice_audio(std::span<const float> samples, const CutMode& mode, size_t max_cuts,
                               float sample_rate, const Analysis& an) {
  const float r = sample_rate;
  const size_t len = samples.size();
  const size_t n = std::clamp<size_t>(max_cuts, 1, kMostCuts);
  // The track is needed in every mode, since each slice gets its pitch from it at the end.
  const analysis::PitchTrack track = an.pitch_track(samples, r);
  const float peak = peak_of(samples);

  std::vector<Cut> cuts;
  if (std::holds_alternative<CutMode::Notes>(mode.how)) {
    const auto notes = an.notes_from_pitch(track, r);
    // Fewer than three notes are too few to cut by, so the transient mode takes over. It never
    // calls back, so the recursion is one level deep.
    if (notes.size() < 3) return slice_audio(samples, CutMode::Transients{}, max_cuts, sample_rate, an);
    cuts = note_cuts(samples, notes, r, an);
  } else if (std::holds_alternative<CutMode::Transients>(mode.how)) {
    cuts = transient_cuts(samples, peak, r, an);
  } else {
    cuts = grid_cuts(len, std::get<CutMode::Grid>(mode.how), r);
  }

  const size_t shortest = samples_of(0.06f, r);
  const float quietest = 0.01f * peak;
  // The order of the tests matters: the range checks come first, so that neither the length
  // subtraction can wrap nor subspan reach outside the recording.
  std::erase_if(cuts, [&](const Cut& c) {
    return c.end > len || c.start >= c.end || c.end - c.start <= shortest ||
           rms(samples.subspan(c.start, c.end - c.start)) <= quietest;
  });

  if (cuts.size() > n) {
    std::vector<std::pair<float, Cut>> ranked;
    ranked.reserve(cuts.size());
    for (const Cut& c : cuts) ranked.push_back({strength(samples, c), c});
    // Being stable, the sort prefers the earlier of two equally strong cuts when the list is
    // shortened. The second sort restores time order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    ranked.resize(n);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
    cuts.clear();
    for (const auto& [s, c] : ranked) cuts.push_back(c);
  }

  const size_t window = samples_of(0.002f, r);
  std::vector<Slice> slices;
  slices.reserve(cuts.size());
  for (const Cut& c : cuts) {
    // Only the start moves to a zero crossing, searched with a 2 ms window; the pitch is then
    // taken over the moved range.
    const size_t start = zero_cross(samples, c.start, window);
    Slice s;
    s.s = double(start) / double(r);
    s.e = double(c.end) / double(r);
    s.pitch = pitch_of(track, start, c.end);
    slices.push_back(std::move(s));
  }
  return slices;
}

}  // namespace dsp::pelkin
