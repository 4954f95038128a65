#pragma once
// Decimated level traces (about 120 values per second) feeding the first rings of a new tap.
// Each trace keeps the largest (or smallest) value of its period and appends it when the period
// is full; a signed trace reports the last value of each period instead.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::tap {

// The rings of a level history as the dynamics panels draw it: the devices whose panels share the
// history number their traces so.
namespace level_trace {
inline constexpr size_t kInput = 0;      // the input level
inline constexpr size_t kOutput = 1;     // the output level
inline constexpr size_t kReduction = 2;  // the gain reduction, dB
inline constexpr size_t kKey = 3;        // the key level, on a device with a key input
}  // namespace level_trace

class Traces {
 public:
  struct Entry {
    uint32_t period = 400;
    uint32_t count = 0;
    float value = 0.0f;
    float reset = 0.0f;
    bool keep_max = true;
  };

  // t traces with rings of 1024 values (ring index = trace index), then s rings of 8192 values.
  Traces(size_t t, size_t s) : entries_(t) {
    std::vector<uint32_t> caps(t, 1024u);
    caps.insert(caps.end(), s, 8192u);
    tap_ = FxTap::make(caps);
  }

  // The trace reports the last value of each period.
  void set_signed(size_t k) { entries_[k].reset = -std::numeric_limits<float>::infinity(); }
  // The trace keeps the smallest value of each period instead of the largest.
  void set_keep_min(size_t k, float start) {
    entries_[k].keep_max = false;
    entries_[k].reset = start;
    entries_[k].value = start;
  }
  void set_period(size_t k, uint32_t period) { entries_[k].period = std::max(period, 1u); }

  void prepare(float sample_rate) {
    const uint32_t period = std::max<uint32_t>(uint32_t(std::lround(sample_rate / 120.0f)), 1u);
    for (auto& e : entries_) {
      e.period = period;
      e.count = 0;
      e.value = std::isinf(e.reset) ? 0.0f : e.reset;
    }
    tap_->set_rates(sample_rate, sample_rate / float(period));
  }

  inline void push(size_t k, float v) {
    Entry& e = entries_[k];
    if (std::isinf(e.reset) || (e.keep_max ? v > e.value : v < e.value)) e.value = v;
    if (++e.count >= e.period) {
      tap_->rings[k]->push(e.value);
      if (!std::isinf(e.reset)) e.value = e.reset;
      e.count = 0;
    }
  }

  // Values trace k can still take before its current period is full (at least 1).
  uint32_t left_in_period(size_t k) const { return entries_[k].period - entries_[k].count; }

  // Feeds n values at once, n at most left_in_period(k), whose largest value (smallest for a
  // keep-min trace, last for a signed one) is v: the same result as n single pushes, for
  // devices that reduce a stretch of samples first and feed it in one step.
  inline void push_run(size_t k, float v, uint32_t n) {
    Entry& e = entries_[k];
    if (std::isinf(e.reset) || (e.keep_max ? v > e.value : v < e.value)) e.value = v;
    e.count += n;
    if (e.count >= e.period) {
      tap_->rings[k]->push(e.value);
      if (!std::isinf(e.reset)) e.value = e.reset;
      e.count = 0;
    }
  }

  // Feeds n values: the same result as n single pushes, one comparison per period piece.
  inline void push_span(size_t k, const float* v, uint32_t n) {
    const bool keep_max = entries_[k].keep_max, last = std::isinf(entries_[k].reset);
    while (n > 0) {
      const uint32_t m = std::min(n, left_in_period(k));
      // A NaN never wins a comparison, as in `push`.
      constexpr float kInf = std::numeric_limits<float>::infinity();
      float pick = keep_max ? -kInf : kInf;
      if (last) pick = v[m - 1];
      else if (keep_max)
        pick = common::max_in_span(v, m);
      else
        for (uint32_t i = 0; i < m; ++i) pick = v[i] < pick ? v[i] : pick;
      push_run(k, pick, m);
      v += m;
      n -= m;
    }
  }

  size_t size() const { return entries_.size(); }
  const Entry& entry(size_t k) const { return entries_[k]; }
  const std::shared_ptr<FxTap>& tap() const { return tap_; }

 private:
  std::vector<Entry> entries_;
  std::shared_ptr<FxTap> tap_;
};

}  // namespace dsp::tap
