/*
 * Converts between seconds and quarter-note beats over tempo segments laid end to end, and finds
 * the next click tick from the signature marks. The constructor does all the cleaning: it sorts,
 * merges and clamps its input, then sums the durations to get the second at which each segment
 * starts. The conversions rely on that order, finding their segment by binary search and
 * evaluating a closed formula inside it. next_tick does its grid arithmetic in beats and converts
 * only the result back to seconds.
 */
#include "engine/tempo/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tempo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 1e-9;  // beats

double clamp_bpm(double bpm) {
  if (!std::isfinite(bpm)) return 120.0;
  return std::min(std::max(bpm, TempoMap::kMinBpm), TempoMap::kMaxBpm);
}

// Sorted by beat, stable, negative beats moved to 0, non-finite beats dropped, and of entries
// on the same beat only the last given kept.
template <typename T>
std::vector<T> sorted_unique(std::span<const T> in) {
  std::vector<T> v;
  for (T e : in) {
    // A NaN beat would break the ordering the sort needs, so it must go before sorting.
    if (!std::isfinite(e.beat)) continue;
    e.beat = std::max(e.beat, 0.0);
    v.push_back(e);
  }
  // Stability keeps entries on one beat in the order given, which is what lets the last one win
  // below.
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.beat < b.beat; });
  std::vector<T> out;
  for (const T& e : v) {
    if (!out.empty() && out.back().beat == e.beat) out.back() = e;
    else out.push_back(e);
  }
  return out;
}

// Unlike %, the result is never negative for a positive m: floor_mod(-1, 4) is 3, so ticks before
// beat 0 still fall into the right place in their bar.
int64_t floor_mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

}  // namespace

TempoMap::TempoMap(double base_tempo, std::span<const TempoPoint> points, std::span<const SigMark> marks) {
  std::vector<TempoPoint> pts = sorted_unique(points);
  for (auto& p : pts) p.bpm = clamp_bpm(p.bpm);
  // Guarantees a segment at beat 0, which the lookups need. A point on beat 0 replaces the base
  // tempo altogether.
  if (pts.empty() || pts.front().beat > 0.0) pts.insert(pts.begin(), TempoPoint{0.0, clamp_bpm(base_tempo), false});

  double sec = 0.0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const TempoPoint& p = pts[i];
    Segment s{p.beat, sec, p.bpm, 0.0, kInf};
    if (i + 1 < pts.size()) {
      const TempoPoint& next = pts[i + 1];
      const double beats = next.beat - p.beat;
      // Example: a ramp from 60 to 120 BPM over 3 beats lasts 120 * 3 / 180 = 2 seconds, with a
      // slope of 30 BPM per second. Points on the same beat were merged above, so the ramp has a
      // length to divide by.
      if (p.ramp_to_next && next.bpm != p.bpm) {
        // Linear in time: the mean tempo over the ramp is the mean of its ends.
        s.dur = 120.0 * beats / (p.bpm + next.bpm);
        s.slope = (next.bpm - p.bpm) / s.dur;
      } else {
        s.dur = 60.0 * beats / p.bpm;
      }
      sec += s.dur;
    }
    segments_.push_back(s);
  }

  marks_ = sorted_unique(marks);
  for (auto& m : marks_) {
    m.num = std::max(m.num, 1u);
    m.den = std::max(m.den, 1u);
  }
  sigs_ = marks_;
  if (sigs_.empty() || sigs_.front().beat > 0.0) sigs_.insert(sigs_.begin(), SigMark{0.0, 4, 4});
}

const TempoMap::Segment& TempoMap::segment_at_sec(double sec) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), sec,
                             [](double t, const Segment& s) { return t < s.sec; });
  return it == segments_.begin() ? segments_.front() : *(it - 1);
}

const TempoMap::Segment& TempoMap::segment_at_beat(double beat) const {
  auto it = std::upper_bound(segments_.begin(), segments_.end(), beat,
                             [](double b, const Segment& s) { return b < s.beat; });
  return it == segments_.begin() ? segments_.front() : *(it - 1);
}

double TempoMap::sec_to_beat(double sec) const {
  const Segment& s = segment_at_sec(sec);
  const double dt = sec - s.sec;
  if (dt <= 0.0 || s.slope == 0.0) return s.beat + dt * s.bpm0 / 60.0;  // before 0: the first tempo
  // Keeps rounding at the segment's end from running the ramp past its final tempo.
  const double t = std::min(dt, s.dur);
  return s.beat + (s.bpm0 * t + 0.5 * s.slope * t * t) / 60.0;
}

double TempoMap::beat_to_sec(double beat) const {
  const Segment& s = segment_at_beat(beat);
  const double db = beat - s.beat;
  if (db <= 0.0 || s.slope == 0.0) return s.sec + 60.0 * db / s.bpm0;
  // Solves bpm0 t + slope t^2 / 2 = 60 db in the form that stays exact as the slope goes to 0.
  const double d = std::max(s.bpm0 * s.bpm0 + 2.0 * s.slope * 60.0 * db, 0.0);
  // With 60 BPM, slope 30 and db 3, d is 14400 and the result is 360 / (60 + 120) = 2 seconds, the
  // inverse of sec_to_beat.
  return s.sec + 2.0 * 60.0 * db / (s.bpm0 + std::sqrt(d));
}

double TempoMap::bpm_at_sec(double sec) const {
  const Segment& s = segment_at_sec(sec);
  const double dt = std::min(std::max(sec - s.sec, 0.0), s.dur);
  return s.slope == 0.0 ? s.bpm0 : s.bpm0 + s.slope * dt;
}

Tick TempoMap::next_tick(uint32_t subdivision, double sec) const {
  const uint32_t sub = std::max(subdivision, 1u);
  const double b = sec_to_beat(sec);
  auto it = std::upper_bound(sigs_.begin(), sigs_.end(), b + kEps,
                             [](double x, const SigMark& m) { return x < m.beat; });
  const size_t i = it == sigs_.begin() ? 0 : size_t(it - sigs_.begin()) - 1;
  const SigMark& sig = sigs_[i];
  const double len = 4.0 / double(sig.den) / double(sub);
  // The tolerance makes a position that rounding put just past a tick still yield that tick
  // instead of the following one.
  const int64_t j = int64_t(std::ceil((b - sig.beat) / len - kEps));
  const double tick_beat = sig.beat + double(j) * len;
  // A signature change restarts the grid, cutting short a bar that is still open, so its beat wins
  // over any tick at or beyond it.
  if (i + 1 < sigs_.size() && tick_beat >= sigs_[i + 1].beat - kEps)
    return {TickKind::Bar, beat_to_sec(sigs_[i + 1].beat)};
  TickKind kind = TickKind::Subdivision;
  // In 6/8 with subdivision 2 the ticks are 0.25 quarter notes apart; every 12th is a bar and
  // every other 2nd one a beat.
  if (floor_mod(j, int64_t(sig.num) * sub) == 0) kind = TickKind::Bar;
  else if (floor_mod(j, sub) == 0) kind = TickKind::Beat;
  return {kind, beat_to_sec(tick_beat)};
}

}  // namespace tempo
