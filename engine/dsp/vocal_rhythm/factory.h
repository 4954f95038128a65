#pragma once
// The vocal-rhythm family's factory: the ids "resonance", "halftime", "voice" and "rider",
// matched byte for byte, each to its processor in its default state, ready at 48000 Hz. Any
// other id answers none, so the creation chain goes on to the next family.
#include <memory>
#include <string_view>

#include "engine/dsp/processor.h"

namespace dsp::vocal_rhythm {

std::unique_ptr<Processor> create(std::string_view id);

}  // namespace dsp::vocal_rhythm
