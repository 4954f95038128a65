/*
 * Turns float inputs and curve identities into the 64-bit guard hash and map key that `cached`
 * looks up, and formats the knobs' percent text.
 */
#include "panels/fx/color/curve_cache.h"

#include <fmt/format.h>

#include "engine/util/siphash.h"

namespace fx::color {

uint64_t hkey(std::span<const float> values) {
  util::SipHasher13 h;
  // Bit patterns are hashed, not numeric values, so 0.0 and -0.0 count as different inputs.
  for (float v : values) h.write_f32_bits(v);
  return h.finish();
}

uint64_t slot(std::string_view instance_id, uint8_t curve) {
  util::SipHasher13 h;
  h.write_str(instance_id);  // the bytes, then 0xFF
  h.write_u8(curve);
  return h.finish();
}

std::string pct(double value) { return fmt::format("{:.0f} %", value * 100.0); }

}  // namespace fx::color
