/*
 * Works out a delay's echoes from its parameter map without touching audio. `repeats` first
 * settles the delay time and the dB lost per repeat, then the style selects either one echo per
 * step or cycles of several playback heads. Absent parameters take fallbacks through `find` and
 * `get`, and nothing is kept between calls.
 */
#include "engine/dsp/echo/repeats.h"

#include <algorithm>
#include <cmath>

namespace dsp::echo {

namespace {

std::optional<double> find(const ParamMap* map, const char* name) {
  if (!map) return std::nullopt;
  const auto it = map->find(name);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

double get(const ParamMap* map, const char* name, double fallback) { return find(map, name).value_or(fallback); }

}  // namespace

uint8_t whole(double value, uint8_t most) {
  // A non-number fails r > 0 and gives 0; limiting before the cast keeps it in range, so 9.0 with
  // most 4 gives 4.
  const float r = std::round(float(value));
  return r > 0.0f ? (r < float(most) ? uint8_t(r) : most) : 0;
}

double synced_seconds(double sync, double tempo) {
  const double t = std::isnan(tempo) ? 1.0 : std::max(tempo, 1.0);
  return sync * 60.0 / t;
}

std::vector<Repeat> repeats(const ParamMap* map, double tempo, double horizon_s) {
  const auto sync = find(map, "sync");
  const auto time_ms = find(map, "time_ms");
  double t = 0.35;
  if (sync && *sync > 0.0)
    t = synced_seconds(*sync, tempo);
  else if (time_ms)
    t = *time_ms * 0.001;
  const auto fb = find(map, "feedback");
  // The fallback is the level of a feedback of 0.35; the floor of 0.000001 (-120 dB) keeps the
  // logarithm finite.
  const float step = fb ? 20.0f * std::log10(std::max(float(*fb), 0.000001f)) : -9.118639f;
  const uint8_t style = whole(get(map, "style", 0.0), 4);
  const bool space = style == 3;
  const bool ping = style == 4 || (get(map, "ping_pong", 0.0) > 0.5 && !space);
  const double f = space ? 0.0 : get(map, "feel", 0.0) / 100.0;

  std::vector<Repeat> out;
  if (!space) {
    double at = 0.0;
    for (uint32_t n = 0; n < 256; ++n) {
      // Long and short gaps alternate but each pair still spans 2t: t = 0.5 with feel 20 gives
      // 0.6, 1.0, 1.6, 2.0.
      at += n % 2 == 0 ? t * (1.0 + f) : t * (1.0 - f);
      const float level = step * float(n);
      // The negated tests also end the loop on a non-number.
      if (!(level >= -70.0f) || !(at <= horizon_s)) break;
      out.push_back({at, level, n, !ping || n % 2 == 0, !ping || n % 2 == 1});
    }
    return out;
  }
  const Heads& h = HEADS[whole(get(map, "heads", 6.0), 6)];
  const double longest = double(h.longest());
  // Shares the power among the heads: three heads start at about -4.77 dB each.
  const float base = 20.0f * std::log10(1.0f / std::sqrt(float(h.count)));
  for (uint32_t k = 0;; ++k) {
    // The longest head starts the next cycle, so heads 1, 2, 3 at t = 0.1 begin again at 0.3.
    const double s = t * longest * double(k);
    const float level = base + step * float(k);
    if (!(s <= horizon_s) || !(level >= -70.0f)) break;
    for (uint8_t m : h.list()) {
      if (out.size() >= 256) break;
      const double at = s + t * double(m);
      if (at <= horizon_s) out.push_back({at, level, k, true, true});
    }
    if (out.size() >= 256) break;
  }
  std::stable_sort(out.begin(), out.end(), [](const Repeat& a, const Repeat& b) { return a.time < b.time; });
  return out;
}

std::optional<float> colour_hz(uint32_t style, float time_s) {
  switch (style) {
    case 1: return 5200.0f;
    case 2: {
      const float t = std::isnan(time_s) ? 0.02f : std::max(time_s, 0.02f);
      // Longer delays sound darker: 0.25 s gives 2800 Hz, while 1 s would give 1400 and is held at
      // 1500.
      return std::clamp(2800.0f * std::sqrt(0.25f / t), 1500.0f, 6500.0f);
    }
    case 3: return 4200.0f;
    default: return std::nullopt;
  }
}

}  // namespace dsp::echo
