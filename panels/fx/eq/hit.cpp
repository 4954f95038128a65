/*
 * Finds which EQ handle lies under a point by measuring straight-line distances from that point to
 * handle positions computed from the snapshot and both axes. The dynamic test looks only at the
 * selected band and yields to the band handle where the two overlap.
 */
#include "panels/fx/eq/hit.h"

#include <cmath>

namespace fx::eq {

namespace {

float distance(ui::Vec2 a, ui::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::optional<uint32_t> eq_hit_band(const Snapshot& s, const kitx::FreqAxis& axis, const GainAxis& gain,
                                    std::optional<uint32_t> selected, ui::Vec2 at) {
  std::optional<uint32_t> best;
  float best_d = 12.0f;
  for (uint32_t k = 0; k < uint32_t(dsp::eq::kBands); ++k) {
    const dsp::eq::BandCfg& b = s.bands[k];
    if (!b.on) continue;
    float d = distance(at, {freq_x(axis, b.freq), handle_y(b, s.scale, gain)});
    // The bonus also widens the reach: a selected handle 13.5 points away counts as 11.5 and is
    // hit, an unselected one there is not.
    if (selected == k) d -= 2.0f;
    if (d < best_d) {  // strictly nearer: a tie keeps the lower band
      best = k;
      best_d = d;
    }
  }
  return best;
}

std::optional<uint32_t> eq_hit_dynamic(const Snapshot& s, const kitx::FreqAxis& axis, const GainAxis& gain,
                                       std::optional<uint32_t> selected, ui::Vec2 at) {
  if (!selected || *selected >= uint32_t(dsp::eq::kBands)) return std::nullopt;
  const dsp::eq::BandCfg& b = s.bands[*selected];
  if (!dynamic_band(b)) return std::nullopt;
  const float hx = freq_x(axis, b.freq);
  // While both handles nearly coincide the second test fails, so `band_under` falls through to the
  // band handle.
  if (distance(at, {hx, dynamic_y(b, s.scale, gain)}) < 9.0f && distance(at, {hx, handle_y(b, s.scale, gain)}) > 9.0f)
    return selected;
  return std::nullopt;
}

}  // namespace fx::eq
