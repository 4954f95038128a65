#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

// "retro" and "bassenh" join here as their devices are built; until then they answer none.
std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "tubeeq") return std::make_unique<tubeeq::TubeEq>();
  return nullptr;
}

}  // namespace dsp::color
