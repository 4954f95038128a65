#pragma once
// The drum library's generation: raised by one for each announcement of a kit a pack install has
// moved into place. Drum processors and the plug-in layer read it to learn that a kit missing
// before may be installed now; it is the only notice of a finished install. It is raised only
// after the kit's folder is in place and its install record says "done", so a reader that sees
// the new value finds both.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace dsp::tamblo::library {

inline std::atomic<uint64_t> GENERATION{0};

// The counter's value (an acquiring read).
inline uint64_t generation() { return GENERATION.load(std::memory_order_acquire); }

// Announces a newly installed kit `id`: raises the counter by one (sequentially consistent).
inline void installed_now(std::string_view id) {
  (void)id;
  GENERATION.fetch_add(1, std::memory_order_seq_cst);
}

}  // namespace dsp::tamblo::library
