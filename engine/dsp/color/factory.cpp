#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

// "retro" joins here when its device is built; until then it answers none.
std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "bassenh") return std::make_unique<bassenh::BassEnh>();
  if (id == "tubeeq") return std::make_unique<tubeeq::TubeEq>();
  return nullptr;
}

}  // namespace dsp::color
