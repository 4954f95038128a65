#pragma once
// A project's tempo map: tempo segments, constant or ramped, and time-signature marks, with
// conversions between seconds and beats (quarter notes) and the grid ticks of the click.
//
// A ramp changes the tempo linearly with time from its point's tempo to the next point's, so
// that it ends exactly on the next point's beat. Tempos are clamped to 20..999 BPM. Before the
// first point the base tempo holds from beat 0; before the first mark the signature is 4/4.
#include <cstdint>
#include <span>
#include <vector>

namespace tempo {

struct TempoPoint {
  double beat = 0.0;
  double bpm = 120.0;
  bool ramp_to_next = false;  // ramp to the next point's tempo instead of holding this one
};

struct SigMark {
  double beat = 0.0;
  uint32_t num = 4;
  uint32_t den = 4;
};

enum class TickKind : uint8_t { Bar = 0, Beat = 1, Subdivision = 2 };  // Bar also marks a signature change

struct Tick {
  TickKind kind = TickKind::Bar;
  double time = 0.0;  // seconds
};

class TempoMap {
 public:
  static constexpr double kMinBpm = 20.0;
  static constexpr double kMaxBpm = 999.0;

  explicit TempoMap(double base_tempo = 120.0, std::span<const TempoPoint> points = {},
                    std::span<const SigMark> marks = {});

  double sec_to_beat(double sec) const;
  double beat_to_sec(double beat) const;
  double bpm_at_sec(double sec) const;

  // The first grid tick at or after `sec`: bars, beats of the signature's denominator, and
  // `subdivision` ticks per beat (4 / den / subdivision quarter notes apart).
  Tick next_tick(uint32_t subdivision, double sec) const;

  // The signature marks as given, sorted by beat (negative beats moved to 0; of two marks on
  // one beat the later one kept).
  std::span<const SigMark> marks() const { return marks_; }
  size_t mark_count() const { return marks_.size(); }
  double mark_beat(size_t i) const { return marks_[i].beat; }

 private:
  struct Segment {
    double beat;  // start
    double sec;   // start
    double bpm0;  // tempo at the start
    double slope; // BPM per second; 0 for a constant segment
    double dur;   // seconds until the next segment; infinite for the last
  };
  const Segment& segment_at_sec(double sec) const;
  const Segment& segment_at_beat(double beat) const;

  std::vector<Segment> segments_;  // never empty; the first starts at beat 0, second 0
  std::vector<SigMark> marks_;
  std::vector<SigMark> sigs_;  // marks_ with 4/4 at beat 0 in front when no mark starts there
};

}  // namespace tempo
