/*
 * Picks the velocity layer a hit plays and turns mic names into ids that ignore case.
 */
#include "engine/dsp/tamblo/kit/kit.h"

#include "engine/util/siphash.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

size_t Pad::layer_for(uint8_t velocity) const noexcept {
  if (layers.empty()) return 0;
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].lo <= velocity && velocity <= layers[i].hi) return i;
  // With layers 1..40 and 60..127, velocity 50 plays index 1.
  return velocity >= layers.front().lo ? layers.size() - 1 : 0;
}

uint64_t name_hash(std::string_view name) {
  util::SipHasher13 h;
  h.write_str(utf8::lower(name));
  return h.finish();
}

}  // namespace dsp::tamblo::kit
