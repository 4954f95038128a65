/*
 * Builds a processor from its id by comparing it with four literals in turn. The caller owns the
 * result and has to allow for the null an unknown id gives.
 */
#include "engine/dsp/vocal_rhythm/factory.h"

#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/dsp/vocal_rhythm/voice.h"

namespace dsp::vocal_rhythm {

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "resonance") return std::make_unique<resonance::Resonance>();
  if (id == "halftime") return std::make_unique<halftime::Halftime>();
  if (id == "voice") return std::make_unique<voice::Voice>();
  if (id == "rider") return std::make_unique<rider::Rider>();
  return nullptr;
}

}  // namespace dsp::vocal_rhythm
