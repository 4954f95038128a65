#pragma once
// The drum library's generation: raised (release order) each time a pack install has moved a kit
// into place. Drum processors and the plug-in layer read it (acquire order) to learn that a kit
// missing before may be installed now; it is the only notice of a finished install.
#include <atomic>
#include <cstdint>

namespace dsp::tamblo::library {

inline std::atomic<uint64_t> GENERATION{0};

}  // namespace dsp::tamblo::library
