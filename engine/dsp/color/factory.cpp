#include "engine/dsp/color/factory.h"

namespace dsp::color {

// "retro", "bassenh" and "tubeeq" join here as their devices are built; until then every id,
// these included, answers none.
std::unique_ptr<Processor> create(std::string_view) { return nullptr; }

}  // namespace dsp::color
