#pragma once
// One fully prepared processor with its parameter map: made and freed on the main thread, run
// and retired by the audio thread.
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"

namespace plugin {

struct ProcessorBuild {
  std::unique_ptr<dsp::Processor> proc;
  uint64_t tap_generation = 0;  // the generation its tap was published as
  dsp::ParamMap map;             // every device row by name, ordered by name
  std::vector<double*> slot;     // per host parameter: its entry in `map` (null past the device rows)
  std::vector<double> applied;   // per host parameter: the value the processor holds
  bool sc_external = false;
  bool crossfade = false;
};

}  // namespace plugin
