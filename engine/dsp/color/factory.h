#pragma once
// The colour family's factory: the ids "retro", "bassenh" and "tubeeq", matched byte for byte,
// each to its processor in its default state. An id whose device is not built answers none, so
// the creation chain goes on to the next family.
#include <memory>
#include <string_view>

#include "engine/dsp/processor.h"

namespace dsp::color {

std::unique_ptr<Processor> create(std::string_view id);

}  // namespace dsp::color
