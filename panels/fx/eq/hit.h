#pragma once
// What lies under a point of the EQ graph: the band whose handle is there and the selected
// band's dynamic handle. The graph's hover, and later its gestures, ask these.
#include <cstdint>
#include <optional>

#include "panels/fx/eq/graph.h"

namespace fx::eq {

// Among the bands that are on, the one whose handle is nearest to `at`, when that distance is
// below 12 points; the selected band's distance counts 2 points less; on equal distance the
// lower band wins.
std::optional<uint32_t> eq_hit_band(const Snapshot& s, const kitx::FreqAxis& axis, const GainAxis& gain,
                                    std::optional<uint32_t> selected, ui::Vec2 at);

// The selected band, when it is dynamic and `at` lies less than 9 points from its dynamic handle
// and more than 9 points from its band handle.
std::optional<uint32_t> eq_hit_dynamic(const Snapshot& s, const kitx::FreqAxis& axis, const GainAxis& gain,
                                       std::optional<uint32_t> selected, ui::Vec2 at);

// The band under the pointer: the dynamic handle first, else a band handle.
inline std::optional<uint32_t> band_under(const Snapshot& s, const kitx::FreqAxis& axis, const GainAxis& gain,
                                          std::optional<uint32_t> selected, ui::Vec2 at) {
  if (const auto d = eq_hit_dynamic(s, axis, gain, selected, at)) return d;
  return eq_hit_band(s, axis, gain, selected, at);
}

}  // namespace fx::eq
