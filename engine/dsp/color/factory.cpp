#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/retro.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

// "bassenh" joins here when its device is built; until then it answers none.
std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "retro") return std::make_unique<retro::Retro>();
  if (id == "tubeeq") return std::make_unique<tubeeq::TubeEq>();
  return nullptr;
}

}  // namespace dsp::color
