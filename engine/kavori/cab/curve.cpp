#include "engine/kavori/cab/curve.h"

#include <algorithm>
#include <cmath>

namespace kavori::cab {

float at(std::span<const float> points, float hz) {
  const size_t n = points.size();
  if (n == 0) return 0.0f;
  if (n == 1) return points[0];
  float pos = 6.0f * std::log2(std::max(hz, 1.0f) / kFirstHz);
  // A frequency that is no number has no place on the grid; converting its floor to an index
  // would be undefined, so it reads the first point.
  if (std::isnan(pos)) return points[0];
  pos = std::clamp(pos, 0.0f, float(n - 1));
  const size_t j = std::min(size_t(pos), n - 2);
  const float t = pos - float(j);
  return points[j] * (1.0f - t) + points[j + 1] * t;
}

uint32_t tap_count(float sample_rate, bool bass) {
  const double per_hz = bass ? 0.042666666 : 0.021333333;
  const double n = std::round(double(sample_rate) * per_hz);  // halves away from zero
  if (!(n >= 64.0)) return 64;
  return n > 1e9 ? 1000000000u : uint32_t(n);
}

}  // namespace kavori::cab
