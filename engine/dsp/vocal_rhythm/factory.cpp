#include "engine/dsp/vocal_rhythm/factory.h"

#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"

namespace dsp::vocal_rhythm {

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "resonance") return std::make_unique<resonance::Resonance>();
  if (id == "halftime") return std::make_unique<halftime::Halftime>();
  // "voice" and "rider" are not built yet.
  return nullptr;
}

}  // namespace dsp::vocal_rhythm
