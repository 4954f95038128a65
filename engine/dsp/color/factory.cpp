#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/retro.h"

namespace dsp::color {

// "bassenh" and "tubeeq" join here as their devices are built; until then they answer none.
std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "retro") return std::make_unique<retro::Retro>();
  return nullptr;
}

}  // namespace dsp::color
