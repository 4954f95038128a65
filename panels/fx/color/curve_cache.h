#pragma once
// The colour panels' curve cache: costly curves (transfer curves through a device's shaper,
// filter responses, harmonic spectra) are kept per thread under a key naming the curve of an
// instance, guarded by a hash of everything the curve depends on, and rebuilt only on a frame
// where that hash changes. Also the percent format these panels give their knobs.
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panels/ui/geom.h"

namespace fx::color {

// A curve's points (or pairs of numbers such as harmonic magnitudes).
using Points = std::vector<ui::Vec2>;

struct CacheEntry {
  uint64_t hash = 0;
  Points points;
};

// One map per thread (editors draw on one thread; another thread would have a map of its own),
// so it needs no lock and the audio thread never reaches it.
inline thread_local std::unordered_map<uint64_t, CacheEntry> CACHE;

namespace detail {
inline thread_local bool cache_busy = false;
struct CacheBusy {
  CacheBusy() { cache_busy = true; }
  ~CacheBusy() { cache_busy = false; }
};
}  // namespace detail

// The points stored under `key` when they were made from `hash`; else the result of `build`,
// stored first (the whole map is emptied when it holds more than 512 entries). The caller gets
// its own copy. A build that calls `cached` itself is a broken invariant.
template <class Build>
Points cached(uint64_t key, uint64_t hash, Build&& build) {
  assert(!detail::cache_busy && "a curve build called cached");
  if (auto it = CACHE.find(key); it != CACHE.end() && it->second.hash == hash) return it->second.points;
  Points fresh;
  {
    const detail::CacheBusy busy;
    fresh = build();
  }
  if (CACHE.size() > 512) CACHE.clear();
  CACHE.insert_or_assign(key, CacheEntry{hash, fresh});
  return fresh;
}

// SipHash-1-3 (zero keys) over the values' 32-bit patterns, little-endian, no length.
uint64_t hkey(std::span<const float> values);
// SipHash-1-3 (zero keys) over the instance id's bytes, 0xFF and the curve number.
uint64_t slot(std::string_view instance_id, uint8_t curve);
// A 0..1 value in percent: "{:.0} %" of value × 100, ties to even ("12 %" for 0.125).
std::string pct(double value);

}  // namespace fx::color
