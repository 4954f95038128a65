/*
 * Builds key zones from a flat list of regions in two stages. key_runs first works out, for each
 * of the 128 keys alone, which hits sound at which velocity; build_zones then walks the keys
 * upward, joins equal neighbours and writes one layer per run and one sample per hit. Runs hold
 * indices into the hit list, so comparing two keys only compares numbers, and the indices mean
 * something only for that same list.
 */
#include "engine/dsp/sampled/sfz/zones.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dsp::sampled::sfz {

namespace {

// A velocity run of one key: [lo, hi] and its hits (indices into the hit list) in round-robin
// order.
struct Run {
  int lo = 1, hi = 127;
  std::vector<size_t> hits;
  bool operator==(const Run&) const = default;
};

struct Key {
  std::vector<Run> runs;
  std::optional<int> tracking;  // the key itself when a hit tracks keys non-standardly
  bool operator==(const Key&) const = default;
};

// The pitch in cents a hit needs at key k, and its rounded root note.
double cents_at(const R& h, int k) { return 100.0 * k - (h.tune + h.keytrack * (k - h.center)); }
int root_of(double c) { return static_cast<int>(std::clamp(std::round(c / 100.0), 0.0, 127.0)); }

Key key_runs(const std::vector<std::reference_wrapper<const R>>& hits, int k) {
  Key key;
  std::vector<size_t> at_key;
  for (size_t i = 0; i < hits.size(); ++i)
    if (hits[i].get().lokey <= k && k <= hits[i].get().hikey) at_key.push_back(i);
  if (at_key.empty()) return key;
  std::vector<Run> runs;
  for (int v = 1; v <= 127; ++v) {
    std::vector<size_t> list;
    for (size_t i : at_key)
      if (hits[i].get().lovel <= v && v <= hits[i].get().hivel) list.push_back(i);
    // Hits with equal seq and rand keep their list order, so the same set of hits gives the same
    // index list at each velocity and key, which the run and zone comparisons rely on.
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      const R& x = hits[a];
      const R& y = hits[b];
      return std::pair(x.seq, x.rand) < std::pair(y.seq, y.rand);
    });
    if (!runs.empty() && runs.back().hits == list)
      runs.back().hi = v;
    else
      runs.push_back(Run{v, v, std::move(list)});
  }
  // Empty runs are absorbed: a leading one by the run after it, any other by the run before.
  for (size_t i = 0; i < runs.size();) {
    if (!runs[i].hits.empty()) {
      ++i;
      continue;
    }
    // Hits at velocities 1-40 and 61-127 leave 41-60 empty; the first run grows to 1-60. After the
    // erase, i already points at the next run, so it is not advanced.
    if (i == 0) {
      if (runs.size() > 1) runs[1].lo = runs[0].lo;
    } else {
      runs[i - 1].hi = runs[i].hi;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const Run& run : runs)
    for (size_t i : run.hits)
      if (std::abs(hits[i].get().keytrack - 100.0) > 0.000001) key.tracking = k;
  key.runs = std::move(runs);
  return key;
}

float one_decimal(double v) { return static_cast<float>(std::round(v * 10.0) / 10.0); }

}  // namespace

std::vector<format::Zone> build_zones(const std::vector<std::reference_wrapper<const R>>& hits,
                                      const std::function<std::string(const R&)>& file_text,
                                      std::map<std::string, uint64_t>& note_counts) {
  std::vector<Key> keys(128);
  for (int k = 0; k < 128; ++k) keys[k] = key_runs(hits, k);

  std::vector<format::Zone> zones;
  for (int j = 0; j < 128;) {
    if (keys[j].runs.empty()) {
      ++j;
      continue;
    }
    int last = j;
    // A tracking key stays a zone of its own, because its tuning is worked out for that key alone.
    while (last + 1 < 128 && keys[last + 1].runs == keys[j].runs && !keys[j].tracking && !keys[last + 1].tracking)
      ++last;

    // The root most entries of the lowest key's runs give (ties to the lowest), within the zone.
    std::map<int, size_t> votes;
    for (const Run& run : keys[j].runs)
      for (size_t i : run.hits) ++votes[root_of(cents_at(hits[i], j))];
    int root = 0;
    size_t best = 0;
    // The map runs from the lowest root up, so the strict comparison keeps the lowest on a tie.
    for (const auto& [r, n] : votes)
      if (n > best) {
        best = n;
        root = r;
      }
    root = std::clamp(root, j, last);

    format::Zone zone;
    zone.root = static_cast<uint8_t>(root);
    zone.keys = std::array<uint8_t, 2>{static_cast<uint8_t>(j), static_cast<uint8_t>(last)};
    for (const Run& run : keys[j].runs) {
      format::Layer layer;
      layer.vel = {static_cast<uint8_t>(run.lo), static_cast<uint8_t>(run.hi)};
      std::set<std::pair<int32_t, int32_t>> pairs;
      for (size_t i : run.hits) {
        const R& h = hits[i];
        pairs.emplace(h.seq, h.rand);
        // With center 60, tune 30 and keytrack 100, key 62 gives 6200 - 230 = 5970 cents: root 60
        // and tune_cents -30. At keytrack 100 the result is the same for each key.
        const double c = cents_at(h, j);
        const int r = root_of(c);
        format::Sample s;
        s.files["main"] = file_text(h);
        if (r != root) s.root = static_cast<uint8_t>(r);
        s.tune_cents = one_decimal(c - 100.0 * r);
        s.gain_db = one_decimal(h.gain_db);
        if (h.loop_frames) s.loop_frames = std::array<uint64_t, 2>{h.loop_frames->first, h.loop_frames->second};
        s.offset = h.offset;
        s.end = h.end;
        layer.rr.push_back(std::move(s));
      }
      // Three hits with two distinct pairs in a 12-key zone add 12.
      if (run.hits.size() > pairs.size())
        note_counts["stacked"] += (run.hits.size() - pairs.size()) * static_cast<uint64_t>(last - j + 1);
      zone.layers.push_back(std::move(layer));
    }
    zones.push_back(std::move(zone));
    j = last + 1;
  }
  return zones;
}

}  // namespace dsp::sampled::sfz
