/*
 * Compares the id with three literals in turn and builds the matching processor; any other id,
 * "saturator" included, gets a null pointer.
 */
#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/color/retro.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "retro") return std::make_unique<retro::Retro>();
  if (id == "tubeeq") return std::make_unique<tubeeq::TubeEq>();
  if (id == "bassenh") return std::make_unique<bassenh::BassEnh>();
  return nullptr;
}

}  // namespace dsp::color
